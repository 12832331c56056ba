#include "rule/decimal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace fails_bench {

namespace {

bool decimal_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the digits and point of a mantissa from text[i] on, up to the first byte that is
// neither, into d's digits (from the first nonzero one) and d.lead (as if there were no
// exponent); false when there is no digit.
bool read_mantissa(std::string_view text, std::size_t& i, Rule_decimal& d)
{
    std::int64_t whole = 0;   // digits before the point
    std::int64_t first = -1;  // index among all the digits of the first nonzero one
    std::int64_t index = 0;
    bool point = false;
    for (; i != text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!decimal_digit(c)) {
            break;
        }
        whole += point ? 0 : 1;
        if (first < 0 && c != '0') {
            first = index;
        }
        if (first >= 0) {
            d.digits += c;
        }
        ++index;
    }
    d.lead = whole - 1 - first;
    return index != 0;
}

// Reads an exponent, [eE][+-]digits, from text[i] on when there is one, into power; false
// when it has no digit. It saturates far beyond any double's.
bool read_exponent(std::string_view text, std::size_t& i, std::int64_t& power)
{
    power = 0;
    if (i == text.size() || (text[i] != 'e' && text[i] != 'E')) {
        return true;
    }
    ++i;
    bool negative = false;
    if (i != text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    constexpr std::int64_t kSaturated = std::int64_t{1} << 40;
    for (; i != text.size() && decimal_digit(text[i]); ++i) {
        power = std::min(kSaturated, power * 10 + (text[i] - '0'));
    }
    power = negative ? -power : power;
    return i != start;
}

}  // namespace

bool read_decimal(std::string_view text, Rule_decimal& d)
{
    std::size_t i = 0;
    d.negative = false;
    d.digits.clear();
    d.lead = 0;
    if (i != text.size() && (text[i] == '+' || text[i] == '-')) {
        d.negative = text[i] == '-';
        ++i;
    }
    std::int64_t power = 0;
    if (!read_mantissa(text, i, d) || !read_exponent(text, i, power) || i != text.size()) {
        return false;
    }
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
    }
    if (d.digits.empty()) {
        d.negative = false;
        d.lead = 0;
        return true;
    }
    d.lead += power;
    return true;
}

int compare_magnitudes(std::string_view a, std::int64_t a_lead, std::string_view b,
                       std::int64_t b_lead)
{
    if (a.empty() || b.empty()) {
        return (a.empty() ? 0 : 1) - (b.empty() ? 0 : 1);
    }
    if (a_lead != b_lead) {
        return a_lead < b_lead ? -1 : 1;
    }
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i != common; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    // What is left of the longer one is above the other unless it is all zeros.
    const std::string_view rest = a.size() > common ? a.substr(common) : b.substr(common);
    if (rest.find_first_not_of('0') == std::string_view::npos) {
        return 0;
    }
    return a.size() > common ? 1 : -1;
}

int compare_decimal(bool negative, std::string_view digits, std::int64_t lead,
                    const Rule_decimal& d)
{
    const bool zero = digits.find_first_not_of('0') == std::string_view::npos;
    const int sign_a = zero ? 0 : (negative ? -1 : 1);
    const int sign_b = d.digits.empty() ? 0 : (d.negative ? -1 : 1);
    if (sign_a != sign_b || sign_a == 0) {
        return sign_a < sign_b ? -1 : (sign_a > sign_b ? 1 : 0);
    }
    const int magnitude = compare_magnitudes(digits, lead, d.digits, d.lead);
    return sign_a > 0 ? magnitude : -magnitude;
}

void append_fixed(std::string& out, bool negative, std::string_view digits, std::int64_t exponent)
{
    while (digits.size() > 1 && digits.back() == '0') {
        digits.remove_suffix(1);
        ++exponent;
    }
    if (digits.empty() || digits == "0") {
        out += '0';
        return;
    }
    if (negative) {
        out += '-';
    }
    if (exponent >= 0) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent), '0');
        return;
    }
    const std::int64_t point = static_cast<std::int64_t>(digits.size()) + exponent;
    if (point > 0) {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
        return;
    }
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
}

}  // namespace fails_bench
