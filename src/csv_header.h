// csv_header: the columns of a CSV class chosen from its header as a teacher means them.
// Titles are matched by their words once the decorations that learning platforms add are
// dropped; a computed column (a total, an average, a current score) is never a score; a
// header that could be read two ways is refused, naming the columns; and wherever a
// header did not name its role exactly, a note says which column took which role.
#ifndef FAILS_BENCH_SRC_CSV_HEADER_H
#define FAILS_BENCH_SRC_CSV_HEADER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "class_csv.h"
#include "fails_bench/grading_options.h"

namespace fails_bench {

// What a header's title says it is.
enum class Title_kind : unsigned char {
    other,    // an ID, an e-mail, a quiz: no column the grade needs
    name,     // the student's whole name
    student,  // 'Student': the name, unless a 'Name' column is there too
    first_name,
    last_name,
    midterm,
    final,
    homework,       // homework or an assignment, with its number
    homework_bare,  // 'Homework' alone: the homework, when it is the only such column
    homework_like,  // says homework but names no one piece of it: never guessed
    computed,       // a total, an average, a percentage, a current or final score
    availability,   // whether the student is still enrolled ('Availability': Yes or No)
    username,       // a login, where a platform marks its preview user
};

struct Title {
    Title_kind kind = Title_kind::other;
    bool exact = false;  // the header is the role's own name ('Midterm', 'HW 2'), undecorated
};

// Reads what a header says, its decorations dropped: an id in parentheses, an activity
// type before ': ', a display type in parentheses, a '[Total Pts: ...] |id' suffix.
Title read_title(std::string_view header);

// Where the class's CSV starts, and how it is laid out: what choose_layout finds.
struct Csv_start {
    Csv_layout layout;
    std::size_t first_row = 2;  // the first line that may hold a student
    // What was taken on a guess or left out, for the teacher: each with its line, or 0.
    std::vector<std::pair<std::size_t, std::string>> notes;
};

// Finds the header among the first lines of text, the input's first whole lines: after
// blank lines, an Excel 'sep=' line (which sets the separator) or a title row; reads it
// with options, then a platform's points rows under it, and the decimal mark from the
// score cells of text where options do not give it. Returns false when no line is a
// header and options.input is detect: the class is then in the plain format. Throws
// Class_file_error, at its line, for a header or a points row it cannot take.
bool choose_layout(std::string_view text, const Grading_options& options, Csv_start& out);

}  // namespace fails_bench

#endif
