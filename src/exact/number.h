// number: a score read from its text, whole or not at all.
#ifndef FAILS_BENCH_SRC_EXACT_NUMBER_H
#define FAILS_BENCH_SRC_EXACT_NUMBER_H

#include <fast_float/fast_float.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <system_error>

namespace fails_bench {

enum class Number_parse { ok, invalid, out_of_range };

// What an infinite value read from [start, last) means: "inf" and "infinity" spelled out
// are invalid; digits too large for a double are out_of_range, and x is then set to the
// largest double of value's sign.
Number_parse classify_infinite(const char* start, const char* last, double value, double& x);

// A number read from the start of a text: how it reads, its value when it is ok or
// out_of_range, and where the reading stopped.
struct Number_read {
    Number_parse result;
    double value;
    const char* end;
};

// The powers of ten read_short_decimal divides by.
inline constexpr double kShortPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Reads a number as most scores are typed, [-]digits[.digits] with at most 15 digits and
// nothing after them that could go on with it (a point, an exponent); returns an end of
// first, having read nothing, for any other text. Such a number is m / 10^k with m below
// 2^53 and k at most 15, both exact in a double, so that one division rounds it correctly
// (Clinger's fast path), as fast_float rounds it: fast_float, which weighs every other form
// too, takes several times the instructions of these loops on a five-byte score.
inline Number_read read_short_decimal(const char* first, const char* last)
{
    const bool negative = first != last && *first == '-';
    const char* p = first + (negative ? 1 : 0);
    const auto digit = [](char c) {
        return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'};
    };
    std::uint64_t m = 0;
    const char* const whole = p;
    for (; p != last && digit(*p) < 10; ++p) {
        m = 10 * m + digit(*p);
    }
    auto digits = static_cast<std::size_t>(p - whole);
    std::size_t fraction = 0;
    if (p != last && *p == '.') {
        const char* const after_point = ++p;
        for (; p != last && digit(*p) < 10; ++p) {
            m = 10 * m + digit(*p);
        }
        fraction = static_cast<std::size_t>(p - after_point);
        digits += fraction;
    }
    // No digit at all wraps round to the largest size_t.
    constexpr std::size_t kMostDigits = std::size(kShortPowers) - 1;
    if (digits - 1 >= kMostDigits || (p != last && (*p == '.' || *p == 'e' || *p == 'E'))) {
        return {Number_parse::invalid, 0, first};
    }
    // Below 10^15, m converts as a signed number, in one instruction.
    const double value = static_cast<double>(static_cast<std::int64_t>(m)) / kShortPowers[fraction];
    return {Number_parse::ok, negative ? -value : value, p};
}

// Reads the longest decimal number at the start of [first, last): an optional sign, digits
// with an optional fraction, and an optional exponent, up to the first byte that cannot
// continue it. "inf", "nan" and hexadecimal are invalid; a number too large for a double
// is out_of_range, with the largest double of its sign as its value.
inline Number_read read_number(const char* first, const char* last)
{
    // fast_float follows std::from_chars, which takes no leading plus.
    const char* start = first;
    if (start != last && *start == '+') {
        ++start;
        if (start != last && (*start == '+' || *start == '-')) {
            return {Number_parse::invalid, 0, first};
        }
    }
    if (const Number_read quick = read_short_decimal(start, last); quick.end != start) {
        return quick;
    }
    double value = 0;
    const fast_float::from_chars_result r = fast_float::from_chars(start, last, value);
    if (r.ec != std::errc()) {
        return {Number_parse::invalid, 0, first};
    }
    if (std::isfinite(value)) {
        return {Number_parse::ok, value, r.ptr};
    }
    if (std::isnan(value)) {
        return {Number_parse::invalid, 0, r.ptr};
    }
    double x = 0;
    return {classify_infinite(start, r.ptr, value, x), x, r.ptr};
}

// Reads the whole of [first, last) as read_number reads its start: anything after the
// number makes it invalid. A number too large for a double is out_of_range, and x is then
// set to the largest double of its sign; x is left alone when the text is invalid.
inline Number_parse parse_number(const char* first, const char* last, double& x)
{
    const Number_read r = read_number(first, last);
    if (r.end != last || r.result == Number_parse::invalid) {
        return Number_parse::invalid;
    }
    x = r.value;
    return r.result;
}

// Whether [first, last), read as 0, holds a nonzero digit before its exponent: a number
// too small for a double.
bool underflows(const char* first, const char* last);

// How a score of a class file reads, that read_number read from first as r: as r says, but
// a nonzero number too small for a double is out_of_range, since, read as 0, it would
// change the grade without a word.
inline Number_parse score_result(const char* first, const Number_read& r)
{
    if (r.result == Number_parse::ok && r.value == 0 && underflows(first, r.end)) {
        return Number_parse::out_of_range;
    }
    return r.result;
}

// parse_number for a score of a class file: score_result of the whole text.
inline Number_parse parse_score(const char* first, const char* last, double& x)
{
    const Number_parse result = parse_number(first, last, x);
    if (result != Number_parse::ok) {
        return result;
    }
    return score_result(first, Number_read{result, x, last});
}

}  // namespace fails_bench

#endif
