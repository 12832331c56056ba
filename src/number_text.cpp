#include "number_text.h"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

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

char* format_grade(char* buf, double g, bool failing)
{
    char* const end = buf + kGradeTextSize;
    std::to_chars_result r = std::to_chars(buf, end, g, std::chars_format::general, 12);
    // Below 59.99, twelve significant digits cannot round up to 60.
    if (failing && g >= 59.99) {
        double shown = 0;
        if (parse_number(buf, r.ptr, shown) != Number_parse::ok || !(shown < 60)) {
            // The shortest text that reads back as g itself, which is below 60.
            r = std::to_chars(buf, end, g);
        }
    }
    return r.ptr;
}
