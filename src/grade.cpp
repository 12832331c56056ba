#include "grade.h"

#include <cmath>
#include <limits>
#include <stdexcept>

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

bool fgrade(const Student_info& s)
{
    if (s.homework.empty()) {
        throw std::domain_error("student has done no homework");
    }
    const double homework = median(s.homework);
    const double g = grade(s.midterm, s.final, homework);

    // Scores such as 86, 86 and 21 weigh exactly 60, but 0.2 and 0.4 have no exact
    // binary form and the sum lands a unit in the last place below it. Every rounding
    // on the way (the scores' own, the weights', the products', the median's and the
    // sums') is bounded by a few units of the terms' magnitude, so a grade that short
    // of 60 is noise, not a fail; a real shortfall, however small the scores' own
    // decimals make it, is far larger than that bound.
    const double magnitude =
        std::fabs(0.2 * s.midterm) + std::fabs(0.4 * s.final) + std::fabs(0.4 * homework);
    if (!std::isfinite(magnitude)) {
        return g < 60;
    }
    const double noise = 8 * std::numeric_limits<double>::epsilon() * magnitude;
    return g < 60 - noise;
}
