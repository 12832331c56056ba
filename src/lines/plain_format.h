// plain_format: the lines of a class file cut and read one at a time, for reading a whole
// class and for grading a part of one.
#ifndef FAILS_BENCH_SRC_LINES_PLAIN_FORMAT_H
#define FAILS_BENCH_SRC_LINES_PLAIN_FORMAT_H

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "exact/typed_score.h"
#include "text/line_frame.h"

namespace fails_bench {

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

// A student's homework as read: each score beside the text it was typed as, in the order
// of the line, so that the middle ones keep their texts however they are put in order:
// exact arithmetic works from what was typed, and reads no text again.
struct Homework {
    std::vector<Typed_score> scores;
};

// Reads one line, given without its LF (a CR before it is taken off here); line is its
// number, for errors, and first says whether it starts the input, where a byte-order mark
// may stand. Returns false for a blank or comment line; otherwise fills out, and hw with
// the homework scores, of which there is at least one. Throws Class_file_error.
bool parse_class_line(std::string_view text, std::size_t line, bool first, Class_line& out,
                      Homework& hw);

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
