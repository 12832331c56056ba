// parts: a class's input cut into parts of whole lines, a block or more at a time,
// so that each part can be graded on a thread of its own while the next is read.
#ifndef FAILS_BENCH_SRC_GRADING_PARTS_H
#define FAILS_BENCH_SRC_GRADING_PARTS_H

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "fails_bench/grading_options.h"
#include "grading/faults.h"

namespace fails_bench {

// Room in a thread's buffer, beyond a block, for the unfinished line carried over from the
// block before: made with the buffer, so that a thread seldom grows it while it grades.
constexpr std::size_t kLineRoom = std::size_t{4} << 10;

// The lines the first part holds at least, where there are as many: a header may come
// after a title and blank lines, and a platform's points rows follow it.
constexpr std::ptrdiff_t kHeaderLines = 14;

// What cutting the input keeps from one part to the next.
struct Input_parts {
    Input_parts(const Read_some& read, std::size_t block)
        : read_some(read), block_bytes(block == 0 ? 1 : block)
    {
    }
    const Read_some& read_some;
    std::size_t block_bytes;        // read at a time
    std::string carry;              // the unfinished line after the last part taken
    bool input_ended = false;       // read_some has said so, or failed: it is not asked again
    std::exception_ptr read_error;  // how read_some failed, once the lines before are taken
};

// How taking a part went.
struct Part_taken {
    std::size_t size = 0;  // of the part, in the buffer
    bool ended = false;    // no part follows
    bool refused = false;  // a fault, noted, ends the input here
};

// Reads into buffer, after the carried unfinished line, blocks of input until one holds a
// line end, and keeps what follows the last line end for the next part; first says the
// part starts the input. A line too long is noted in faults and refuses the input. Rethrows a
// read's failure once the lines before it are taken, and std::bad_alloc.
Part_taken take_part(Input_parts& in, std::vector<char>& buffer, bool first, Fault_list& faults);

}  // namespace fails_bench

#endif
