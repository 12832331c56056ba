// class_file: reading a class from its text format, one student per line.
//
// Each line holds a name, the midterm, the final and one or more homework scores,
// separated by spaces or tabs. Lines end with LF or CRLF; a UTF-8 byte-order mark at
// the very start is ignored; blank lines and lines whose first non-blank character is
// '#' are skipped. The name is the first field, whatever it looks like, and holds no
// control character. Every other field is a whole, finite decimal number.
#ifndef GUARD_CLASS_FILE_H
#define GUARD_CLASS_FILE_H

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Student_info.h"

// The longest line accepted, not counting its line end.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// A line that breaks the format. what() says what is wrong, quoting the offending field
// made printable; line counts from 1, and field holds that field's raw bytes (empty
// when the fault is not in one field).
struct Class_file_error : std::runtime_error {
    Class_file_error(std::size_t at_line, std::string bad_field, const std::string& what)
        : std::runtime_error(what), line(at_line), field(std::move(bad_field))
    {
    }
    std::size_t line;
    std::string field;
};

// The message of a line longer than kMaxLineBytes.
std::string line_too_long();

// One student's line as read: the name, a view into the line, and the two exam scores;
// the homework scores go to a buffer of the caller's, reused from line to line.
struct Class_line {
    std::string_view name;
    double midterm;
    double final;
};

// Reads one line, given without its LF (a CR before it is taken off here); line is its
// number, for errors, and first says whether it starts the input, where a byte-order mark
// may stand. Returns false for a blank or comment line; otherwise fills out, and scores
// with the homework scores, of which there is at least one. Throws Class_file_error.
bool parse_class_line(std::string_view text, std::size_t line, bool first, Class_line& out,
                      std::vector<double>& scores);

// Reads every line of text, the last one with or without its LF, calling
// student(fields, scores) for each student's line; at_start says whether text starts the
// input. Returns the number of lines. Throws Class_file_error, numbering lines from 1.
template <class Student>
std::size_t parse_class_lines(std::string_view text, bool at_start, std::vector<double>& scores,
                              Student student)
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
                             at_start && line == 1, fields, scores)) {
            student(fields, scores);
        }
        first = newline != nullptr ? newline + 1 : last;
    }
    return line;
}

// Reads a whole class held in memory. Throws Class_file_error.
std::vector<Student_info> parse_class(std::string_view text);
// The same, appending the records to students, whose room is then reused.
void parse_class(std::string_view text, std::vector<Student_info>& students);

#endif
