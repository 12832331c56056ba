#include "fails_bench/class_grading.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

#include "class_faults.h"
#include "class_source.h"
#include "exact_grade.h"
#include "fail_report.h"
#include "grade_terms.h"
#include "input_parts.h"
#include "line_format.h"
#include "verdict.h"

namespace fails_bench {

namespace {

// How the grading of one part ended: how many lines it held, the first faults in its
// lines, numbered within the part, and how many more; or what else went wrong.
struct Part_outcome {
    std::size_t lines = 0;
    Fault_list faults;
    bool refused = false;  // a fault ends the input: no part after this one is taken
    std::exception_ptr error;
    // Rows left out as no student's, each with its line numbered within the part.
    std::vector<std::pair<std::size_t, std::string>> left_out;
    std::vector<Ungraded_student> ungraded;  // with Incomplete::report
};

// What one thread grades with, made before the thread starts, so that a thread that could
// not have its buffers never starts.
struct Worker {
    std::vector<char> buffer;
    Line_scratch scratch;
    Exact_grade exact;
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
        : options(given), in(read, given.block_bytes), max_threads(most_threads), report(out)
    {
    }
    const Grading_options& options;
    Input_parts in;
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
    bool ended = false;          // every part has been taken
    std::exception_ptr failure;  // out of memory before a part could be taken
    // No part after one that could not be graded is taken.
    std::size_t stop_after = std::numeric_limits<std::size_t>::max();
    std::deque<Part_outcome> outcomes;
    // Set from the first part before any helper starts, and only read after.
    Line_format format;
};

// Grades every line of a part, the index-th, adding the failing students (every student,
// with options.all) to its report; a line that breaks the format is kept in outcome, and
// the next is read.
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
    const Line_format& format = g.format;
    // The header, and any lines above it or points rows under it, are in the first part.
    const std::size_t first_line = index == 0 ? format.first_row : 1;
    Line_scratch& scratch = w.scratch;
    Homework& hw = scratch.homework;
    Exact_grade& exact = w.exact;
    outcome.lines = for_each_text_line(text, [&](std::string_view line_text, std::size_t line) {
        if (line < first_line) {
            return;
        }
        try {
            Class_line fields{};
            const Line_kind kind = format.read(format, line_text, line, fields, scratch);
            if (kind == Line_kind::student) {
                const Grade_terms t = grade_terms(fields.midterm, fields.final, hw.scores.data(),
                                                  hw.scores.data() + hw.scores.size());
                const Typed_scores typed{fields.midterm_text, fields.final_text, &hw.scores};
                const Verdict v = judge(t, exact, &typed);
                if (v.fails || style.all) {
                    add_fail(part, fields.name, t, v, exact, &typed, style);
                }
            } else if (kind == Line_kind::left_out) {
                outcome.left_out.emplace_back(line,
                                              quoted(fields.name) + " is left out: " + scratch.why);
            }
        } catch (const Ungraded_student& e) {
            if (format.incomplete == Incomplete::report) {
                outcome.ungraded.push_back(e);
            } else {
                note_fault(outcome.faults, e);
            }
        } catch (const Class_file_error& e) {
            note_fault(outcome.faults, e);
        }
    });
    finish_part(part);
    done.text = part.text;
    done.lines = part.lines;
}

// Decides from the first part of the input, [first, last), how the class is written.
void read_format(Grading& g, const char* first, const char* last, Part_outcome& outcome)
{
    try {
        g.format = choose_format(std::string_view(first, static_cast<std::size_t>(last - first)),
                                 g.options);
    } catch (const Class_file_error& e) {
        // Lines read under a header that cannot be read would give only false faults.
        note_fault(outcome.faults, e);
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
        start->w->buffer.resize(g.in.block_bytes + kLineRoom);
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
        const Part_taken taken = take_part(g.in, buffer, t.index == 0, t.outcome->faults);
        t.size = taken.size;
        t.outcome->refused = taken.refused;
        g.ended = g.ended || taken.ended;
        if (t.index == 0 && !t.outcome->refused) {
            read_format(g, buffer.data(), buffer.data() + t.size, *t.outcome);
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
    if (!g.format.csv && options.input != Input_kind::csv &&
        (options.decimal_comma || options.decimal_point || options.separator != 0)) {
        options.note(0, std::string(options.separator != 0  ? "--separator"
                                    : options.decimal_comma ? "--decimal-comma"
                                                            : "--decimal-point") +
                            " does not apply: the class is in the plain format, with no "
                            "header line naming its columns");
    }
    if (g.format.csv) {
        for (const auto& [line, note] : g.format.start.notes) {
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

// The options a workbook's sheet is read with: CSV under a header, fields separated by
// ',' as the sheet's text is written, numbers with a point as the workbook stores them;
// an option that cannot apply says so.
Grading_options workbook_options(const Class_source& source, const Grading_options& given)
{
    Grading_options options = given;
    options.input = Input_kind::csv;
    options.separator = ',';
    options.decimal_comma = false;
    options.decimal_point = false;
    if (options.note) {
        if (given.sheet.empty()) {
            options.note(0, "a workbook: reading its first sheet, " + quoted(source.sheet) +
                                " (--sheet=NAME reads another)");
        }
        for (const auto& [set, name] :
             {std::pair<bool, const char*>{!given.encoding.empty(), "--encoding"},
              {given.separator != 0, "--separator"},
              {given.input == Input_kind::plain, "--input=plain"},
              {given.decimal_comma, "--decimal-comma"},
              {given.decimal_point, "--decimal-point"}}) {
            if (set) {
                options.note(0, std::string(name) +
                                    " does not apply to a workbook, whose cells are read as "
                                    "they are stored");
            }
        }
    }
    return options;
}

Graded grade_class_report(const Read_some& read_some, int fd, const Grading_options& given)
{
    Graded graded;
    Fail_report& report = graded.report;
    const unsigned threads =
        given.threads != 0 ? given.threads : std::max(1U, std::thread::hardware_concurrency());
    const Class_source source = open_class_source(read_some, fd, given);
    const Grading_options options = source.workbook ? workbook_options(source, given) : given;
    if (!source.workbook && !given.sheet.empty() && given.note) {
        given.note(0, "--sheet does not apply: the input is text, not a workbook");
    }
    Grading g(source.text, options, threads, report);
    auto main_worker = std::make_unique<Worker>();
    main_worker->buffer.resize(g.in.block_bytes + kLineRoom);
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
    Fault_list faults;
    std::size_t lines_before = 0;
    for (Part_outcome& outcome : g.outcomes) {
        add_faults(faults, outcome.faults, lines_before);
        for (Ungraded_student& u : outcome.ungraded) {
            u.line += lines_before;
            graded.summary.ungraded.push_back(std::move(u));
        }
        if (outcome.error) {
            try {
                std::rethrow_exception(outcome.error);
            } catch (const Class_file_error& e) {
                // Input that is not text, met by the reader, is numbered in the whole input.
                note_fault(faults, e);
            } catch (...) {
                // A failed read after faults: the faults come first in the input.
                if (faults.shown.empty()) {
                    throw;
                }
            }
            break;
        }
        lines_before += outcome.lines;
    }
    if (!faults.shown.empty()) {
        throw_faults(std::move(faults));
    }
    return graded;
}

}  // namespace

Class_summary grade_class_input(const Read_some& read_some, const Emit_line& emit,
                                const Grading_options& options)
{
    Graded graded = grade_class_report(read_some, -1, options);
    for_each_line(graded.report, emit, Report_style{options.output, options.all});
    return std::move(graded.summary);
}

Class_summary grade_class_file(int fd, const Emit_line& emit, const Grading_options& options)
{
    const Read_some read_fd = [fd](char* buf, std::size_t room) {
        for (;;) {
            const ssize_t n = ::read(fd, buf, room);
            if (n >= 0) {
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) {
                throw std::system_error(errno, std::generic_category());
            }
        }
    };
    Graded graded = grade_class_report(read_fd, fd, options);
    for_each_line(graded.report, emit, Report_style{options.output, options.all});
    return std::move(graded.summary);
}

}  // namespace fails_bench
