// number_text: scores read from text and grades written as text.
#ifndef GUARD_NUMBER_TEXT_H
#define GUARD_NUMBER_TEXT_H

#include <cstddef>

enum class Number_parse { ok, invalid, out_of_range };

// Reads the whole of [first, last) as a decimal number: an optional sign, digits with an
// optional fraction, and an optional exponent. Anything else in the text, including
// "inf", "nan" and hexadecimal, is invalid; a number too large for a double is
// out_of_range, and x is then set to the largest double of its sign. x is left alone
// when the text is invalid.
Number_parse parse_number(const char* first, const char* last, double& x);

// Room enough for any text format_grade writes.
constexpr std::size_t kGradeTextSize = 32;

// Writes g as short decimal text (no more than 12 significant digits, so that a grade
// computed from scores with a few decimals reads as its exact decimal value), and
// returns the end of it. A failing grade is never written as text that reads as 60 or
// more: it is then written in full. buf must hold kGradeTextSize characters.
char* format_grade(char* buf, double g, bool failing);

#endif
