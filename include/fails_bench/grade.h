// grade: a student's final grade, whether it fails, and the grade as a report prints it.
//
// The grade is 20% of the midterm, 40% of the final and 40% of the median homework score.
// grade() works it in double; fgrade() decides a fail exactly, as grade_class does, so
// that a grade of exactly 60 passes however the doubles round:
//
//   fails_bench::Student_info s{"Ann", 86, 86, {21}};
//   fails_bench::grade(s);       // just below 60 in double
//   fails_bench::fgrade(s);      // false: the exact grade is 60
//   fails_bench::grade_text(s);  // "60"
//
// Scores kept in a record of one's own are judged the same way through the overload that
// takes them:
//
//   double hw[] = {70, 100, 85};
//   fails_bench::fgrade(90, 80, hw, hw + 3);  // false: 0.2 * 90 + 0.4 * 80 + 0.4 * 85 = 84
#ifndef FAILS_BENCH_GRADE_H
#define FAILS_BENCH_GRADE_H

#include <string>
#include <vector>

#include "fails_bench/Student_info.h"
#include "fails_bench/cxx_stdlib.h"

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

// The same verdict on scores held anywhere: the homework scores are [homework_first,
// homework_last), which this reorders to find their middle. Any homework with the same
// middle score, or the same middle pair, gives the same verdict. Throws std::domain_error
// "student has done no homework" when the range is empty.
bool fgrade(double midterm, double final, double* homework_first, double* homework_last);

// The record's grade as grade_class_input (class_grading.h) writes it in a report: the
// exact grade of fgrade, rounded half-even to 12 significant digits, written as printf's
// %g writes it without trailing zeros ("83", "59.5", "1e-05"); a failing grade that would
// then read 60 gets as many more digits as keep it below 60 ("59.99999999999996").
// Throws std::domain_error "student has done no homework" when s has none, and
// std::domain_error "score is not finite" when a score the grade rests on (the midterm,
// the final, the middle homework) is infinite or not a number.
std::string grade_text(const Student_info& s);

}  // namespace fails_bench

#endif
