#include "fails_bench/grade.h"

#include "fails_bench/median.h"
#include "grade_terms.h"
#include "verdict.h"

namespace fails_bench {

double grade(double midterm, double final, double homework)
{
    return weighted_grade(midterm, final, homework);
}

double grade(double midterm, double final, const std::vector<double>& hw)
{
    // Checked here so that the caller hears about missing homework, not about the median.
    if (hw.empty()) {
        refuse_no_homework();
    }
    return grade(midterm, final, median(hw));
}

double grade(const Student_info& s)
{
    return grade(s.midterm, s.final, s.homework);
}

bool fgrade(const Student_info& s)
{
    // grade_terms reorders the scores it is given, and refuses an empty homework.
    std::vector<double> hw = s.homework;
    return fails(grade_terms(s.midterm, s.final, hw.data(), hw.data() + hw.size()));
}

}  // namespace fails_bench
