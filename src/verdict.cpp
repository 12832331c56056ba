#include "verdict.h"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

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

// Ten to the power k: exact from a table where a double holds it exactly.
double ten_to_the(int k)
{
    static constexpr double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (k >= 0 && k <= 22) {
        return exact[k];
    }
    if (k < 0 && k >= -22) {
        return 1 / exact[-k];
    }
    return std::pow(10.0, k);
}

// The decimal exponent of the first significant digit of a number that to_chars wrote in
// its general form; sets power_of_ten when its digits are a 1 and zeros.
int leading_exponent(const char* first, const char* last, bool& power_of_ten)
{
    const char* const e =
        static_cast<const char*>(std::memchr(first, 'e', static_cast<std::size_t>(last - first)));
    int exponent = 0;
    if (e != nullptr) {
        std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), last, exponent);
        last = e;
    }
    const char* const point =
        static_cast<const char*>(std::memchr(first, '.', static_cast<std::size_t>(last - first)));
    const char* const whole_end = point != nullptr ? point : last;
    const char* p = first + (*first == '-' ? 1 : 0);
    int leading = static_cast<int>(whole_end - p) - 1;
    if (*p == '0' && point != nullptr) {
        // 0.000ddd: the first digit is past the zeros.
        const char* const digits = point + 1 + std::strspn(point + 1, "0");
        leading = -static_cast<int>(digits - point);
        p = digits;
    }
    power_of_ten = *p == '1';
    for (const char* q = p + 1; q != last && power_of_ten; ++q) {
        power_of_ten = *q == '0' || *q == '.';
    }
    return leading + exponent;
}

// Writes g to 12 significant digits when that is provably the rounding of the exact grade
// too: when g lies farther than bound from every point where the 12-digit rounding
// changes. Returns nullptr when it cannot tell, or when a failing grade would read 60.
char* format_near(char* buf, char* end, double g, double bound, bool failing)
{
    constexpr double u = std::numeric_limits<double>::epsilon() / 2;
    // Zero's sign, and the far ends of the range where a digit's step under- or
    // overflows, are left to exact arithmetic.
    const double size = std::fabs(g);
    if (!(size > bound) || size < 1e-280 || size > 1e280) {
        return nullptr;
    }
    const std::to_chars_result r = std::to_chars(buf, end, g, std::chars_format::general, 12);
    // The rounding changes half a step of the twelfth digit either side, and the step is
    // smaller below a power of ten, whose neighbours are left to exact arithmetic.
    bool power_of_ten = false;
    const int leading = leading_exponent(buf, r.ptr, power_of_ten);
    if (power_of_ten) {
        return nullptr;
    }
    double rounded = 0;
    fast_float::from_chars(buf, r.ptr, rounded);
    const double half_step = 0.5 * ten_to_the(leading - 11);
    // rounded, half_step and the differences are each within u of their size.
    const double margin = bound + 8 * u * (size + half_step);
    if (!(std::fabs(g - (rounded - half_step)) > margin) ||
        !(std::fabs(g - (rounded + half_step)) > margin)) {
        return nullptr;
    }
    if (failing && rounded >= 60) {
        return nullptr;
    }
    return r.ptr;
}

}  // namespace

void append_grade(std::string& out, const Grade_terms& t, const Verdict& v, Exact_grade& exact,
                  const Typed_scores* typed)
{
    char buf[64];
    const char* const end = format_near(buf, buf + sizeof buf, v.grade, v.bound, v.fails);
    if (end != nullptr) {
        out.append(static_cast<const char*>(buf), end);
        return;
    }
    if (!v.exact) {
        set_exact_grade(exact, t, typed);
    }
    append_exact_grade(out, exact, v.fails);
}

}  // namespace fails_bench
