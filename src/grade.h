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

// The scores a grade is made of: the midterm, the final and the middle homework score, or
// the two middle ones (low <= high) of an even count; low and high are equal otherwise.
struct Grade_terms {
    double midterm;
    double final;
    double low;
    double high;
};

// Finds the middle homework scores of [first, last), reordering it in place; throws
// std::domain_error "student has done no homework" when it is empty.
Grade_terms grade_terms(double midterm, double final, double* first, double* last);

// The grade of t, as grade computes it in double.
double grade(const Grade_terms& t);

// A bound on how far grade(t) can lie from the exact grade: the one worked in decimal
// from each score's shortest decimal form. Infinite when a score is not finite.
double grade_error_bound(const Grade_terms& t);

// True when the exact grade of t is below 60 (a grade of exactly 60 passes). A score that
// is not a number never fails; an infinite one decides as it does in double.
bool fails(const Grade_terms& t);

// fails() of the student's scores; throws std::domain_error when s has no homework.
bool fgrade(const Student_info& s);

#endif
