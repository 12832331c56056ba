#include "fails_bench/class_grading.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "class_csv.h"
#include "class_lines.h"
#include "csv_header.h"
#include "exact_grade.h"
#include "fail_report.h"
#include "grade_terms.h"
#include "text_source.h"
#include "verdict.h"

namespace fails_bench {

namespace {

// How the grading of one part ended: how many lines it held, the first faults in its
// lines, numbered within the part, and how many more; or what else went wrong.
struct Part_outcome {
    std::size_t lines = 0;
    std::vector<Class_file_error> faults;  // at most kMaxReportedErrors
    std::size_t more = 0;
    bool refused = false;  // a fault ends the input: no part after this one is taken
    std::exception_ptr error;
    // Rows left out as no student's, each "line: what" numbered within the part.
    std::vector<std::pair<std::size_t, std::string>> left_out;
    std::vector<Ungraded_student> ungraded;  // with Incomplete::report
};

// Keeps a fault of a part, or counts it past the first kMaxReportedErrors: a class of
// nothing but faults takes no more room than one of twenty.
void note_fault(Part_outcome& outcome, const Class_file_error& e)
{
    if (outcome.faults.size() < kMaxReportedErrors) {
        outcome.faults.push_back(e);
    } else {
        ++outcome.more;
    }
}

// The lines the first part holds at least, where there are as many: a header may come
// after a title and blank lines, and a platform's points rows follow it.
constexpr std::ptrdiff_t kHeaderLines = 14;

// Room in a thread's buffer, beyond a block, for the unfinished line carried over from the
// block before: made with the buffer, so that a thread seldom grows it while it grades.
constexpr std::size_t kLineRoom = std::size_t{4} << 10;

// What one thread grades with, made before the thread starts, so that a thread that could
// not have its buffers never starts.
struct Worker {
    std::vector<char> buffer;
    Homework homework;
    Exact_grade exact;
    std::string scratch;   // a CSV line's unquoted fields and decimal-comma scores
    Report_part building;  // the report of the part being graded
};

// The size of a helper's stack; the sanitizers need more.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kHelperStack = std::size_t{8} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kHelperStack = std::size_t{8} << 20;
#else
constexpr std::size_t kHelperStack = std::size_t{256} << 10;
#endif
#else
constexpr std::size_t kHelperStack = std::size_t{256} << 10;
#endif

// A helper thread, on a stack of its own making: a grading thread recurses no deeper than a
// sort, and the default stack of several MiB, kept mapped by the C library after the thread
// ends, is address space that a limit on it counts.
struct Helper {
    pthread_t thread;
    void* stack;
    std::size_t stack_bytes;
};

// A part that a thread gave back when it ran out of memory, its text as it was taken.
struct Returned_part {
    std::size_t index;
    std::vector<char> text;
    std::size_t size;
};

// What the threads share; every member is guarded by mutex, but the parts and outcomes
// themselves, which belong to the thread that took them until it has graded them.
struct Grading {
    Grading(const Read_some& read, const Grading_options& given, unsigned most_threads,
            Fail_report& out)
        : read_some(read),
          options(given),
          block_bytes(std::max<std::size_t>(given.block_bytes, 1)),
          max_threads(most_threads),
          report(out)
    {
    }
    const Read_some& read_some;
    const Grading_options& options;
    std::size_t block_bytes;
    unsigned max_threads;  // the main thread among them
    Fail_report& report;
    std::mutex mutex;
    // Started one at a time, each when a part is taken and more input may follow: a class
    // of one block never starts a thread.
    std::vector<Helper> helpers;
    unsigned active = 1;              // threads still grading, the main one among them
    bool shrink = false;              // out of memory: helpers take no more parts
    std::condition_variable changed;  // a helper stopped, or gave a part back
    // A helper that runs out of memory gives its part back and stops, so that more threads
    // never make a class that one thread grades fail: the main thread grades what was given
    // back, alone, or fails as one thread alone would.
    std::vector<Returned_part> returned;
    std::string carry;              // the unfinished line after the last part taken
    bool input_ended = false;       // read_some has said so, or failed: it is not asked again
    std::exception_ptr read_error;  // how read_some failed, once the lines before are taken
    bool ended = false;             // every part has been taken
    std::exception_ptr failure;     // out of memory before a part could be taken
    // No part after one that could not be graded is taken.
    std::size_t stop_after = std::numeric_limits<std::size_t>::max();
    std::deque<Part_outcome> outcomes;
    // Set from the first part before any helper starts, and only read after.
    bool csv = false;
    Csv_start start;
};

// Reads a whole block into dest, however short the reads, so that parts are worth a
// thread; less only at the end of the input or where a read failed. Returns its size.
std::size_t fill_block(Grading& g, char* dest)
{
    std::size_t got = 0;
    while (got != g.block_bytes && !g.input_ended) {
        try {
            const std::size_t n = g.read_some(dest + got, g.block_bytes - got);
            g.input_ended = n == 0;
            got += n;
        } catch (...) {
            // The whole lines read before the failure come first in the input.
            g.read_error = std::current_exception();
            g.input_ended = true;
        }
    }
    return got;
}

// The last LF in [first, last), or nullptr.
const char* last_newline(const char* first, const char* last)
{
    const auto at =
        std::find(std::make_reverse_iterator(last), std::make_reverse_iterator(first), '\n');
    return at.base() == first ? nullptr : at.base() - 1;
}

// Reads into buffer, after the carried unfinished line, blocks of input until one holds a
// line end, and keeps what follows the last line end for the next part. Returns the size
// of the part: whole lines, or all that is left once the input ends.
std::size_t take_part(Grading& g, std::vector<char>& buffer, Part_outcome& outcome, bool first)
{
    if (g.read_error) {
        std::rethrow_exception(g.read_error);
    }
    std::size_t held = g.carry.size();
    if (buffer.size() < held + g.block_bytes) {
        buffer.resize(held + g.block_bytes + kLineRoom);
    }
    std::copy(g.carry.begin(), g.carry.end(), buffer.begin());
    g.carry.clear();
    std::size_t cut = 0;  // just past the last LF held, 0 for none
    std::ptrdiff_t lines = 0;
    for (;;) {
        const std::size_t got = fill_block(g, buffer.data() + held);
        const char* const newline = last_newline(buffer.data() + held, buffer.data() + held + got);
        if (first) {
            lines += std::count(buffer.data() + held, buffer.data() + held + got, '\n');
        }
        held += got;
        if (newline != nullptr) {
            cut = static_cast<std::size_t>(newline - buffer.data()) + 1;
        }
        // One byte over the limit may be a CR still waiting for its LF.
        const std::size_t open = held - cut;
        const bool too_long = open > 1 && !line_fits(open - 1);
        // The first part holds the lines a header may stand among and the points rows
        // under it, however small the blocks.
        const bool enough = !first || g.input_ended || lines > kHeaderLines;
        if (cut != 0 && (enough || too_long)) {
            g.carry.assign(buffer.data() + cut, held - cut);
            return cut;
        }
        if (cut == 0) {
            // The first line of a file whose lines end in CR alone is the whole file.
            if ((too_long || g.input_ended) && first && !g.read_error &&
                has_cr_line_ends(buffer.data(), buffer.data() + held)) {
                note_fault(outcome, cr_line_ends());
                outcome.refused = true;
                g.ended = true;
                return 0;
            }
            if (too_long) {
                note_fault(outcome, line_too_long(1));
                outcome.refused = true;
                g.ended = true;
                return 0;
            }
            if (g.input_ended) {
                // An unfinished line before a failed read may have been cut short: not
                // graded.
                if (g.read_error) {
                    std::rethrow_exception(g.read_error);
                }
                g.ended = true;
                return held;
            }
        }
        buffer.resize(held + g.block_bytes);
    }
}

// Calls read(line_text, number, fields) for each line of text, the last one with or
// without its LF, from line first_line on, and then student(fields) for each student's;
// a line that breaks the format is kept in outcome, and the next is read. Returns the
// number of lines.
template <class Read, class Student>
std::size_t grade_lines(std::string_view text, std::size_t first_line, Incomplete incomplete,
                        Part_outcome& outcome, Read read, Student student)
{
    return for_each_text_line(text, [&](std::string_view line_text, std::size_t line) {
        if (line < first_line) {
            return;
        }
        try {
            Class_line fields{};
            if (read(line_text, line, fields)) {
                student(fields);
            }
        } catch (const Ungraded_student& e) {
            if (incomplete == Incomplete::report) {
                outcome.ungraded.push_back(e);
            } else {
                note_fault(outcome, e);
            }
        } catch (const Class_file_error& e) {
            note_fault(outcome, e);
        }
    });
}

// Grades every line of a part, the index-th, adding the failing students (every student,
// with options.all) to its report.
void grade_part(const Grading& g, std::string_view text, std::size_t index, Report_part& done,
                Part_outcome& outcome, Worker& w)
{
    // Built in the thread's own part, whose room is kept from part to part, then copied out
    // at its size: a part's lines cost one allocation, not a string and a vector growing by
    // doubling, whose cast-off blocks would scatter free room about the heap.
    Report_part& part = w.building;
    part.text.clear();
    part.lines.clear();
    const Report_style style{g.options.output, g.options.all};
    Homework& hw = w.homework;
    Exact_grade& exact = w.exact;
    const auto student = [&part, &exact, &hw, style](const Class_line& fields) {
        const Grade_terms t = grade_terms(fields.midterm, fields.final, hw.scores.data(),
                                          hw.scores.data() + hw.scores.size());
        const Typed_scores typed{fields.midterm_text, fields.final_text, &hw.texts};
        const Verdict v = judge(t, exact, &typed);
        if (v.fails || style.all) {
            add_fail(part, fields.name, t, v, exact, &typed, style);
        }
    };
    if (g.csv) {
        // The header, and any lines above it or points rows under it, are in the first part.
        const Csv_layout& layout = g.start.layout;
        std::string& scratch = w.scratch;
        outcome.lines = grade_lines(
            text, index == 0 ? g.start.first_row : 1, layout.incomplete, outcome,
            [&layout, &hw, &scratch, &outcome](std::string_view line_text, std::size_t line,
                                               Class_line& fields) {
                const char* why = nullptr;
                const Csv_row row =
                    parse_csv_line(line_text, line, layout, fields, hw, scratch, &why);
                if (row == Csv_row::left_out) {
                    outcome.left_out.emplace_back(line,
                                                  quoted(fields.name) + " is left out: " + why);
                }
                return row == Csv_row::student;
            },
            student);
    } else {
        outcome.lines = grade_lines(
            text, 1, g.options.incomplete, outcome,
            // The reader in front has already dropped a byte-order mark at the start: one
            // more there is part of the first name, as parse_class reads it.
            [&hw](std::string_view line_text, std::size_t line, Class_line& fields) {
                return parse_class_line(line_text, line, false, fields, hw);
            },
            student);
    }
    finish_part(part);
    done.text = part.text;
    done.lines = part.lines;
}

// Decides from the first part of the input, [first, last), whether the class is CSV, and
// how it is laid out.
void read_layout(Grading& g, const char* first, const char* last, Part_outcome& outcome)
{
    if (g.options.input == Input_kind::plain) {
        return;
    }
    try {
        g.csv = choose_layout(std::string_view(first, static_cast<std::size_t>(last - first)),
                              g.options, g.start);
    } catch (const Class_file_error& e) {
        // Lines read under a header that cannot be read would give only false faults.
        note_fault(outcome, e);
        outcome.refused = true;
        g.ended = true;
    }
}

void grade_parts(Grading& g, std::unique_ptr<Worker> w, bool main_thread) noexcept;

// What a helper thread starts with.
struct Helper_start {
    Grading* g;
    std::unique_ptr<Worker> w;
};

void* run_helper(void* arg)
{
    const std::unique_ptr<Helper_start> start(static_cast<Helper_start*>(arg));
    grade_parts(*start->g, std::move(start->w), false);
    return nullptr;
}

// Maps a helper's stack, with a guard page below it; nullptr when there is no room.
void* map_stack(std::size_t bytes)
{
    void* const p =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    mprotect(p, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), PROT_NONE);
    return p;
}

// Starts one more thread, if the options allow one and this one can be had; with g.mutex
// held. A thread or buffers that cannot be had leave the work to those running.
void start_helper(Grading& g)
{
    if (g.shrink || g.helpers.size() + 1 >= g.max_threads) {
        return;
    }
    try {
        auto start = std::make_unique<Helper_start>(Helper_start{&g, std::make_unique<Worker>()});
        start->w->buffer.resize(g.block_bytes + kLineRoom);
        g.helpers.reserve(g.helpers.size() + 1);
        g.returned.reserve(g.helpers.size() + 1);
        Helper helper{{}, map_stack(kHelperStack), kHelperStack};
        if (helper.stack == nullptr) {
            throw std::bad_alloc();
        }
        pthread_attr_t attr;
        int started = pthread_attr_init(&attr);
        if (started == 0) {
            started = pthread_attr_setstack(&attr, helper.stack, helper.stack_bytes);
            if (started == 0) {
                started = pthread_create(&helper.thread, &attr, run_helper, start.get());
            }
            pthread_attr_destroy(&attr);
        }
        if (started != 0) {
            munmap(helper.stack, helper.stack_bytes);
            throw std::bad_alloc();
        }
        static_cast<void>(start.release());  // the thread owns it now
        g.helpers.push_back(helper);
        ++g.active;
    } catch (const std::exception&) {
        g.max_threads = static_cast<unsigned>(g.helpers.size()) + 1;
    }
}

// Waits, with lock on g.mutex, until the helpers have stopped, then joins them and gives
// back their stacks: what is left is what one thread alone would hold.
void join_helpers(Grading& g, std::unique_lock<std::mutex>& lock)
{
    g.shrink = true;
    g.changed.wait(lock, [&g] { return g.active == 1; });
    for (const Helper& h : g.helpers) {
        pthread_join(h.thread, nullptr);
        munmap(h.stack, h.stack_bytes);
    }
    g.helpers.clear();
}

// A helper's end, told to the main thread, which may wait for it; with g.mutex held.
void leave(Grading& g, bool main_thread)
{
    if (!main_thread) {
        --g.active;
        g.changed.notify_all();
    }
}

// A part that a thread has taken: its place in the input, its size in the thread's buffer,
// and where its report and outcome go.
struct Taken_part {
    std::size_t index = 0;
    std::size_t size = 0;
    Report_part* part = nullptr;
    Part_outcome* outcome = nullptr;
};

// Takes the last part given back into the main thread's buffer; with g.mutex held.
void take_returned(Grading& g, std::vector<char>& buffer, Taken_part& t)
{
    Returned_part& back = g.returned.back();
    t.index = back.index;
    t.size = back.size;
    buffer.swap(back.text);
    g.returned.pop_back();
    t.part = &g.report.parts[t.index];
    t.outcome = &g.outcomes[t.index];
}

// Takes the next part of the input into buffer, with g.mutex held, and starts one more
// thread while more input may follow. Returns false when the thread is to stop: there was
// no room for the part, a read failed, or the part ends the input.
bool take_new_part(Grading& g, std::vector<char>& buffer, Taken_part& t)
{
    try {
        t.index = g.outcomes.size();
        t.part = &g.report.parts.emplace_back();
        t.outcome = &g.outcomes.emplace_back();
    } catch (...) {
        g.failure = std::current_exception();
        g.ended = true;
        return false;
    }
    try {
        t.size = take_part(g, buffer, *t.outcome, t.index == 0);
        if (t.index == 0 && !t.outcome->refused) {
            read_layout(g, buffer.data(), buffer.data() + t.size, *t.outcome);
        }
    } catch (...) {
        // A read that failed, or no memory for the line: kept where it happened.
        t.outcome->error = std::current_exception();
        g.ended = true;
        return false;
    }
    if (t.outcome->refused) {
        return false;
    }
    if (!g.ended) {
        start_helper(g);
    }
    return true;
}

// Takes the next part for a thread to grade into buffer: for the main thread a part given
// back comes first. Returns false, the thread's end told, when it is to stop.
bool next_part(Grading& g, std::vector<char>& buffer, bool main_thread, Taken_part& t)
{
    std::unique_lock<std::mutex> lock(g.mutex);
    const auto done = [&g] { return g.ended || g.outcomes.size() > g.stop_after; };
    if (main_thread) {
        // Parts given back come first; at the end, wait for the helpers' last parts.
        g.changed.wait(lock,
                       [&g, &done] { return !g.returned.empty() || g.active == 1 || !done(); });
    }
    if (main_thread && !g.returned.empty()) {
        take_returned(g, buffer, t);
        return true;
    }
    if (done() || (!main_thread && g.shrink) || !take_new_part(g, buffer, t)) {
        leave(g, main_thread);
        return false;
    }
    return true;
}

// Grades the part a thread took, keeping what went wrong in its outcome. Returns false
// when the thread, a helper out of memory, gave the part back to the main thread and
// stopped, its end told.
bool grade_taken(Grading& g, Worker& w, bool main_thread, const Taken_part& t)
{
    for (bool retried = false;; retried = true) {
        try {
            grade_part(g, std::string_view(w.buffer.data(), t.size), t.index, *t.part, *t.outcome,
                       w);
        } catch (const std::bad_alloc&) {
            // Out of memory with other threads running: a helper gives its part back to
            // the main thread and stops; the main thread stops the helpers, and once they
            // are gone tries once more alone, as one thread would have.
            std::unique_lock<std::mutex> lock(g.mutex);
            if (!retried && (!main_thread || !g.helpers.empty())) {
                *t.part = Report_part{};
                *t.outcome = Part_outcome{};
                if (!main_thread) {
                    g.shrink = true;
                    g.returned.push_back(Returned_part{t.index, std::move(w.buffer), t.size});
                    leave(g, main_thread);
                    return false;
                }
                join_helpers(g, lock);
                continue;
            }
            t.outcome->error = std::current_exception();
        } catch (...) {
            // Out of memory, most likely: kept where it happened.
            t.outcome->error = std::current_exception();
        }
        return true;
    }
}

// One thread's work: take the next part, grade it, and so on to the end of the input or
// the first part that could not be graded. Nothing escapes: every fault is kept in the
// outcome of its part. The main thread, the caller's, stays to the end: it grades the
// parts that helpers gave back, and joins them.
void grade_parts(Grading& g, std::unique_ptr<Worker> w, bool main_thread) noexcept
{
    for (;;) {
        Taken_part taken;
        if (!next_part(g, w->buffer, main_thread, taken) ||
            !grade_taken(g, *w, main_thread, taken)) {
            return;
        }
        if (taken.outcome->error) {
            const std::lock_guard<std::mutex> lock(g.mutex);
            g.stop_after = std::min(g.stop_after, taken.index);
        }
    }
}

// What grading a class leaves besides its report.
struct Graded {
    Fail_report report;
    Class_summary summary;
};

// Tells options.note each remark, in the order of the input: the header's, then the rows
// left out, numbered in the whole input.
void tell_notes(const Grading& g, const Grading_options& options)
{
    if (!options.note) {
        return;
    }
    if (!g.csv && options.input != Input_kind::csv &&
        (options.decimal_comma || options.decimal_point || options.separator != 0)) {
        options.note(0, std::string(options.separator != 0  ? "--separator"
                                    : options.decimal_comma ? "--decimal-comma"
                                                            : "--decimal-point") +
                            " does not apply: the class is in the plain format, with no "
                            "header line naming its columns");
    }
    if (g.csv) {
        for (const auto& [line, note] : g.start.notes) {
            options.note(line, note);
        }
    }
    std::size_t lines_before = 0;
    for (const Part_outcome& outcome : g.outcomes) {
        for (const auto& [line, what] : outcome.left_out) {
            options.note(lines_before + line, what);
        }
        lines_before += outcome.lines;
    }
}

Graded grade_class_report(const Read_some& read_some, const Grading_options& options)
{
    Graded graded;
    Fail_report& report = graded.report;
    const unsigned threads =
        options.threads != 0 ? options.threads : std::max(1U, std::thread::hardware_concurrency());
    Text_source source;
    const Read_some text = [&source, &read_some](char* buf, std::size_t room) {
        return read_text(source, read_some, buf, room);
    };
    Grading g(text, options, threads, report);
    auto main_worker = std::make_unique<Worker>();
    main_worker->buffer.resize(g.block_bytes + kLineRoom);
    grade_parts(g, std::move(main_worker), true);
    {
        // No part is taken once the main thread has stopped, so no thread starts after it.
        std::unique_lock<std::mutex> lock(g.mutex);
        join_helpers(g, lock);
    }

    if (g.failure) {
        std::rethrow_exception(g.failure);
    }
    tell_notes(g, options);
    // The faults in the order of the input, each numbered within its part numbered again
    // within the input; a part that could not be graded ends them.
    std::vector<Class_file_error> faults;
    std::size_t more = 0;
    std::size_t lines_before = 0;
    const auto note = [&faults, &more](const Class_file_error& e, std::size_t line) {
        if (faults.size() < kMaxReportedErrors) {
            faults.emplace_back(line, e.field, e.what());
        } else {
            ++more;
        }
    };
    for (Part_outcome& outcome : g.outcomes) {
        for (const Class_file_error& e : outcome.faults) {
            note(e, lines_before + e.line);
        }
        more += outcome.more;
        for (Ungraded_student& u : outcome.ungraded) {
            u.line += lines_before;
            graded.summary.ungraded.push_back(std::move(u));
        }
        if (outcome.error) {
            try {
                std::rethrow_exception(outcome.error);
            } catch (const Class_file_error& e) {
                // Input that is not text, met by the reader, is numbered in the whole input.
                note(e, e.line);
            } catch (...) {
                // A failed read after faults: the faults come first in the input.
                if (faults.empty()) {
                    throw;
                }
            }
            break;
        }
        lines_before += outcome.lines;
    }
    if (!faults.empty()) {
        throw Class_input_errors(std::move(faults), more);
    }
    return graded;
}

}  // namespace

Class_summary grade_class_input(const Read_some& read_some, const Emit_line& emit,
                                const Grading_options& options)
{
    Graded graded = grade_class_report(read_some, options);
    for_each_line(graded.report, emit, Report_style{options.output, options.all});
    return std::move(graded.summary);
}

}  // namespace fails_bench
