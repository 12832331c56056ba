// report: the failing students' report lines, gathered a part of the class at a
// time, each part put in name order, then all of them merged.
#ifndef FAILS_BENCH_SRC_GRADING_REPORT_H
#define FAILS_BENCH_SRC_GRADING_REPORT_H

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exact/exact_grade.h"
#include "exact/terms.h"
#include "exact/verdict.h"
#include "fails_bench/grading_options.h"

namespace fails_bench {

// One line of the report, written in its part's text as the report shows it, LF included:
// the name, then the rest of the line (" grade" or ",grade", and the result when every student is
// listed). Where the CSV form writes the name otherwise (quoted, or kept from a spreadsheet's
// formulas), the name as read comes first, apart, and the line after it. key holds the
// name's first eight bytes, which order most lines without reaching into the text. Sixteen
// bytes a line: the line's end is its first LF, since neither a name nor a grade holds one.
struct Fail_line {
    std::uint64_t key;
    std::uint32_t offset;     // of the name in its part's text
    std::uint32_t name_size;  // the name's length, with kWrittenApart where it is set
};

// Set in Fail_line::name_size where the line follows the name, written otherwise; a name
// is no longer than a line, far below it.
constexpr std::uint32_t kWrittenApart = std::uint32_t{1} << 31;

// The report lines of one part of the class.
struct Report_part {
    std::string text;
    std::vector<Fail_line> lines;
};

struct Fail_report {
    // In the order of the input; a deque, so that a part stays where it is while others
    // are added.
    std::deque<Report_part> parts;
};

// How the report's lines are written: their form, and whether they say pass or fail.
struct Report_style {
    Report_form form = Report_form::text;
    bool all = false;
    bool letters = false;  // with all, each line says the student's letter before the result
};

// Adds the line of a student, whose scores t (typed as typed, when not null) were judged
// as v, to part, written whole in the report's form; exact is what judge worked out, if
// anything.
void add_fail(Report_part& part, std::string_view name, const Grade_terms& t, const Verdict& v,
              Exact_grade& exact, const Typed_scores* typed, Report_style style = {});

// Adds the line of a student graded by a course's rule: grade as printed, the letter where
// the style has letters, and the result where it lists every student.
void add_graded(Report_part& part, std::string_view name, std::string_view grade,
                std::string_view letter, bool passes, Report_style style);

// Adds the line of a student who cannot be graded, which a report of every student lists.
void add_incomplete(Report_part& part, std::string_view name, Report_style style);

// Puts the part's lines in name order, as compare orders records, lines with the same
// name in the order they were added.
void finish_part(Report_part& part);

// Calls emit with each line of the report, LF included, in name order, after the form's
// header if it has one: the parts' lines, each part finished, merged so that lines with
// the same name keep the order of their parts.
void for_each_line(const Fail_report& report, const std::function<void(std::string_view)>& emit,
                   Report_style style = {});

}  // namespace fails_bench

#endif
