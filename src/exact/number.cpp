#include "exact/number.h"

#include <limits>

namespace fails_bench {

Number_parse classify_infinite(const char* start, const char* last, double value, double& x)
{
    // Spelled out as "inf" or "infinity", as opposed to a number too large to hold.
    const char* digits = start != last && *start == '-' ? start + 1 : start;
    if (digits == last || (*digits != '.' && (*digits < '0' || *digits > '9'))) {
        return Number_parse::invalid;
    }
    x = std::copysign(std::numeric_limits<double>::max(), value);
    return Number_parse::out_of_range;
}

bool underflows(const char* first, const char* last)
{
    for (const char* p = first; p != last && *p != 'e' && *p != 'E'; ++p) {
        if (*p >= '1' && *p <= '9') {
            return true;
        }
    }
    return false;
}

}  // namespace fails_bench
