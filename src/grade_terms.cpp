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
    if (last - first == 1) {
        return Grade_terms{midterm, final, *first, *first};
    }
    double* const mid = first + (last - first) / 2;
    std::nth_element(first, mid, last);
    const double high = *mid;
    const double low = (last - first) % 2 == 0 ? *std::max_element(first, mid) : high;
    return Grade_terms{midterm, final, low, high};
}

}  // namespace fails_bench
