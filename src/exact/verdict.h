// verdict: whether a student's exact grade fails, and the grade as the report prints it,
// each worked out once.
#ifndef FAILS_BENCH_SRC_EXACT_VERDICT_H
#define FAILS_BENCH_SRC_EXACT_VERDICT_H

#include <cstddef>
#include <string>

#include "exact/exact_grade.h"
#include "exact/terms.h"

namespace fails_bench {

// What deciding a student found: the verdict, and what printing the grade needs.
struct Verdict {
    bool fails;
    double grade;  // in double
    double bound;  // of its distance from the exact grade
    bool exact;    // the exact grade was worked out, into the Exact_grade given
};

// Sets v.fails and returns true where v's double grade lies farther from 60 than its bound.
inline bool decided_in_double(Verdict& v)
{
    if (v.grade < 60 - v.bound) {
        v.fails = true;
        return true;
    }
    return v.grade > 60 + v.bound;
}

// The verdict of t, whose double grade and bound v holds, where the bound cannot decide.
Verdict judge_near_sixty(const Grade_terms& t, Verdict v, Exact_grade& exact,
                         const Typed_scores* typed);

// True when the exact grade of t is below 60 (a grade of exactly 60 passes). A score that
// is not a number never fails; an infinite one decides as it does in double. Double
// arithmetic decides whenever its proven bound allows; otherwise the exact grade is worked
// out into exact: from the scores as typed when typed is given, from each double's shortest
// decimal form otherwise.
// (Inline: every student of a class passes through it.)
inline Verdict judge(const Grade_terms& t, Exact_grade& exact, const Typed_scores* typed = nullptr)
{
    // Scores such as 86, 86 and 21 weigh exactly 60, but 0.2 and 0.4 have no exact binary
    // form and the double sum lands a unit in the last place below it. Far enough from 60
    // the double decides; within the bound of its error, exact arithmetic does.
    Verdict v{false, grade(t), grade_error_bound(t), false};
    if (decided_in_double(v)) {
        return v;
    }
    return judge_near_sixty(t, v, exact, typed);
}

// judge(t).fails, for a caller that keeps no scratch.
inline bool fails(const Grade_terms& t)
{
    Verdict v{false, grade(t), grade_error_bound(t), false};
    if (decided_in_double(v)) {
        return v.fails;
    }
    // The scratch of exact arithmetic is made only here: fgrade runs this for every record.
    Exact_grade exact;
    return judge_near_sixty(t, v, exact, nullptr).fails;
}

// The significant digits of a printed grade.
constexpr std::size_t kTwelveDigits = 12;

// Sets digits to the twelve significant digits, rounded half-even, of every number within
// bound of g, and first to the decimal exponent of the first, when they are provably the
// same for all of them; returns false, having set nothing, when it cannot tell (g within
// bound of a point where the twelve-digit rounding changes, or of zero, or so near a power
// of ten, or so far out of the ordinary range, that double scaling cannot say).
bool twelve_digits_near(double g, double bound, char (&digits)[kTwelveDigits], std::int64_t& first);

// Appends the grade of t, judged as v, as its exact decimal value rounded half-even to 12
// significant digits (so that a grade computed from scores with a few decimals reads as
// that decimal); a failing grade that would then read 60 or more gets as many more digits
// as keep it below 60. An exact zero is "0". The scores of t must be finite. Reuses the
// exact grade that judge left in exact, and works it out there otherwise.
void append_grade(std::string& out, const Grade_terms& t, const Verdict& v, Exact_grade& exact,
                  const Typed_scores* typed = nullptr);

}  // namespace fails_bench

#endif
