// grade: a student's final grade, and whether it fails.
#ifndef GUARD_GRADE_H
#define GUARD_GRADE_H

#include <vector>

#include "Student_info.h"

// 20% midterm, 40% final, 40% homework.
double grade(double midterm, double final, double homework);
// Grades on the median of hw; throws std::domain_error when hw is empty.
double grade(double midterm, double final, const std::vector<double>& hw);
double grade(const Student_info& s);

// True when the student's grade is below 60 by more than the rounding of its
// arithmetic: a grade whose exact value is 60 passes.
bool fgrade(const Student_info& s);

#endif
