// class_lines: the lines of a class file cut and read one at a time, for reading a whole
// class and for grading a part of one.
#ifndef FAILS_BENCH_SRC_CLASS_LINES_H
#define FAILS_BENCH_SRC_CLASS_LINES_H

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fails_bench/class_file.h"
#include "fails_bench/class_grading.h"

namespace fails_bench {

// Whether a line of this many bytes, its line end not counted, is within the limit.
inline bool line_fits(std::size_t bytes)
{
    return bytes <= kMaxLineBytes;
}

// The refusal of a line longer than kMaxLineBytes.
Class_file_error line_too_long(std::size_t line);

// One student's line as read: the name and the two exam scores, each with its text as
// typed, views into the line; the homework goes to a buffer of the caller's, reused from
// line to line.
struct Class_line {
    std::string_view name;
    double midterm;
    double final;
    std::string_view midterm_text;
    std::string_view final_text;
};

// A student's homework as read: each score, and the text it was typed as, in the order of
// the line. The texts let exact arithmetic work from what was typed.
struct Homework {
    std::vector<double> scores;
    std::vector<std::string_view> texts;
};

// Reads one line, given without its LF (a CR before it is taken off here); line is its
// number, for errors, and first says whether it starts the input, where a byte-order mark
// may stand. Returns false for a blank or comment line; otherwise fills out, and hw with
// the homework scores, of which there is at least one. Throws Class_file_error.
bool parse_class_line(std::string_view text, std::size_t line, bool first, Class_line& out,
                      Homework& hw);

// The refusal of a file whose lines end in CR alone.
Class_file_error cr_line_ends();

// True when [first, last), which holds no LF, holds a CR followed by anything: lines that
// end in CR alone, as old Mac files have them.
bool has_cr_line_ends(const char* first, const char* last);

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

// Hands out a class's bytes as UTF-8 text: UTF-16 with a byte-order mark is transcoded,
// and a UTF-8 byte-order mark at the start is dropped, so that neither counts toward a
// line's length. Throws Class_file_error for text that looks like UTF-16 without a
// byte-order mark, and for UTF-16 that is not well formed, at the line where it is met.
class Text_source {
public:
    explicit Text_source(const Read_some& read_some) : read_(read_some) {}
    // As Read_some: up to room bytes into buf, 0 only at the end.
    std::size_t read(char* buf, std::size_t room);

private:
    enum class Encoding { unknown, utf8, utf16le, utf16be };
    std::size_t read_utf16(char* buf, std::size_t room);
    bool fill_units();
    const Read_some& read_;
    Encoding encoding_ = Encoding::unknown;
    char head_[4] = {};  // the first bytes, read to tell the encoding
    std::size_t head_size_ = 0;
    std::size_t head_at_ = 0;
    bool head_ended_ = false;  // the input ended within its first bytes: it is not read again
    std::vector<char> in_;     // UTF-16 bytes read and not yet transcoded: [in_at_, in_end_)
    std::size_t in_at_ = 0;
    std::size_t in_end_ = 0;
    bool in_ended_ = false;
    char out_[4] = {};  // the rest of a character that did not fit
    std::size_t out_size_ = 0;
    std::size_t out_at_ = 0;
    std::size_t lines_ = 0;  // LFs handed out, for the line of an error
};

// Reads every line of text, the last one with or without its LF, calling
// student(fields, hw) for each student's line; at_start says whether text starts the
// input. Returns the number of lines. Throws Class_file_error, numbering lines from 1.
template <class Student>
std::size_t parse_class_lines(std::string_view text, bool at_start, Homework& hw, Student student)
{
    const char* first = text.data();
    const char* const last = first + text.size();
    std::size_t line = 0;
    while (first != last) {
        const auto* newline = static_cast<const char*>(
            std::memchr(first, '\n', static_cast<std::size_t>(last - first)));
        const char* const end = newline != nullptr ? newline : last;
        ++line;
        Class_line fields{};
        if (parse_class_line(std::string_view(first, static_cast<std::size_t>(end - first)), line,
                             at_start && line == 1, fields, hw)) {
            student(fields, hw);
        }
        first = newline != nullptr ? newline + 1 : last;
    }
    return line;
}

}  // namespace fails_bench

#endif
