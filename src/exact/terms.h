// terms: the scores a grade is made of, graded in double, with a bound on how far
// that double lies from the exact grade.
#ifndef FAILS_BENCH_SRC_EXACT_TERMS_H
#define FAILS_BENCH_SRC_EXACT_TERMS_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "exact/typed_score.h"

namespace fails_bench {

// The message of a student graded without homework.
constexpr const char* kNoHomework = "student has done no homework";

// Throws std::domain_error kNoHomework.
[[noreturn]] void refuse_no_homework();

// 20% midterm, 40% final, 40% homework, the terms added left to right.
inline double weighted_grade(double midterm, double final, double homework)
{
    return 0.2 * midterm + 0.4 * final + 0.4 * homework;
}

// The mean of the two middle scores x and y of an even count: their sum halved, or, where
// that sum overflows, the halves summed.
inline double middle_mean(double x, double y)
{
    const double sum = x + y;
    // Two scores near the largest double overflow their sum but not their mean, whose
    // halves are then exact: summing them rounds once, to the correctly rounded mean.
    if (std::isinf(sum) && std::isfinite(x) && std::isfinite(y)) {
        return x / 2 + y / 2;
    }
    return sum / 2;
}

// The scores a grade is made of: the midterm, the final and the middle homework score, or
// the two middle ones (low <= high) of an even count; low and high are equal otherwise.
struct Grade_terms {
    double midterm;
    double final;
    double low;
    double high;
};

// The one way the middle scores are found, whatever a score is kept with: value gives a
// score's value.
template <class Score, class Value>
inline Grade_terms middle_terms(double midterm, double final, Score* first, Score* last,
                                Value value)
{
    if (first == last) {
        refuse_no_homework();
    }
    const std::ptrdiff_t n = last - first;
    if (n == 1) {
        return Grade_terms{midterm, final, value(*first), value(*first)};
    }
    Score* const mid = first + n / 2;
    // Of a few scores, as most students have, the smallest up to the middle are put in
    // order outright, by insertion: fewer steps than nth_element takes to choose its
    // pivots. A score past them that is smaller than the largest of them takes its place
    // there, and the largest moves out to the score's.
    constexpr std::ptrdiff_t kSortedUpTo = 12;
    if (n <= kSortedUpTo) {
        Score* const kept = mid + 1;
        const auto insert = [first, &value](Score* at, const Score& x) {
            Score* q = at;
            for (; q != first && value(x) < value(q[-1]); --q) {
                *q = q[-1];
            }
            *q = x;
        };
        for (Score* p = first + 1; p != kept; ++p) {
            insert(p, Score(*p));
        }
        for (Score* p = kept; p != last; ++p) {
            if (value(*p) < value(*mid)) {
                const Score x = *p;
                *p = *mid;
                insert(mid, x);
            }
        }
        return Grade_terms{midterm, final, value(n % 2 == 0 ? mid[-1] : *mid), value(*mid)};
    }
    const auto less = [&value](const Score& x, const Score& y) { return value(x) < value(y); };
    std::nth_element(first, mid, last, less);
    const double high = value(*mid);
    const double low = n % 2 == 0 ? value(*std::max_element(first, mid, less)) : high;
    return Grade_terms{midterm, final, low, high};
}

// Finds the middle homework scores of [first, last), reordering it in place; throws
// std::domain_error kNoHomework when it is empty.
inline Grade_terms grade_terms(double midterm, double final, double* first, double* last)
{
    return middle_terms(midterm, final, first, last, [](double x) { return x; });
}

// The same of scores each beside its text, which moves with it: the middle ones are then
// known with their texts, which exact arithmetic needs, without reading any text again.
inline Grade_terms grade_terms(double midterm, double final, Typed_score* first, Typed_score* last)
{
    return middle_terms(midterm, final, first, last, [](const Typed_score& s) { return s.value; });
}

// The grade of t in double, as grade() of the record computes it.
inline double grade(const Grade_terms& t)
{
    return weighted_grade(t.midterm, t.final,
                          t.low == t.high ? t.high : middle_mean(t.low, t.high));
}

// A bound on how far grade(t) can lie from the exact grade: the one worked in decimal
// from each score's shortest decimal form. Infinite when a score is not finite.
inline double grade_error_bound(const Grade_terms& t)
{
    // Let u = 2^-53. Each score x lies within u|x| of its shortest decimal form, and each
    // weight within u of 0.2 or 0.4; each product, the middle mean and each of the two sums
    // round once more, by at most u of their size. Followed term by term, the midterm and
    // the final carry at most 5u of |weight x score|, and the homework at most 5u of
    // 0.4 (|low| + |high|) / 2: so the double grade lies within 5u T of the exact one, T
    // being the sum of those magnitudes, plus what underflow loses (2^-1075 a step). 8u T
    // covers the rounding of T itself and of the comparison with 60 - bound.
    const double magnitude = 0.2 * std::fabs(t.midterm) + 0.4 * std::fabs(t.final) +
                             0.2 * (std::fabs(t.low) + std::fabs(t.high));
    if (!std::isfinite(magnitude)) {
        return std::numeric_limits<double>::infinity();
    }
    constexpr double u = std::numeric_limits<double>::epsilon() / 2;
    constexpr double underflow = 1e-300;
    return 8 * u * magnitude + underflow;
}

}  // namespace fails_bench

#endif
