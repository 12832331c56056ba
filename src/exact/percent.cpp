#include "exact/percent.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace fails_bench {

namespace {

// A decimal number's digits, without sign, point or exponent, and where its point goes
// among them: the number is 0.digits times ten to the power point.
struct Decimal_digits {
    bool negative = false;
    std::string digits;
    std::int64_t point = 0;
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool read_decimal(std::string_view text, Decimal_digits& out)
{
    std::size_t i = 0;
    if (i != text.size() && (text[i] == '-' || text[i] == '+')) {
        out.negative = text[i] == '-';
        ++i;
    }
    std::int64_t whole_digits = 0;
    bool any = false;
    for (; i != text.size() && is_digit(text[i]); ++i, ++whole_digits) {
        out.digits += text[i];
        any = true;
    }
    if (i != text.size() && text[i] == '.') {
        for (++i; i != text.size() && is_digit(text[i]); ++i) {
            out.digits += text[i];
            any = true;
        }
    }
    if (!any) {
        return false;
    }
    std::int64_t exponent = 0;
    if (i != text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative_exponent = false;
        if (i != text.size() && (text[i] == '-' || text[i] == '+')) {
            negative_exponent = text[i] == '-';
            ++i;
        }
        const std::size_t first = i;
        // Nine digits hold every exponent a number of a spreadsheet has, and more.
        for (; i != text.size() && is_digit(text[i]) && i - first < 9; ++i) {
            exponent = exponent * 10 + (text[i] - '0');
        }
        if (i == first) {
            return false;
        }
        exponent = negative_exponent ? -exponent : exponent;
    }
    out.point = whole_digits + exponent;
    return i == text.size();
}

}  // namespace

bool append_percent(std::string& out, std::string_view text)
{
    Decimal_digits d;
    if (!read_decimal(text, d)) {
        return false;
    }
    std::string& digits = d.digits;
    const std::size_t lead = std::min(digits.find_first_not_of('0'), digits.size());
    digits.erase(0, lead);
    d.point -= static_cast<std::int64_t>(lead);
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits.empty()) {
        out += "0%";
        return true;
    }
    // Times 100: the point moves two places right.
    const std::int64_t point = d.point + 2;
    const auto size = static_cast<std::int64_t>(digits.size());
    if (d.negative) {
        out += '-';
    }
    // Written out in full while that is short; a number far from 1 keeps an exponent.
    if (point > 40 || point < -20) {
        out += digits.front();
        if (size > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(point - 1);
    } else if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= size) {
        out += digits;
        out.append(static_cast<std::size_t>(point - size), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point), std::string::npos);
    }
    out += '%';
    return true;
}

}  // namespace fails_bench
