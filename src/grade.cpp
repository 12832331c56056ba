#include "fails_bench/grade.h"

#include <cmath>
#include <stdexcept>

#include "exact/terms.h"
#include "exact/verdict.h"
#include "fails_bench/median.h"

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
    return fgrade(s.midterm, s.final, hw.data(), hw.data() + hw.size());
}

bool fgrade(double midterm, double final, double* homework_first, double* homework_last)
{
    return fails(grade_terms(midterm, final, homework_first, homework_last));
}

std::string grade_text(const Student_info& s)
{
    std::vector<double> hw = s.homework;
    const Grade_terms t = grade_terms(s.midterm, s.final, hw.data(), hw.data() + hw.size());
    // The report's writer takes only finite scores, which every reader of the library
    // guarantees; a record filled by hand may hold anything.
    if (!std::isfinite(t.midterm) || !std::isfinite(t.final) || !std::isfinite(t.low) ||
        !std::isfinite(t.high)) {
        throw std::domain_error("score is not finite");
    }
    Exact_grade exact;
    std::string text;
    append_grade(text, t, judge(t, exact), exact);
    return text;
}

}  // namespace fails_bench
