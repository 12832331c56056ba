// line_format: a class's format, chosen once from the start of its input, and the one
// interface through which either format reads a student's line.
#ifndef FAILS_BENCH_SRC_GRADING_LINE_FORMAT_H
#define FAILS_BENCH_SRC_GRADING_LINE_FORMAT_H

#include <cstddef>
#include <string>
#include <string_view>

#include "csv/cell_row.h"
#include "csv/header.h"
#include "fails_bench/grading_options.h"
#include "fails_bench/rule.h"
#include "lines/plain_format.h"
#include "rule/judge.h"

namespace fails_bench {

// What a line held, as a reader found it.
enum class Line_kind : unsigned char {
    none,      // blank, a comment, an empty row
    student,   // a student to grade
    left_out,  // a row that is no student's (a test student, one who left): named, not graded
};

// What a grading thread reads lines with, reused from line to line: the homework read,
// the text a CSV line's fields were copied to, and why a row was left out.
struct Line_scratch {
    Homework homework;
    Rule_cells cells;  // a student's scores by component, under a course's rule
    std::string text;
    std::string row_text;  // a row of cells written out, where the format is not CSV
    const char* why = nullptr;
};

struct Line_format;

constexpr std::size_t kNoComponent = static_cast<std::size_t>(-1);

// Reads one line, given without its LF; line is its number, for errors. For a student,
// fills fields and scratch.homework; for a row left out, fields.name and scratch.why.
// Throws Class_file_error, or Ungraded_student for a student who cannot be graded.
using Read_line = Line_kind (*)(const Line_format& format, std::string_view text, std::size_t line,
                                Class_line& fields, Line_scratch& scratch);

struct Line_format {
    Read_line read = nullptr;
    bool csv = false;
    Csv_start start;  // the header and its columns, for CSV
    // The first line that may hold a student: past the header and the rows around it.
    std::size_t first_row = 1;
    Incomplete incomplete = Incomplete::error;
    // Under a course's rule, for the plain format: the component of the line's midterm,
    // final and homework, or kNoComponent for a field the rule does not take.
    std::size_t plain_components[3] = {kNoComponent, kNoComponent, kNoComponent};
};

// Reads a line under a course's rule, as Read_line does: for a student, fills name and
// scratch.cells.
Line_kind read_rule_line(const Line_format& format, const Rule& rule, std::string_view text,
                         std::size_t line, std::string_view& name, Line_scratch& scratch);

// Reads a workbook's row of cells as Read_line and read_rule_line read its line of CSV text:
// with rule null, by the rule of today, filling fields; else by rule, filling name. Reads the
// row's text, written out, where the format is not CSV.
Line_kind read_cell_row(const Line_format& format, const Rule* rule, const Cell_row& row,
                        std::size_t line, Class_line& fields, Line_scratch& scratch);

// Chooses the format of a class from its first part, text, written in dialect: CSV when a
// header names the columns (or the dialect is told CSV), the plain format otherwise; the
// columns as options choose them. Throws Class_file_error for a header that cannot be read,
// or for a rule whose components the plain format does not hold.
Line_format choose_format(std::string_view text, const Grading_options& options,
                          const Csv_dialect& dialect);

}  // namespace fails_bench

#endif
