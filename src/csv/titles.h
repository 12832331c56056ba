// titles: what a column's header says it is, read as a teacher means it: its title's
// words, once the decorations that learning platforms add around a title are dropped.
#ifndef FAILS_BENCH_SRC_CSV_TITLES_H
#define FAILS_BENCH_SRC_CSV_TITLES_H

#include <string>
#include <string_view>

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

// True when a computed column's title speaks of homework or an exam: leaving it out is
// said.
bool mentions_a_score(std::string_view header);

// Whether an option's value names header: the header as written or with its decorations
// dropped, case ignored, or a shell pattern over either.
bool option_names(const std::string& pattern, const std::string& header);

// Whether two headers are the same once case, blanks, '_' and '-' are set aside.
bool same_header(std::string_view a, std::string_view b);

}  // namespace fails_bench

#endif
