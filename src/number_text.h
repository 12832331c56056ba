// number_text: scores read from text and grades written as text.
#ifndef GUARD_NUMBER_TEXT_H
#define GUARD_NUMBER_TEXT_H

#include <string>

#include "grade.h"

enum class Number_parse { ok, invalid, out_of_range };

// Reads the whole of [first, last) as a decimal number: an optional sign, digits with an
// optional fraction, and an optional exponent. Anything else in the text, including
// "inf", "nan" and hexadecimal, is invalid; a number too large for a double is
// out_of_range, and x is then set to the largest double of its sign. x is left alone
// when the text is invalid.
Number_parse parse_number(const char* first, const char* last, double& x);

// Appends the grade of t as its exact decimal value rounded half-even to 12 significant
// digits (so that a grade computed from scores with a few decimals reads as that
// decimal); a failing grade that would then read 60 or more gets as many more digits as
// keep it below 60. An exact zero is "0". The scores of t must be finite.
void append_grade(std::string& out, const Grade_terms& t, bool failing);

#endif
