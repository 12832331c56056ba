#include "grade_terms.h"

#include <algorithm>
#include <stdexcept>

namespace fails_bench {

void refuse_no_homework()
{
    throw std::domain_error(kNoHomework);
}

Grade_terms grade_terms(double midterm, double final, double* first, double* last)
{
    if (first == last) {
        refuse_no_homework();
    }
    const std::ptrdiff_t n = last - first;
    if (n == 1) {
        return Grade_terms{midterm, final, *first, *first};
    }
    double* const mid = first + n / 2;
    // A few scores, as most students have, are put in order outright: fewer steps than
    // nth_element takes to choose its pivots.
    constexpr std::ptrdiff_t kSortedUpTo = 12;
    if (n <= kSortedUpTo) {
        for (double* p = first + 1; p != last; ++p) {
            const double x = *p;
            double* q = p;
            for (; q != first && x < q[-1]; --q) {
                *q = q[-1];
            }
            *q = x;
        }
        return Grade_terms{midterm, final, n % 2 == 0 ? mid[-1] : *mid, *mid};
    }
    std::nth_element(first, mid, last);
    const double high = *mid;
    const double low = n % 2 == 0 ? *std::max_element(first, mid) : high;
    return Grade_terms{midterm, final, low, high};
}

}  // namespace fails_bench
