#include "number_text.h"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "exact_grade.h"

Number_parse parse_number(const char* first, const char* last, double& x)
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
    if (std::isnan(value)) {
        return Number_parse::invalid;
    }
    if (std::isinf(value)) {
        // Spelled out as "inf" or "infinity", as opposed to a number too large to hold.
        const char* digits = start != last && *start == '-' ? start + 1 : start;
        if (digits == last || (*digits != '.' && (*digits < '0' || *digits > '9'))) {
            return Number_parse::invalid;
        }
        x = std::copysign(std::numeric_limits<double>::max(), value);
        return Number_parse::out_of_range;
    }
    x = value;
    return Number_parse::ok;
}

namespace {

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
    const std::to_chars_result r = std::to_chars(buf, end, g, std::chars_format::scientific, 11);
    // d.ddddddddddde±XX: the rounding changes half a step of the last digit either side,
    // and a step smaller below a power of ten, whose neighbours are left to exact
    // arithmetic too.
    const char* const e =
        static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(r.ptr - buf)));
    int power = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), r.ptr, power);
    const char* const lead = buf + (buf[0] == '-' ? 1 : 0);
    if (lead[0] == '1' && std::strspn(lead + 2, "0") == static_cast<std::size_t>(e - lead - 2)) {
        return nullptr;
    }
    double rounded = 0;
    fast_float::from_chars(buf, r.ptr, rounded);
    const double half_step = 0.5 * std::pow(10.0, power - 11);
    // rounded, half_step and the differences are each within u of their size.
    const double margin = bound + 8 * u * (size + half_step);
    if (!(std::fabs(g - (rounded - half_step)) > margin) ||
        !(std::fabs(g - (rounded + half_step)) > margin)) {
        return nullptr;
    }
    if (failing && rounded >= 60) {
        return nullptr;
    }
    // The same rounding, in the short form.
    return std::to_chars(buf, end, g, std::chars_format::general, 12).ptr;
}

}  // namespace

void append_grade(std::string& out, const Grade_terms& t, bool failing)
{
    char buf[64];
    const char* const end =
        format_near(buf, buf + sizeof buf, grade(t), grade_error_bound(t), failing);
    if (end != nullptr) {
        out.append(static_cast<const char*>(buf), end);
    } else {
        append_exact_grade(out, t, failing);
    }
}
