// class_lines: the lines of a class file cut and read one at a time, for reading a whole
// class and for grading a part of one.
#ifndef FAILS_BENCH_SRC_CLASS_LINES_H
#define FAILS_BENCH_SRC_CLASS_LINES_H

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fails_bench/class_file_error.h"
#include "fails_bench/printable.h"

namespace fails_bench {

// Whether a line of this many bytes, its line end not counted, is within the limit.
inline bool line_fits(std::size_t bytes)
{
    return bytes <= kMaxLineBytes;
}

// The refusal of a line longer than kMaxLineBytes.
Class_file_error line_too_long(std::size_t line);

// A field as messages quote it: made printable, between single quotes.
std::string quoted(std::string_view field);

// Refuses a name that name_fault finds fault with, at the given line.
[[noreturn]] void refuse_name(std::string_view name, std::size_t line, Name_fault fault);

// The one rule for the bytes of a name, whatever the format it was read from.
inline void check_name(std::string_view name, std::size_t line)
{
    if (const Name_fault fault = name_fault(name); fault != Name_fault::none) {
        refuse_name(name, line, fault);
    }
}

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

// Calls each(line_text, number) for every line of text, the last one with or without its
// LF, given without it, numbered from 1; returns the number of lines. The one loop that
// cuts a class into lines, for reading a whole class and for grading a part of one.
template <class Each>
std::size_t for_each_text_line(std::string_view text, Each each)
{
    const char* first = text.data();
    const char* const last = first + text.size();
    std::size_t line = 0;
    while (first != last) {
        const auto* newline = static_cast<const char*>(
            std::memchr(first, '\n', static_cast<std::size_t>(last - first)));
        const char* const end = newline != nullptr ? newline : last;
        each(std::string_view(first, static_cast<std::size_t>(end - first)), ++line);
        first = newline != nullptr ? newline + 1 : last;
    }
    return line;
}

// Reads every line of text, calling student(fields, hw) for each student's line; at_start
// says whether text starts the input. Returns the number of lines. Throws
// Class_file_error, numbering lines from 1.
template <class Student>
std::size_t parse_class_lines(std::string_view text, bool at_start, Homework& hw, Student student)
{
    return for_each_text_line(text, [&](std::string_view line_text, std::size_t line) {
        Class_line fields{};
        if (parse_class_line(line_text, line, at_start && line == 1, fields, hw)) {
            student(fields, hw);
        }
    });
}

}  // namespace fails_bench

#endif
