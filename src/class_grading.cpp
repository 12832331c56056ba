#include "fails_bench/class_grading.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "class_lines.h"
#include "exact_grade.h"
#include "fail_report.h"
#include "grade_terms.h"
#include "verdict.h"

namespace fails_bench {

namespace {

// How the grading of one part ended: how many lines it held, or the line, numbered within
// the part, that broke the format, or what else went wrong.
struct Part_outcome {
    std::size_t lines = 0;
    bool refused = false;  // error then holds the Class_file_error
    std::size_t line = 0;
    std::exception_ptr error;
};

// What the threads share; every member is guarded by mutex, but the parts and outcomes
// themselves, which belong to the thread that took them until it has graded them.
// What one thread grades with, made before the thread starts, so that a thread that could
// not have its buffers never starts.
struct Worker {
    std::vector<char> buffer;
    Homework homework;
    Exact_grade exact;
};

struct Grading {
    Grading(const Read_some& read, std::size_t block, unsigned most_threads, Fail_report& out)
        : read_some(read), block_bytes(block), max_threads(most_threads), report(out)
    {
    }
    const Read_some& read_some;
    std::size_t block_bytes;
    unsigned max_threads;  // the main thread among them
    Fail_report& report;
    std::mutex mutex;
    // Started one at a time, each when a part is taken and more input may follow: a class
    // of one block never starts a thread.
    std::vector<std::thread> helpers;
    std::string carry;              // the unfinished line after the last part taken
    bool input_ended = false;       // read_some has said so, or failed: it is not asked again
    std::exception_ptr read_error;  // how read_some failed, once the lines before are taken
    bool ended = false;             // every part has been taken
    std::exception_ptr failure;     // out of memory before a part could be taken
    // No part after a refused one is taken: the first fault in the input decides.
    std::size_t stop_after = std::numeric_limits<std::size_t>::max();
    std::deque<Part_outcome> outcomes;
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
std::size_t take_part(Grading& g, std::vector<char>& buffer, Part_outcome& outcome)
{
    if (g.read_error) {
        std::rethrow_exception(g.read_error);
    }
    std::size_t held = g.carry.size();
    if (buffer.size() < held + g.block_bytes) {
        buffer.resize(held + g.block_bytes);
    }
    std::copy(g.carry.begin(), g.carry.end(), buffer.begin());
    g.carry.clear();
    for (;;) {
        const std::size_t got = fill_block(g, buffer.data() + held);
        const char* const newline = last_newline(buffer.data() + held, buffer.data() + held + got);
        held += got;
        if (newline != nullptr) {
            const std::size_t size = static_cast<std::size_t>(newline - buffer.data()) + 1;
            g.carry.assign(buffer.data() + size, held - size);
            return size;
        }
        // No line end yet: the line goes on. One byte over the limit may be a CR still
        // waiting for its LF.
        if (held > 1 && !line_fits(held - 1)) {
            outcome.refused = true;
            outcome.line = 1;
            outcome.error = std::make_exception_ptr(line_too_long(1));
            g.ended = true;
            return 0;
        }
        if (g.input_ended) {
            // An unfinished line before a failed read may have been cut short: not graded.
            if (g.read_error) {
                std::rethrow_exception(g.read_error);
            }
            g.ended = true;
            return held;
        }
        buffer.resize(held + g.block_bytes);
    }
}

// Grades every line of a part, the index-th, adding the failing students to its report.
void grade_part(std::string_view text, std::size_t index, Report_part& part, Part_outcome& outcome,
                Homework& homework, Exact_grade& exact)
{
    outcome.lines = parse_class_lines(
        text, index == 0, homework, [&part, &exact](const Class_line& fields, Homework& hw) {
            const Grade_terms t = grade_terms(fields.midterm, fields.final, hw.scores.data(),
                                              hw.scores.data() + hw.scores.size());
            const Typed_scores typed{fields.midterm_text, fields.final_text, &hw.texts};
            const Verdict v = judge(t, exact, &typed);
            if (v.fails) {
                add_fail(part, fields.name, t, v, exact, &typed);
            }
        });
    finish_part(part);
}

void grade_parts(Grading& g, std::unique_ptr<Worker> w) noexcept;

// Starts one more thread, if the options allow one and this one can be had; with g.mutex
// held. A thread or buffers that cannot be had leave the work to those running.
void start_helper(Grading& g)
{
    if (g.helpers.size() + 1 >= g.max_threads) {
        return;
    }
    try {
        auto w = std::make_unique<Worker>();
        w->buffer.resize(g.block_bytes);
        g.helpers.reserve(g.helpers.size() + 1);
        g.helpers.emplace_back(grade_parts, std::ref(g), std::move(w));
    } catch (const std::exception&) {
        g.max_threads = static_cast<unsigned>(g.helpers.size()) + 1;
    }
}

// One thread's work: take the next part, grade it, and so on to the end of the input or
// the first part that could not be graded. Nothing escapes: every fault is kept in the
// outcome of its part.
void grade_parts(Grading& g, std::unique_ptr<Worker> w) noexcept
{
    std::vector<char>& buffer = w->buffer;
    Homework& homework = w->homework;
    Exact_grade& exact = w->exact;
    for (;;) {
        std::size_t index = 0;
        std::size_t size = 0;
        Report_part* part = nullptr;
        Part_outcome* outcome = nullptr;
        {
            const std::lock_guard<std::mutex> lock(g.mutex);
            if (g.ended || g.outcomes.size() > g.stop_after) {
                return;
            }
            try {
                index = g.outcomes.size();
                part = &g.report.parts.emplace_back();
                outcome = &g.outcomes.emplace_back();
            } catch (...) {
                g.failure = std::current_exception();
                g.ended = true;
                return;
            }
            try {
                size = take_part(g, buffer, *outcome);
            } catch (...) {
                // A read that failed, or no memory for the line: kept where it happened.
                outcome->error = std::current_exception();
                g.ended = true;
                return;
            }
            if (outcome->refused) {
                return;
            }
            if (!g.ended) {
                start_helper(g);
            }
        }
        try {
            grade_part(std::string_view(buffer.data(), size), index, *part, *outcome, homework,
                       exact);
        } catch (const Class_file_error& e) {
            outcome->refused = true;
            outcome->line = e.line;
            // The refusal itself is kept as it is: copying it could run out of memory here.
            outcome->error = std::current_exception();
        } catch (...) {
            outcome->error = std::current_exception();
        }
        if (outcome->refused || outcome->error) {
            const std::lock_guard<std::mutex> lock(g.mutex);
            g.stop_after = std::min(g.stop_after, index);
        }
    }
}

Fail_report grade_class_report(const Read_some& read_some, const Grading_options& options)
{
    Fail_report report;
    const unsigned threads =
        options.threads != 0 ? options.threads : std::max(1U, std::thread::hardware_concurrency());
    Grading g(read_some, std::max<std::size_t>(options.block_bytes, 1), threads, report);
    grade_parts(g, std::make_unique<Worker>());
    // No part is taken once this thread has stopped, so no thread starts after it.
    std::vector<std::thread> helpers;
    {
        const std::lock_guard<std::mutex> lock(g.mutex);
        helpers.swap(g.helpers);
    }
    for (std::thread& t : helpers) {
        t.join();
    }

    if (g.failure) {
        std::rethrow_exception(g.failure);
    }
    // In the order of the input, the first part that could not be graded decides.
    std::size_t lines_before = 0;
    for (const Part_outcome& outcome : g.outcomes) {
        if (outcome.refused) {
            // Numbered within its part, the refusal is numbered again within the input.
            try {
                std::rethrow_exception(outcome.error);
            } catch (const Class_file_error& e) {
                throw Class_file_error(lines_before + outcome.line, e.field, e.what());
            }
        }
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        lines_before += outcome.lines;
    }
    return report;
}

}  // namespace

void grade_class_input(const Read_some& read_some, const Emit_line& emit,
                       const Grading_options& options)
{
    const Fail_report report = grade_class_report(read_some, options);
    for_each_line(report, emit);
}

}  // namespace fails_bench
