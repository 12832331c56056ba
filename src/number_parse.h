// number_parse: a score read from its text, whole or not at all.
#ifndef FAILS_BENCH_SRC_NUMBER_PARSE_H
#define FAILS_BENCH_SRC_NUMBER_PARSE_H

#include <fast_float/fast_float.h>

#include <cmath>
#include <system_error>

namespace fails_bench {

enum class Number_parse { ok, invalid, out_of_range };

// What an infinite value read from [start, last) means: "inf" and "infinity" spelled out
// are invalid; digits too large for a double are out_of_range, and x is then set to the
// largest double of value's sign.
Number_parse classify_infinite(const char* start, const char* last, double value, double& x);

// Reads the whole of [first, last) as a decimal number, in one pass over the text: an
// optional sign, digits with an optional fraction, and an optional exponent. Anything else
// in the text, including "inf", "nan" and hexadecimal, is invalid; a number too large for a
// double is out_of_range, and x is then set to the largest double of its sign. x is left
// alone when the text is invalid.
inline Number_parse parse_number(const char* first, const char* last, double& x)
{
    // fast_float follows std::from_chars, which takes no leading plus.
    const char* start = first;
    if (start != last && *start == '+') {
        ++start;
        if (start != last && (*start == '+' || *start == '-')) {
            return Number_parse::invalid;
        }
    }
    double value = 0;
    const fast_float::from_chars_result r = fast_float::from_chars(start, last, value);
    if (r.ec != std::errc() || r.ptr != last) {
        return Number_parse::invalid;
    }
    if (std::isfinite(value)) {
        x = value;
        return Number_parse::ok;
    }
    if (std::isnan(value)) {
        return Number_parse::invalid;
    }
    return classify_infinite(start, last, value, x);
}

// Whether [first, last), read as 0, holds a nonzero digit before its exponent: a number
// too small for a double.
bool underflows(const char* first, const char* last);

// parse_number for a score of a class file, which also refuses as out_of_range a nonzero
// number too small for a double: read as 0, it would change the grade without a word.
inline Number_parse parse_score(const char* first, const char* last, double& x)
{
    const Number_parse r = parse_number(first, last, x);
    if (r == Number_parse::ok && x == 0 && underflows(first, last)) {
        return Number_parse::out_of_range;
    }
    return r;
}

}  // namespace fails_bench

#endif
