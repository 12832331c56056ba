// grade: a student's final grade, and whether it fails.
#ifndef FAILS_BENCH_GRADE_H
#define FAILS_BENCH_GRADE_H

#include <vector>

#include "fails_bench/Student_info.h"

namespace fails_bench {

// 20% midterm, 40% final, 40% homework, in double.
double grade(double midterm, double final, double homework);
// Grades on the median of hw; throws std::domain_error "student has done no homework"
// when hw is empty.
double grade(double midterm, double final, const std::vector<double>& hw);
// grade() of the record's own scores.
double grade(const Student_info& s);

// True when the student's exact grade is below 60: the grade worked in decimal from each
// score's shortest decimal form, so that 86, 86 and 21 grade exactly 60 and pass. A score
// that is not a number never fails. Throws std::domain_error "student has done no
// homework" when s has none.
bool fgrade(const Student_info& s);

}  // namespace fails_bench

#endif
