#include "exact/verdict.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string_view>

namespace fails_bench {

Verdict judge_near_sixty(const Grade_terms& t, Verdict v, Exact_grade& exact,
                         const Typed_scores* typed)
{
    if (!std::isfinite(t.midterm) || !std::isfinite(t.final) || !std::isfinite(t.low) ||
        !std::isfinite(t.high)) {
        v.fails = v.grade < 60;
    } else {
        set_exact_grade(exact, t, typed);
        v.exact = true;
        v.fails = exact_fails(exact);
    }
    return v;
}

namespace {

constexpr int kDigits = static_cast<int>(kTwelveDigits);

// The powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPower = 22;

// x times ten to the power k, as a chain of products or quotients by powers of ten that a
// double holds exactly, each rounding once; steps counts them. x and the result lie
// within 1e-300 and 1e300, and so does every partial result between them.
double times_ten_to_the(double x, int k, int& steps)
{
    for (; k > kLargestExactPower; k -= kLargestExactPower, ++steps) {
        x *= kExactPowers[kLargestExactPower];
    }
    for (; k < -kLargestExactPower; k += kLargestExactPower, ++steps) {
        x /= kExactPowers[kLargestExactPower];
    }
    ++steps;
    return k >= 0 ? x * kExactPowers[k] : x / kExactPowers[-k];
}

}  // namespace

bool twelve_digits_near(double g, double bound, char (&digits)[kTwelveDigits], std::int64_t& first)
{
    constexpr double u = std::numeric_limits<double>::epsilon() / 2;
    // Zero's sign, and the far ends of the range where a digit's step under- or
    // overflows, are left to exact arithmetic.
    const double size = std::fabs(g);
    if (!(size > bound) || size < 1e-280 || size > 1e280) {
        return false;
    }
    // The decimal exponent of the first digit: floor(b log10 2), b the binary exponent, is
    // it or one less, and 78913 / 2^18 gives that floor, or one more, for |b| < 1000.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &size, sizeof bits);
    const int binary = static_cast<int>(bits >> 52) - 1023;
    int lead = (binary * 78913) >> 18;
    // size scaled to twelve digits before the point: 1e11 <= scaled < 1e12.
    int steps = 0;
    double scaled = times_ten_to_the(size, kDigits - 1 - lead, steps);
    if (scaled < 1e11 || scaled >= 1e12) {
        lead += scaled < 1e11 ? -1 : 1;
        steps = 0;
        scaled = times_ten_to_the(size, kDigits - 1 - lead, steps);
    }
    // The nearest whole number, ties to even: below 2^52, adding 2^52 leaves no bit
    // below the units, and taking it away again is exact.
    constexpr double kUnitsOnly = 4503599627370496.0;  // 2^52
    const double rounded = (scaled + kUnitsOnly) - kUnitsOnly;
    // A power of ten has a finer step below it, and is left to exact arithmetic; so is a
    // scaled value that has not come to twelve digits.
    if (!(rounded > 1e11 && rounded < 1e12)) {
        return false;
    }
    // Each step rounds by at most u of its size, in scaling g and its bound alike: the
    // exact grade, scaled, lies within bound_scaled + 2.02 steps u scaled of scaled, and
    // (2 steps + 4) u scaled covers that and the rounding of margin itself. scaled and
    // rounded are within a factor of two, so scaled - rounded is exact, and so is its
    // distance from a half.
    int bound_steps = 0;
    const double margin =
        times_ten_to_the(bound, kDigits - 1 - lead, bound_steps) + (2 * steps + 4) * u * scaled;
    if (!(0.5 - std::fabs(scaled - rounded) > margin)) {
        return false;
    }
    // Twelve digits, as two halves of six, each two digits at a time.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    const auto whole = static_cast<std::uint64_t>(rounded);
    const auto halves = {static_cast<std::uint32_t>(whole / 1000000),
                         static_cast<std::uint32_t>(whole % 1000000)};
    char* d = digits;
    for (const std::uint32_t half : halves) {
        for (const std::uint32_t pair : {half / 10000, half / 100 % 100, half % 100}) {
            const std::size_t at = 2 * static_cast<std::size_t>(pair);
            *d++ = kPairs[at];
            *d++ = kPairs[at + 1];
        }
    }
    first = lead;
    return true;
}

namespace {

// Writes g to 12 significant digits when that is provably the rounding of the exact grade
// too (twelve_digits_near). Returns false, having written nothing, when it cannot tell, or
// when a failing grade would read 60.
bool append_near(std::string& out, double g, double bound, bool failing)
{
    char digits[kTwelveDigits];
    std::int64_t first = 0;
    if (!twelve_digits_near(g, bound, digits, first)) {
        return false;
    }
    if (failing && g > 0 && (first > 1 || (first == 1 && digits[0] >= '6'))) {
        return false;
    }
    append_general(out, g < 0, std::string_view(digits, kTwelveDigits), first, kTwelveDigits);
    return true;
}

}  // namespace

void append_grade(std::string& out, const Grade_terms& t, const Verdict& v, Exact_grade& exact,
                  const Typed_scores* typed)
{
    if (append_near(out, v.grade, v.bound, v.fails)) {
        return;
    }
    if (!v.exact) {
        set_exact_grade(exact, t, typed);
    }
    append_exact_grade(out, exact, v.fails);
}

}  // namespace fails_bench
