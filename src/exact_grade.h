// exact_grade: a grade worked out exactly, in decimal, from each score's shortest decimal
// form: the form a score was typed in whenever it has at most 15 significant digits.
#ifndef GUARD_EXACT_GRADE_H
#define GUARD_EXACT_GRADE_H

#include <string>

#include "grade.h"

// True when the exact grade of t is below 60. Every score of t must be finite.
bool exact_grade_fails(const Grade_terms& t);

// Appends the exact grade of t, rounded half-even to 12 significant digits, in the form
// of printf's %g without trailing zeros. When failing and that would read 60 or more, as
// many more digits as keep it below 60. An exact zero is "0". Scores must be finite.
void append_exact_grade(std::string& out, const Grade_terms& t, bool failing);

#endif
