// class_csv: a class read as spreadsheets export it, CSV (RFC 4180) under a header line
// that names the columns.
#ifndef FAILS_BENCH_SRC_CLASS_CSV_H
#define FAILS_BENCH_SRC_CLASS_CSV_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "class_lines.h"
#include "fails_bench/grading_options.h"

namespace fails_bench {

// What a column of a CSV class holds.
enum class Column_role : unsigned char {
    ignored,
    name,
    first_name,
    last_name,
    midterm,
    final,
    homework,
};

// How a CSV class is laid out, as its header line says.
struct Csv_layout {
    char separator = ',';
    bool decimal_comma = false;
    Missing_marks missing = Missing_marks::error;
    std::vector<Column_role> roles;    // one a column of the header
    std::vector<std::string> headers;  // as written, for messages
};

// Reads text, the first line of the input without its LF, as a CSV header, with the
// separator, decimal comma and missing marks of options. Returns false when the line
// names fewer than two of the columns grade_class knows and options.input is detect: the
// class is then in the plain format. Throws Class_file_error, at line 1, for a header that
// lacks a column the grade needs, naming it.
bool read_csv_header(std::string_view text, const Grading_options& options, Csv_layout& out);

// Reads one line of a CSV class, given without its LF (a CR before it is taken off here);
// line is its number, for errors. Returns false for a line with no field. Otherwise fills
// out and hw, whose views may point into scratch: a name made of two columns, a quoted
// field holding doubled quotes, a score with a decimal comma copied with a point. scratch
// is cleared here and reused from line to line. Throws Class_file_error.
bool parse_csv_line(std::string_view text, std::size_t line, const Csv_layout& layout,
                    Class_line& out, Homework& hw, std::string& scratch);

}  // namespace fails_bench

#endif
