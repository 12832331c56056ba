// Helpers shared by the tests and the fuzz targets of the class-file grading: an input
// that comes in short reads, the report worked out without it, and all that grading gives,
// gathered to be compared whole.
#ifndef FAILS_BENCH_TESTS_SUPPORT_REPORT_TESTING_H
#define FAILS_BENCH_TESTS_SUPPORT_REPORT_TESTING_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fails_bench/class_file.h"
#include "fails_bench/class_file_error.h"
#include "fails_bench/class_grading.h"
#include "fails_bench/grade.h"
#include "fails_bench/grading_options.h"

namespace fails_bench {

// Hands out text at most chunk bytes a read, then fails with errno_at_end if it is set.
struct Short_reads {
    std::string text;
    std::size_t chunk;
    int errno_at_end = 0;
    std::size_t at = 0;
    std::size_t operator()(char* buf, std::size_t room)
    {
        if (at == text.size() && errno_at_end != 0) {
            throw std::system_error(errno_at_end, std::generic_category());
        }
        const std::size_t n = std::min({room, chunk, text.size() - at});
        std::memcpy(buf, text.data() + at, n);
        at += n;
        return n;
    }
};

// Options that read the class block bytes at a time on up to threads threads.
inline Grading_options in_blocks(std::size_t block, unsigned threads)
{
    Grading_options options;
    options.block_bytes = block;
    options.threads = threads;
    return options;
}

// The report of text as the library makes it, gathered whole.
inline std::string graded(const std::string& text, std::size_t block, unsigned threads,
                          std::size_t chunk = std::size_t{1} << 20)
{
    std::string out;
    // The plain format, as parse_class reads it, whatever the first line looks like.
    Grading_options options = in_blocks(block, threads);
    options.input = Input_kind::plain;
    grade_class_input(
        Short_reads{text, chunk}, [&out](std::string_view line) { out += line; }, options);
    return out;
}

// The report worked out the plain way: the whole class read, graded a record at a time,
// and the failing students sorted by name, stably.
inline std::string expected_report(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> fails;
    for (const Student_info& s : parse_class(text)) {
        if (fgrade(s)) {
            fails.emplace_back(s.name, grade_text(s));
        }
    }
    std::stable_sort(fails.begin(), fails.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::string out;
    for (const auto& f : fails) {
        out += f.first + " " + f.second + "\n";
    }
    return out;
}

// What grading told of one line: a fault with its field, a note, or a student who could not
// be graded with the name.
struct Told {
    std::size_t line = 0;
    std::string field;  // the fault's field or the student's name; empty for a note
    std::string what;
};

inline bool operator==(const Told& x, const Told& y)
{
    return x.line == y.line && x.field == y.field && x.what == y.what;
}

// All that grading a class gives: the report, or the faults that refused it; the notes; and
// the students who could not be graded.
struct Grading_outcome {
    std::string report;
    std::vector<Told> faults;  // empty when the class was graded
    std::size_t more = 0;      // faults after those in faults
    std::vector<Told> notes;
    std::vector<Told> ungraded;
};

inline bool operator==(const Grading_outcome& x, const Grading_outcome& y)
{
    return x.report == y.report && x.faults == y.faults && x.more == y.more && x.notes == y.notes &&
           x.ungraded == y.ungraded;
}

// Grades a class through grade, which calls grade_class_input or grade_class_file with the
// emit and the options it is handed, and gathers what comes of it.
template <class Grade>
Grading_outcome gather_outcome(const Grade& grade, Grading_options options)
{
    Grading_outcome out;
    options.note = [&out](std::size_t line, std::string_view note) {
        out.notes.push_back(Told{line, std::string(), std::string(note)});
    };
    try {
        const Class_summary summary =
            grade([&out](std::string_view line) { out.report += line; }, options);
        for (const Ungraded_student& u : summary.ungraded) {
            out.ungraded.push_back(Told{u.line, u.name, u.what()});
        }
    } catch (const Class_input_errors& e) {
        for (const Class_file_error& f : e.errors) {
            out.faults.push_back(Told{f.line, f.field, f.what()});
        }
        out.more = e.more;
    } catch (const Class_file_error& e) {
        // A workbook that cannot be opened is refused before any line is read.
        out.faults.push_back(Told{e.line, e.field, e.what()});
    }
    return out;
}

// The outcome of grading text read chunk bytes at a time.
inline Grading_outcome input_outcome(const std::string& text, std::size_t chunk,
                                     const Grading_options& options)
{
    return gather_outcome(
        [&](const Emit_line& emit, const Grading_options& given) {
            return grade_class_input(Short_reads{text, chunk}, emit, given);
        },
        options);
}

}  // namespace fails_bench

#endif
