// decimal: a number's text taken apart into its significant digits and the power of ten of
// the first, and such decimals compared and written, digit by digit, never through a double.
#ifndef FAILS_BENCH_SRC_RULE_DECIMAL_H
#define FAILS_BENCH_SRC_RULE_DECIMAL_H

#include <cstdint>
#include <string>
#include <string_view>

#include "rule/judge.h"

namespace fails_bench {

// Reads text in parse_score's syntax (an optional sign, digits with an optional point, an
// optional exponent) into d; false when it is not in that syntax. An exponent saturates far
// beyond any double's, which parse_score has already ruled out for a score.
bool read_decimal(std::string_view text, Rule_decimal& d);

// -1, 0 or 1 as the magnitude of a is below, equal to or above that of b. Each is a string of
// digits whose first is not zero (or empty, for zero), trailing zeros allowed, and the
// decimal exponent of its first digit.
int compare_magnitudes(std::string_view a, std::int64_t a_lead, std::string_view b,
                       std::int64_t b_lead);

// -1, 0 or 1 as the signed decimal (negative, digits, lead) is below, equal to or above d.
int compare_decimal(bool negative, std::string_view digits, std::int64_t lead,
                    const Rule_decimal& d);

// Appends digits × 10^exponent (digits: no leading zero, trailing zeros allowed; "0" or empty
// for zero) in fixed notation without trailing zeros, "-" before it when negative and not
// zero: the form of a rounded grade ("80", "79.5", "0.001").
void append_fixed(std::string& out, bool negative, std::string_view digits, std::int64_t exponent);

}  // namespace fails_bench

#endif
