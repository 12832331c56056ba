// row: a class read as spreadsheets export it, CSV (RFC 4180) under a header line
// that names the columns.
#ifndef FAILS_BENCH_SRC_CSV_ROW_H
#define FAILS_BENCH_SRC_CSV_ROW_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "csv/cell_row.h"
#include "fails_bench/class_grading.h"
#include "fails_bench/grading_options.h"
#include "lines/plain_format.h"
#include "rule/judge.h"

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
    availability,  // a student marked 'No' here has left the course, and is left out
    username,      // a platform's preview user is known by its login here
    maximum,       // each row's maximum of a score column, which must be 100 without a rule
    component,     // a score of a component of the course's rule
};

// A score column's maximum, where a course's rule grades it: as typed, in the C form, and
// where it was read. A maximum column gives each row's, and none here.
struct Column_maximum {
    std::string text = "100";
    double value = 100;
    Maximum_source source = Maximum_source::unstated;
    std::size_t line = 0;    // of the points row, or the header
    std::size_t column = 0;  // the maximum column's, for Maximum_source::maximum_column
};

// How a CSV class is laid out, as its header line says.
struct Csv_layout {
    char separator = ',';
    bool decimal_comma = false;
    Missing_marks missing = Missing_marks::error;
    Incomplete incomplete = Incomplete::error;
    std::vector<Column_role> roles;    // one a column of the header
    std::vector<std::string> headers;  // as written, for messages
    // For a maximum column, the score column whose maximum it holds; empty where there is
    // no maximum column.
    std::vector<std::size_t> maximum_of;
    // With a course's rule: the component each component column's scores go to, whether
    // each component is a series (its empty cells as missing says), and each score
    // column's maximum; all empty without one.
    std::vector<std::size_t> component_of;
    std::vector<unsigned char> series;
    std::vector<Column_maximum> maxima;
};

// Refuses a score column, headed header, that is out of another maximum than 100, at line:
// field is the text that states it, where says which ('as its header says').
[[noreturn]] void refuse_maximum(std::size_t line, std::string_view field, std::string_view header,
                                 Column_role role, std::string_view maximum,
                                 const std::string& where);

// The fields of one line split at separator, unquoted, or nothing where its quotes are not
// well formed: for reading a header, not a student's line.
std::vector<std::string> csv_fields(std::string_view text, char separator);

// As csv_fields, into the first of fields, whose strings are kept from line to line, with
// scratch for a quoted field's copy: returns how many, 0 where the quotes are not well formed.
std::size_t csv_fields_into(std::string_view text, char separator, std::vector<std::string>& fields,
                            std::string& scratch);

// What a line of a CSV class holds.
enum class Csv_row : unsigned char {
    none,      // no field: an empty row
    student,   // a student, to grade
    left_out,  // a row that is no student's to grade: a test student, one who has left
};

// Reads one line of a CSV class, given without its LF (a CR before it is taken off here);
// line is its number, for errors. For a student, fills out and hw, whose views may point
// into scratch: a name made of two columns, a quoted field holding doubled quotes, a
// score with a decimal comma copied with a point. For a row left out, out.name is the
// name and *why says why. scratch is cleared here and reused from line to line. Throws
// Class_file_error, or Ungraded_student for a student who cannot be graded.
Csv_row parse_csv_line(std::string_view text, std::size_t line, const Csv_layout& layout,
                       Class_line& out, Homework& hw, std::string& scratch, const char** why);

// Reads a workbook's row of cells as parse_csv_line reads its line of CSV text: the same
// fields, without the text.
Csv_row parse_cell_row(const Cell_row& cells, std::size_t line, const Csv_layout& layout,
                       Class_line& out, Homework& hw, std::string& scratch, const char** why);

// Reads one line of a CSV class graded by a course's rule, as parse_csv_line reads one:
// for a student, fills name and each component's cells in cells, their maxima as the
// layout's, or the row's maximum column's, or 100 for a cell written as a percentage.
Csv_row parse_rule_line(std::string_view text, std::size_t line, const Csv_layout& layout,
                        const Rule& rule, std::string_view& name, Rule_cells& cells,
                        std::string& scratch, const char** why);

// Reads a workbook's row of cells as parse_rule_line reads its line of CSV text.
Csv_row parse_rule_cells(const Cell_row& row, std::size_t line, const Csv_layout& layout,
                         const Rule& rule, std::string_view& name, Rule_cells& cells,
                         std::string& scratch, const char** why);

}  // namespace fails_bench

#endif
