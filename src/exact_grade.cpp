#include "exact_grade.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <string_view>

namespace fails_bench {

namespace {

// A finite double's shortest decimal form, as digits times ten to the power exponent.
void set_shortest_decimal(mpz_t digits, long& exponent, double x)
{
    std::array<char, 32> text{};
    const std::to_chars_result r =
        std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::scientific);
    // d[.ddd]e±XX: gather the digits, and count those after the point.
    std::string mantissa;
    long fraction = 0;
    bool after_point = false;
    const char* p = text.data();
    const bool negative = *p == '-';
    if (negative) {
        ++p;
    }
    for (; p != r.ptr && *p != 'e'; ++p) {
        if (*p == '.') {
            after_point = true;
        } else {
            mantissa += *p;
            fraction += after_point ? 1 : 0;
        }
    }
    long power = 0;
    if (p != r.ptr) {
        ++p;
        if (*p == '+') {
            ++p;
        }
        std::from_chars(p, r.ptr, power);
    }
    mpz_set_str(digits, mantissa.c_str(), 10);
    if (negative) {
        mpz_neg(digits, digits);
    }
    exponent = power - fraction;
}

// The exact grade of t as value times ten to the power exponent.
void exact_grade(mpz_t value, long& exponent, const Grade_terms& t)
{
    // 20 times the grade is 4 midterm + 8 final + 8 median, the median being the middle
    // score or the mean of the middle pair.
    const bool pair = t.low != t.high;
    const std::array<double, 4> scores{t.midterm, t.final, t.high, t.low};
    const std::array<long, 4> weights{4, 8, pair ? 4 : 8, pair ? 4 : 0};
    std::array<Integer, 4> digits;
    std::array<long, 4> exponents{};
    long lowest = 0;
    for (std::size_t i = 0; i != scores.size(); ++i) {
        set_shortest_decimal(digits[i].z, exponents[i], scores[i]);
        lowest = std::min(lowest, exponents[i]);
    }
    Integer term;
    mpz_set_ui(value, 0);
    for (std::size_t i = 0; i != scores.size(); ++i) {
        mpz_ui_pow_ui(term.z, 10, static_cast<unsigned long>(exponents[i] - lowest));
        mpz_mul(term.z, term.z, digits[i].z);
        mpz_mul_si(term.z, term.z, weights[i]);
        mpz_add(value, value, term.z);
    }
    // Divided by 20: times 5, over 100.
    mpz_mul_ui(value, value, 5);
    exponent = lowest - 2;
}

// digits (no sign) rounded half-even to at most precision of them; the decimal exponent of
// the first digit is adjusted when rounding up carries into a new one.
std::string round_half_even(std::string digits, std::size_t precision, long& first_exponent)
{
    if (digits.size() <= precision) {
        return digits;
    }
    const std::string_view rest = std::string_view(digits).substr(precision);
    const bool above_half =
        rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    const bool half = rest[0] == '5' && !above_half;
    digits.resize(precision);
    const bool odd = (digits.back() - '0') % 2 == 1;
    if (above_half || (half && odd)) {
        std::size_t i = digits.size();
        while (i != 0 && digits[i - 1] == '9') {
            digits[--i] = '0';
        }
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++first_exponent;
        } else {
            ++digits[i - 1];
        }
    }
    return digits;
}

// Writes digits (whose first has decimal exponent first_exponent) as %g would at the
// given precision: fixed unless the exponent is below -4 or not below the precision,
// without trailing zeros.
void append_general(std::string& out, bool negative, std::string digits, long first_exponent,
                    std::size_t precision)
{
    const std::size_t last = digits.find_last_not_of('0');
    digits.resize(last == std::string::npos ? 1 : last + 1);
    if (negative) {
        out += '-';
    }
    if (first_exponent < -4 || first_exponent >= static_cast<long>(precision)) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits.data() + 1, digits.size() - 1);
        }
        out += first_exponent < 0 ? "e-" : "e+";
        const long magnitude = first_exponent < 0 ? -first_exponent : first_exponent;
        if (magnitude < 10) {
            out += '0';
        }
        out += std::to_string(magnitude);
    } else if (first_exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-first_exponent - 1), '0');
        out += digits;
    } else {
        const auto whole = static_cast<std::size_t>(first_exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
        } else {
            out.append(digits, 0, whole);
            out += '.';
            out.append(digits.data() + whole, digits.size() - whole);
        }
    }
}

}  // namespace

void set_exact_grade(Exact_grade& exact, const Grade_terms& t)
{
    if (!exact.ready) {
        mpz_init(exact.value);
        exact.ready = true;
    }
    exact_grade(exact.value, exact.exponent, t);
}

bool exact_fails(const Exact_grade& exact)
{
    // value * 10^exponent < 60, both sides scaled to integers.
    Integer value;
    mpz_set(value.z, exact.value);
    Integer sixty;
    mpz_set_ui(sixty.z, 60);
    Integer scale;
    if (exact.exponent >= 0) {
        mpz_ui_pow_ui(scale.z, 10, static_cast<unsigned long>(exact.exponent));
        mpz_mul(value.z, value.z, scale.z);
    } else {
        mpz_ui_pow_ui(scale.z, 10, static_cast<unsigned long>(-exact.exponent));
        mpz_mul(sixty.z, sixty.z, scale.z);
    }
    return mpz_cmp(value.z, sixty.z) < 0;
}

void append_exact_grade(std::string& out, const Exact_grade& exact, bool failing)
{
    constexpr std::size_t kPrecision = 12;
    if (mpz_sgn(exact.value) == 0) {
        out += '0';
        return;
    }
    const bool negative = mpz_sgn(exact.value) < 0;
    Integer value;
    mpz_abs(value.z, exact.value);
    std::string digits(mpz_sizeinbase(value.z, 10) + 1, '\0');
    mpz_get_str(digits.data(), 10, value.z);
    digits.resize(digits.find('\0'));
    const long first_exponent = exact.exponent + static_cast<long>(digits.size()) - 1;

    for (std::size_t precision = kPrecision;; ++precision) {
        long shown_exponent = first_exponent;
        const std::string shown = round_half_even(digits, precision, shown_exponent);
        // A failing grade is below 60, and so is every rounding of it once the precision
        // reaches all of its digits.
        const bool reads_sixty =
            !negative && (shown_exponent > 1 || (shown_exponent == 1 && shown[0] >= '6'));
        if (!failing || !reads_sixty || precision >= digits.size()) {
            append_general(out, negative, shown, shown_exponent, precision);
            return;
        }
    }
}

}  // namespace fails_bench
