// titles: what a column's header says it is, read as a teacher means it: its title's
// words, once the decorations that learning platforms add around a title are dropped.
#ifndef FAILS_BENCH_SRC_CSV_TITLES_H
#define FAILS_BENCH_SRC_CSV_TITLES_H

#include <string>
#include <string_view>
#include <vector>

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
    maximum,        // holds another column's maximum, row by row ('HW 1 - Max Points')
    companion,      // beside a score and never one: a submission time, a lateness, a
                    // comment, a line's end marker
};

struct Title {
    Title_kind kind = Title_kind::other;
    bool exact = false;  // the header is the role's own name ('Midterm', 'HW 2'), undecorated
    // The maximum the header states for its column, as written ('10' of '[Total Pts: 10
    // Score]', '<Numeric MaxPoints:10>', Sakai's '[10]'); empty where it states none.
    std::string maximum;
    // For a maximum column, the header of the column whose maximum it holds.
    std::string of;
    // The title's words, lower case, its decorations dropped; none for a column beside a score.
    std::vector<std::string> words;
};

// Reads what a header says, its decorations dropped: an id in parentheses, an activity
// type before ': ', a display type in parentheses, a '[Total Pts: ...] |id' suffix, a
// '<Numeric MaxPoints:N ...>' suffix with a ' Points Grade' before it, a '[N]' suffix.
Title read_title(std::string_view header);

// Whether a column titled t belongs to a rule's component named name: its words are the
// name's, alone or with a number after them ('Quiz 2', 'quiz-3' for 'quiz'). A computed
// column, a name, or a column beside a score never does.
bool belongs_to(const Title& t, std::string_view name);

// Whether a maximum's decimal text is 100 exactly ('100', '100.0', '100,00'), read from its
// digits, never through a double: '100.0000000000000001' is not 100. A comma with three
// digits after it ('100,000') could group thousands, and is not 100.
bool is_hundred(std::string_view text);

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
