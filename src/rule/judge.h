// judge: a student graded by a course's rule. Every share, summary and the weighted grade
// are worked in double beside a proven bound on their distance from the exact values;
// where that bound cannot decide a verdict, a letter, a rounding or the printed digits,
// the student is graded again exactly, in big rationals, from the scores as typed.
#ifndef FAILS_BENCH_SRC_RULE_JUDGE_H
#define FAILS_BENCH_SRC_RULE_JUDGE_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fails_bench/rule.h"

namespace fails_bench {

// One score of a student's, as a reader found it.
struct Rule_cell {
    double value;                   // the score
    std::string_view text;          // as typed, in C form (parse_score's syntax)
    double maximum;                 // its maximum, > 0
    std::string_view maximum_text;  // as typed, C form
};

// A student's cells by component, in the rule's order; reused from student to student.
struct Rule_cells {
    std::vector<std::vector<Rule_cell>> components;
};

// A decimal taken apart: (negative ? -1 : 1) × 0.d1d2d3... × 10^(lead + 1), digits having
// neither a leading nor a trailing zero; empty digits for zero.
struct Rule_decimal {
    bool negative = false;
    std::string digits;
    std::int64_t lead = 0;  // the decimal exponent of the first digit
};

// Finite, and normal or zero: a double that lies within 2^-53 of its own size from the decimal
// it was read from.
inline bool normal_or_zero(double x)
{
    const double size = x < 0 ? -x : x;
    return x == 0 || (size >= std::numeric_limits<double>::min() &&
                      size <= std::numeric_limits<double>::max());
}

// One number of the rule, as its double and as the decimal it was typed as.
struct Rule_number {
    double value = 0;
    Rule_decimal exact;
};

struct Compiled_component {
    double fraction = 0;  // the weight over 100, in double
    Summary summary = Summary::mean;
    std::size_t drop = 0;
    std::size_t best = 0;
    std::size_t needed = 1;  // scores, for drop and best
    bool has_at_least = false;
    Rule_number at_least;
};

// The pass mark, the cut-offs and the step, where all are short enough, as whole multiples
// of one power of ten: a rounded grade, a whole multiple of the step, is then placed
// against them and printed in 64-bit integers.
struct Scaled_marks {
    bool usable = false;
    std::int64_t exponent = 0;  // of the unit they count
    std::int64_t step = 0;
    std::int64_t pass = 0;
    std::vector<std::int64_t> cut_offs;
};

// The rule's numbers as big integers, for the exact path (judge.cpp).
struct Exact_rule;
struct Exact_rule_free {
    void operator()(const Exact_rule* exact) const;
};

struct Compiled_rule {
    Rule rule;
    std::vector<Compiled_component> components;
    Rule_number pass;
    std::vector<Rule_number> cut_offs;  // of rule.letters, in its order
    Rule_number step;                   // when rule.round is not none
    Scaled_marks scaled;
    double fractions = 0;  // the sum of the components' fractions
    // Some number of the rule is too small or too large for the double path's bound to
    // hold: every student is graded exactly.
    bool exact_only = false;
    std::shared_ptr<const Exact_rule> exact;
};

// Throws Class_file_error (line = the component's line, 0 for the pass mark, letters and
// rounding) for a number it cannot take, and for cut-offs that do not fall.
Compiled_rule compile_rule(const Rule& rule);

// The scratch of the exact path (judge.cpp).
struct Exact_scratch;
struct Exact_scratch_free {
    void operator()(Exact_scratch* scratch) const;
};

// A share in double beside the cell it was worked from.
struct Rule_share {
    double share;
    const Rule_cell* cell;
};

// Buffers one thread reuses from student to student, so that grading in double allocates
// nothing once they have grown.
struct Rule_scratch {
    std::vector<Rule_share> shares;
    std::unique_ptr<Exact_scratch, Exact_scratch_free> exact;  // made when first needed
};

struct Rule_judgement {
    bool graded =
        false;  // false: a component had too few scores (none, or fewer than drop/best need)
    bool passes = false;
    std::size_t letter = 0;    // index into rule.letters when it has letters
    std::size_t short_of = 0;  // when !graded: the component that lacks scores
};

// Judges the student and, when graded, appends the grade as the report prints it to grade.
// May reorder the cells of each component.
Rule_judgement judge_by_rule(const Compiled_rule& rule, Rule_cells& cells, Rule_scratch& scratch,
                             std::string& grade);

// Why a student judged so cannot be graded, in words naming the component and what it lacks
// ("has 1 quiz score; the rule drops 1 and needs 1 more"; "has no quiz score").
std::string why_ungraded(const Compiled_rule& rule, const Rule_judgement& j,
                         const Rule_cells& cells);

}  // namespace fails_bench

#endif
