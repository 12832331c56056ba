#include "grade_terms.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace fails_bench {

void refuse_no_homework()
{
    throw std::domain_error(kNoHomework);
}

namespace {

// The one way the middle scores are found, whatever a score is kept with: value gives a
// score's value.
template <class Score, class Value>
Grade_terms middle_terms(double midterm, double final, Score* first, Score* last, Value value)
{
    if (first == last) {
        refuse_no_homework();
    }
    const std::ptrdiff_t n = last - first;
    if (n == 1) {
        return Grade_terms{midterm, final, value(*first), value(*first)};
    }
    Score* const mid = first + n / 2;
    // A few scores, as most students have, are put in order outright: fewer steps than
    // nth_element takes to choose its pivots.
    constexpr std::ptrdiff_t kSortedUpTo = 12;
    if (n <= kSortedUpTo) {
        for (Score* p = first + 1; p != last; ++p) {
            const Score x = *p;
            Score* q = p;
            for (; q != first && value(x) < value(q[-1]); --q) {
                *q = q[-1];
            }
            *q = x;
        }
        return Grade_terms{midterm, final, value(n % 2 == 0 ? mid[-1] : *mid), value(*mid)};
    }
    const auto less = [&value](const Score& x, const Score& y) { return value(x) < value(y); };
    std::nth_element(first, mid, last, less);
    const double high = value(*mid);
    const double low = n % 2 == 0 ? value(*std::max_element(first, mid, less)) : high;
    return Grade_terms{midterm, final, low, high};
}

}  // namespace

Grade_terms grade_terms(double midterm, double final, double* first, double* last)
{
    return middle_terms(midterm, final, first, last, [](double x) { return x; });
}

Grade_terms grade_terms(double midterm, double final, Typed_score* first, Typed_score* last)
{
    return middle_terms(midterm, final, first, last, [](const Typed_score& s) { return s.value; });
}

}  // namespace fails_bench
