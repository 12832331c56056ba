// rule: a course's own grading rule, read from the few lines a teacher writes, and a
// student graded by it exactly, from the scores as typed.
//
//   const fails_bench::Rule rule = fails_bench::parse_rule(
//       "quiz = 30% mean drop 1 out of 10\n"
//       "final = 70%\n"
//       "pass = 50\n");
//   const fails_bench::Rule_grade g =
//       fails_bench::grade_by_rule(rule, {{{"7", ""}, {"9", ""}, {"4", ""}}, {{"52", ""}}});
//   // g.grade == "60.4", g.passes: 30% of 80 (7 and 9 out of 10, 4 dropped) and 70% of 52
//
// grade_class_input (class_grading.h) grades a whole class by a rule given in its options.
#ifndef FAILS_BENCH_RULE_H
#define FAILS_BENCH_RULE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fails_bench/class_file_error.h"
#include "fails_bench/cxx_stdlib.h"
#include "fails_bench/grading_options.h"

namespace fails_bench {

// How a component's scores make one.
enum class Summary : unsigned char {
    mean,
    median,  // the middle score, or the mean of the middle two
    points,  // the sum of the scores over the sum of their maxima
    lowest,
    highest,
};

// One line of a rule: NAME = W% [SUMMARY] [drop N] [best N] [out of M] [at least X] [extra].
// Every number is kept as typed: the grading works exactly from the text.
struct Rule_component {
    std::string name;    // the word that picks its columns, as written
    std::string weight;  // the percentage as typed, without its '%' ("20", "12.5")
    Summary summary = Summary::mean;
    // A summary, drop or best was written: the component is a series of scores, and an
    // empty cell in it is what the course's empty setting says.
    bool series = false;
    std::size_t drop = 0;  // the lowest scores left out, before the summary
    std::size_t best = 0;  // the highest scores kept, before the summary; 0 keeps them all
    std::string out_of;    // each of its columns' maximum; empty: what the gradebook says
    std::string at_least;  // a student whose component is below it fails; empty: none
    bool extra = false;    // weighs on top of the others, which make 100%
    std::size_t line = 0;  // of the rule's text
};

// A letter and the grade from which it is given, as typed.
struct Letter_grade {
    std::string letter;
    std::string cut_off;
};

// How a rule rounds the final grade to a multiple of its step.
enum class Round_mode : unsigned char {
    none,
    half_up,    // to the nearer multiple, a half away from zero
    half_even,  // to the nearer multiple, a half to the even one
    up,         // to the multiple at or above
    down,       // to the multiple at or below
};

struct Rule {
    std::vector<Rule_component> components;  // in the order written
    std::string pass = "60";  // the grade at or above which a student passes, as typed
    std::string pass_letter;  // the letter pass was given as, whose cut-off pass then holds
    std::vector<Letter_grade> letters;  // highest cut-off first; empty: no letters
    Round_mode round = Round_mode::none;
    std::string round_step;  // as typed, when round is not none
    bool empty_given = false;
    Missing_marks empty = Missing_marks::error;  // what an empty cell is, when empty_given
};

// The rule grade_class grades by without one: 20% midterm, 40% final, 40% of the median
// homework, pass at 60.
Rule default_rule();

// Reads a rule: one setting a line, '#' starting a comment, blank lines ignored, names and
// keywords in any case. Throws Class_input_errors listing every line that cannot be read,
// each with its line number and what is wrong, and a Class_file_error at line 0 for a rule
// that is wrong as a whole (no component, weights that do not make 100%).
Rule parse_rule(std::string_view text);

// The rule written out as parse_rule reads it, one setting a line, for a teacher to check.
std::string rule_text(const Rule& rule);

// One score as a rule takes it: the text it was typed as, and its column's maximum as typed,
// empty for the component's out_of, or else 100.
struct Rule_score {
    std::string score;
    std::string maximum;
};

// A student graded by a rule.
struct Rule_grade {
    bool graded = false;  // false: the student cannot be graded, as why says
    std::string grade;    // as a report prints it
    std::string letter;   // empty when the rule gives no letters
    bool passes = false;
    std::string why;
};

// Grades one student by rule: scores holds each component's scores, in the order of the
// rule's components, the missing ones already left out or counted as the caller decides.
// Throws std::invalid_argument when scores does not hold one list a component, or when a
// score or maximum is not a number.
Rule_grade grade_by_rule(const Rule& rule, const std::vector<std::vector<Rule_score>>& scores);

}  // namespace fails_bench

#endif
