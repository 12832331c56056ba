// worker_pool: the parts of a class graded on threads of their own; what a thread costs
// and what it gains; and the one rule for running out of memory: more threads never make a
// class that one thread grades fail.
//
// Cost of each thread beyond the caller's, made before it starts and freed when it stops:
// a stack of 256 KiB mapped for it, and a Worker: a buffer of a block and 4 KiB for its
// part's text, the scratch its lines are read and decided with, and the room its part's
// report is built in, made at the size the first part's grew to (up to twice that report).
// With the default block of 256 KiB, about 0.5 MiB of address space and the room of a
// report, of which 0.3 to 0.5 MB stays resident: on a 50 MB class of failing students,
// two threads peaked at 57.9 MB and eight at 60.6 MB.
// Gain: while parts remain, one part graded on each core at once. Parts are read one at a
// time, under the pool's lock, far quicker than they are graded, so a thread beyond the
// cores gains nothing and costs the same: none is started, nor one without a part still to
// be read.
#ifndef FAILS_BENCH_SRC_GRADING_WORKER_POOL_H
#define FAILS_BENCH_SRC_GRADING_WORKER_POOL_H

#include <cstddef>
#include <functional>
#include <vector>

#include "exact/exact_grade.h"
#include "grading/line_format.h"
#include "grading/report.h"

namespace fails_bench {

// What one thread grades with, reused from part to part.
struct Worker {
    std::vector<char> buffer;  // the text of the part taken
    Line_scratch scratch;
    Exact_grade exact;
    Rule_scratch rule;     // deciding under a course's rule
    std::string grade;     // a grade as printed under one
    Report_part building;  // the report of the part being graded
};

// How grading a part ended, as class grading keeps it.
struct Part_outcome;

// A part a thread has taken: its place in the input, its size at the start of the
// thread's buffer, and where its grading goes.
struct Pool_part {
    std::size_t index = 0;
    std::size_t size = 0;
    Report_part* report = nullptr;
    Part_outcome* outcome = nullptr;
};

// How a part is to be graded.
enum class Grade_mode : unsigned char {
    // Other threads run: out of memory, throw std::bad_alloc, the part as it was taken, to
    // be graded again once they have stopped.
    shared,
    alone,  // no other thread runs: every failure is kept in the part
    // Alone, after threads ran out of memory: as alone, and with the least memory, keeping
    // no room from part to part. What the helpers did to the heap (its top raised, the C
    // library's threshold for mapping large blocks raised) outlives them, and a part given
    // back waits beside the one graded: the room one thread would keep pays for it.
    sparing,
};

// How taking a part went.
enum class Pool_take : unsigned char {
    more,  // a part taken, and more input may follow
    last,  // a part taken, the last of the input
    none,  // nothing to grade, and nothing after: the end, or a failure kept in the part
};

// The work a pool drives, supplied by its user.
struct Pool_work {
    // Takes part part.index of the input into buffer, filling in part. Called with the
    // pool's lock held: one thread at a time, the parts in the order of the input. Throws
    // std::bad_alloc only when it has read nothing, so that it can be called again; keeps
    // any other failure in the part and returns none.
    std::function<Pool_take(std::vector<char>& buffer, Pool_part& part)> take;
    // Grades a part taken into w.buffer, as mode says; returns false when no part after
    // it need be graded.
    std::function<bool(const Pool_part& part, Worker& w, Grade_mode mode)> grade;
    // Gives a thread's Worker its room, before the thread starts, so that a thread that
    // could not have it never starts. Helpers start from the second part on: their room
    // can be made at once at the size the first part's grading grew to.
    std::function<void(Worker& w)> prepare;
};

// The threads to grade on, the caller's among them: asked, or one a core for 0, and never
// more than the cores this process may run on.
unsigned pool_threads(unsigned asked);

// Takes and grades every part of the input with work, on up to threads threads, the
// caller's among them, until a take returns last or none or a grade returns false. A
// helper thread starts when a part after the first has been taken and more input may
// follow, if its stack and Worker can be had. When memory runs out with helpers running, they take
// no more parts, a helper gives the part it could not grade back, and all of them stop; the caller
// joins them, frees everything they held, and grades on sparingly, again from the part it
// could not grade, then the parts given back. Returns once every part taken has been
// graded and every helper joined; throws std::bad_alloc when a take fails alone.
void run_pool(const Pool_work& work, unsigned threads);

}  // namespace fails_bench

#endif
