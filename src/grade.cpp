#include "grade.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "exact_grade.h"
#include "median.h"

double grade(double midterm, double final, double homework)
{
    return 0.2 * midterm + 0.4 * final + 0.4 * homework;
}

double grade(double midterm, double final, const std::vector<double>& hw)
{
    // Checked here so that the caller hears about missing homework, not about the median.
    if (hw.empty()) {
        throw std::domain_error("student has done no homework");
    }
    return grade(midterm, final, median(hw));
}

double grade(const Student_info& s)
{
    return grade(s.midterm, s.final, s.homework);
}

Grade_terms grade_terms(double midterm, double final, double* first, double* last)
{
    if (first == last) {
        throw std::domain_error("student has done no homework");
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

double grade(const Grade_terms& t)
{
    return grade(t.midterm, t.final, t.low == t.high ? t.high : middle_mean(t.low, t.high));
}

double grade_error_bound(const Grade_terms& t)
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

bool fails(const Grade_terms& t)
{
    // Scores such as 86, 86 and 21 weigh exactly 60, but 0.2 and 0.4 have no exact binary
    // form and the double sum lands a unit in the last place below it. Far enough from 60
    // the double decides; within the bound of its error, exact arithmetic does.
    const double g = grade(t);
    const double bound = grade_error_bound(t);
    if (g < 60 - bound) {
        return true;
    }
    if (g > 60 + bound) {
        return false;
    }
    if (!std::isfinite(t.midterm) || !std::isfinite(t.final) || !std::isfinite(t.low) ||
        !std::isfinite(t.high)) {
        return g < 60;
    }
    return exact_grade_fails(t);
}

bool fgrade(const Student_info& s)
{
    if (s.homework.empty()) {
        throw std::domain_error("student has done no homework");
    }
    std::vector<double> hw = s.homework;
    return fails(grade_terms(s.midterm, s.final, hw.data(), hw.data() + hw.size()));
}
