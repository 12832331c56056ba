// class_grading: a class read a block at a time and graded as it is read, on several
// threads, keeping only what the report of its failing students needs. This is what
// grade_class runs; the options are in grading_options.h.
//
//   std::ifstream in("class.csv", std::ios::binary);
//   fails_bench::Grading_options options;
//   options.missing = fails_bench::Missing_marks::skip;
//   fails_bench::grade_class_input(
//       [&in](char* buf, std::size_t room) {
//           in.read(buf, static_cast<std::streamsize>(room));
//           return static_cast<std::size_t>(in.gcount());
//       },
//       [](std::string_view line) { std::cout << line; }, options);
#ifndef FAILS_BENCH_CLASS_GRADING_H
#define FAILS_BENCH_CLASS_GRADING_H

#include <string>
#include <vector>

#include "fails_bench/class_file_error.h"
#include "fails_bench/cxx_stdlib.h"
#include "fails_bench/grading_options.h"

namespace fails_bench {

// Where a column's maximum was read.
enum class Maximum_source : unsigned char {
    unstated,        // nowhere: 100
    rule,            // the rule's 'out of'
    header,          // the column's header ('[Total Pts: 10 Score]')
    points_row,      // a points row under the header, at line
    maximum_column,  // a column beside it, row by row (maximum_column names it)
};

// A column a component of the rule takes, and its maximum. In the plain format, the header
// says which field of the line it is.
struct Taken_column {
    std::string header;
    std::string maximum;  // as typed; empty for a maximum column's, which each row gives
    Maximum_source source = Maximum_source::unstated;
    std::size_t line = 0;  // of the points row
    std::string maximum_column;
};

// The columns a component of the rule takes, in the order of the header.
struct Component_columns {
    std::string component;
    std::vector<Taken_column> columns;
};

// Reads the whole class through read_some, grades it, then calls emit with the report
// line of each failing student (each student with options.all), "name grade", in name
// order: byte order of the names' UTF-8 text, students of the same name in the order of
// the input. The class is in the plain format of class_file.h or in CSV, as
// options.input says, read as its UTF-8 text: in options.encoding, or else in the encoding
// its byte-order mark says, or else in UTF-8 when it is valid UTF-8 and Windows-1252 when
// it is not, which a note says. The grade is exact: the grade
// worked in decimal from the scores as typed, rounded half-even to 12 significant digits,
// with more digits where 12 would make a failing grade read 60. Nothing is emitted unless
// the whole input was read and graded: throws Class_input_errors for the lines that break
// the format, numbered in the whole input (a line too long, or input that is not text,
// ends the reading), or the error of a read that fails before any of them; throws
// std::invalid_argument when the text is in options.encoding and iconv does not know it.
// Remarks on how the class was read go to options.note, in the order of the input,
// before the report. Returns the students who could not be graded, with
// Incomplete::report (with Incomplete::error each is a fault of the input), in the order of
// the input: each an Ungraded_student's line, name and reason; how many students passed and
// failed; and the columns each component of the rule took.
struct Class_summary {
    std::vector<Ungraded_student> ungraded;
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::vector<Component_columns> components;
};
Class_summary grade_class_input(const Read_some& read_some, const Emit_line& emit,
                                const Grading_options& options = {});

// Whether name may be options.encoding: empty, or an encoding that this system's iconv
// knows. grade_class_input throws std::invalid_argument for one it does not; a program
// checks it with the rest of its command line.
bool known_encoding(const std::string& name);

// As grade_class_input, of the file open on fd: a workbook (.xlsx, .ods) in a regular
// file is read in place, its first sheet or options.sheet; a workbook through a pipe is
// read whole first. Throws std::system_error when fd cannot be read.
Class_summary grade_class_file(int fd, const Emit_line& emit, const Grading_options& options = {});

}  // namespace fails_bench

#endif
