#include "exact/exact_grade.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace fails_bench {

namespace {

// A score's decimal text taken apart: (negative ? -1 : 1) × digits × 10^exponent, digits
// a view of the text's significant digits, which may hold the point.
struct Decimal {
    bool negative = false;
    std::string_view digits;    // from the first nonzero digit to the last nonzero one
    std::int64_t exponent = 0;  // of the last of those digits
    std::size_t count = 0;      // of digits, the point not counted; 0 for zero
};

// Reads text in the form parse_number accepts: a sign, digits with an optional point,
// an optional exponent. The exponent saturates far beyond any finite double's, which
// parse_score has already made sure of.
Decimal decimal_of(std::string_view text)
{
    Decimal d;
    std::size_t i = 0;
    if (i != text.size() && (text[i] == '+' || text[i] == '-')) {
        d.negative = text[i] == '-';
        ++i;
    }
    const std::size_t mantissa_begin = i;
    while (i != text.size() && text[i] != 'e' && text[i] != 'E') {
        ++i;
    }
    const std::string_view mantissa = text.substr(mantissa_begin, i - mantissa_begin);
    std::int64_t power = 0;
    if (i != text.size()) {
        ++i;
        bool negative_power = false;
        if (i != text.size() && (text[i] == '+' || text[i] == '-')) {
            negative_power = text[i] == '-';
            ++i;
        }
        constexpr std::int64_t kSaturated = std::int64_t{1} << 40;
        for (; i != text.size(); ++i) {
            power = std::min(kSaturated, power * 10 + (text[i] - '0'));
        }
        power = negative_power ? -power : power;
    }
    const std::size_t point = mantissa.find('.');
    const std::size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos) {
        return d;  // zero, whatever its sign
    }
    const std::size_t last = mantissa.find_last_not_of("0.");
    d.digits = mantissa.substr(first, last - first + 1);
    d.count = d.digits.size() - (d.digits.find('.') != std::string_view::npos ? 1 : 0);
    // The power of ten of the last digit: counted from the point, or from the end of the
    // mantissa when there is none.
    const std::size_t units = point == std::string_view::npos ? mantissa.size() : point;
    const std::int64_t places =
        static_cast<std::int64_t>(units) - static_cast<std::int64_t>(last) - 1;
    d.exponent = power + (last < units ? places : places + 1);
    return d;
}

// Compares the significant digits of two nonzero decimals whose first digits have the
// same power of ten: -1, 0 or 1, as a's magnitude is less, equal or greater.
int compare_digits(const Decimal& a, const Decimal& b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        while (i != a.digits.size() && a.digits[i] == '.') {
            ++i;
        }
        while (j != b.digits.size() && b.digits[j] == '.') {
            ++j;
        }
        if (i == a.digits.size() || j == b.digits.size()) {
            return (i == a.digits.size() ? 0 : 1) - (j == b.digits.size() ? 0 : 1);
        }
        if (a.digits[i] != b.digits[j]) {
            return a.digits[i] < b.digits[j] ? -1 : 1;
        }
        ++i;
        ++j;
    }
}

// Compares the magnitudes of two nonzero decimals, first by the power of ten of the first
// digit, then digit by digit: -1, 0 or 1.
int compare_magnitudes(const Decimal& a, const Decimal& b)
{
    const std::int64_t lead_a = a.exponent + static_cast<std::int64_t>(a.count) - 1;
    const std::int64_t lead_b = b.exponent + static_cast<std::int64_t>(b.count) - 1;
    if (lead_a != lead_b) {
        return lead_a < lead_b ? -1 : 1;
    }
    return compare_digits(a, b);
}

// Orders two decimal texts by their exact values.
bool exactly_less(std::string_view x, std::string_view y)
{
    const Decimal a = decimal_of(x);
    const Decimal b = decimal_of(y);
    const int sign_a = a.count == 0 ? 0 : (a.negative ? -1 : 1);
    const int sign_b = b.count == 0 ? 0 : (b.negative ? -1 : 1);
    if (sign_a != sign_b || sign_a == 0) {
        return sign_a < sign_b;
    }
    const int magnitude = compare_magnitudes(a, b);
    return sign_a > 0 ? magnitude < 0 : magnitude > 0;
}

// The texts of the middle homework scores of [first, last), low <= high, in exact order:
// the values found the middle ones, and exact order only refines the order of the values,
// so the exact middle ones are among the scores whose value is t.low or t.high.
void middle_texts(Exact_grade& exact, const Grade_terms& t, const Typed_score* first,
                  const Typed_score* last, std::string_view& low, std::string_view& high)
{
    const auto n = static_cast<std::size_t>(last - first);
    std::size_t below = 0;
    exact.candidates.clear();
    for (const Typed_score* s = first; s != last; ++s) {
        if (s->value < t.low) {
            ++below;
        } else if (s->value == t.low || s->value == t.high) {
            exact.candidates.push_back(s->text);
        }
    }
    std::sort(exact.candidates.begin(), exact.candidates.end(), exactly_less);
    const std::size_t high_index = n / 2;
    const std::size_t low_index = n % 2 == 0 ? high_index - 1 : high_index;
    low = exact.candidates.at(low_index - below);
    high = exact.candidates.at(high_index - below);
}

// The shortest decimal text of a finite double, into text.
#if defined(__cpp_lib_to_chars) || !defined(__EMSCRIPTEN__)
std::string_view shortest_text(std::string& text, double x)
{
    std::array<char, 32> buf{};
    const std::to_chars_result r = std::to_chars(buf.data(), buf.data() + buf.size(), x);
    text.assign(buf.data(), r.ptr);
    return text;
}
#else
// The text of m, a positive decimal in printf's %e form, with its last digit one more.
std::string one_more_in_the_last_digit(std::string m)
{
    std::size_t i = m.find('e');
    while (i-- != 0) {
        if (m[i] == '.') {
            continue;
        }
        if (m[i] != '9') {
            ++m[i];
            return m;
        }
        m[i] = '0';
    }
    return "1" + m;
}

// Emscripten's libc++ has no floating-point to_chars. to_chars gives the fewest significant
// digits that read back as x, and of those the nearest to x: printf's correctly rounded
// digits at each count, or, where x's lower neighbour is the nearer (x a power of two), the
// count's next decimal above x. Written in printf's exponent form: decimal_of reads either,
// and only the value counts here.
std::string_view shortest_text(std::string& text, double x)
{
    std::array<char, 40> buf{};
    const double magnitude = std::fabs(x);
    for (int digits = 1; digits <= std::numeric_limits<double>::max_digits10; ++digits) {
        std::snprintf(buf.data(), buf.size(), "%.*e", digits - 1, magnitude);
        text.assign(buf.data());
        const double back = std::strtod(text.c_str(), nullptr);
        if (back == magnitude) {
            break;
        }
        if (back < magnitude) {
            std::string above = one_more_in_the_last_digit(text);
            if (std::strtod(above.c_str(), nullptr) == magnitude) {
                text = std::move(above);
                break;
            }
        }
    }
    // to_chars writes fixed notation where it is no longer than the exponent form, and then
    // a whole number past the digits it needs with the double's own digits, not zeros.
    const std::size_t e = text.find('e');
    const std::size_t digits = e - (e > 1 ? 1 : 0);
    const auto exponent = static_cast<int>(std::strtol(text.c_str() + e + 1, nullptr, 10));
    const std::size_t exponent_form = e + 2 + (exponent >= 100 ? 3 : 2);
    if (exponent >= 0 && static_cast<std::size_t>(exponent) >= digits &&
        static_cast<std::size_t>(exponent) + 1 <= exponent_form) {
        std::snprintf(buf.data(), buf.size(), "%.0f", magnitude);
        text.assign(buf.data());
    }
    if (std::signbit(x)) {
        text.insert(0, 1, '-');
    }
    return text;
}
#endif

// Adds weight × d, aligned so that sum[0] stands for ten to the power lowest, into sum.
void add_scaled(std::vector<std::uint32_t>& sum, const Decimal& d, std::uint32_t weight,
                std::int64_t lowest)
{
    auto at = static_cast<std::size_t>(d.exponent - lowest);
    for (auto i = d.digits.size(); i-- != 0;) {
        if (d.digits[i] != '.') {
            sum[at++] += weight * static_cast<std::uint32_t>(d.digits[i] - '0');
        }
    }
}

// Carries sum's digits so that each is below ten; sum has room for the carries.
void carry(std::vector<std::uint32_t>& sum)
{
    std::uint32_t c = 0;
    for (std::uint32_t& digit : sum) {
        digit += c;
        c = digit / 10;
        digit %= 10;
    }
}

// Compares two numbers of the same width, little-endian digits.
int compare_digits(const std::vector<std::uint32_t>& x, const std::vector<std::uint32_t>& y)
{
    for (std::size_t i = x.size(); i-- != 0;) {
        if (x[i] != y[i]) {
            return x[i] < y[i] ? -1 : 1;
        }
    }
    return 0;
}

// x -= y, with x >= y, both of the same width.
void subtract(std::vector<std::uint32_t>& x, const std::vector<std::uint32_t>& y)
{
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i != x.size(); ++i) {
        const std::uint32_t take = y[i] + borrow;
        borrow = x[i] < take ? 1 : 0;
        x[i] = x[i] + 10 * borrow - take;
    }
}

// digits (no sign) rounded half-even to at most precision of them, into shown; the decimal
// exponent of the first digit is adjusted when rounding up carries into a new one.
void round_half_even(std::string_view digits, std::size_t precision, std::int64_t& first_exponent,
                     std::string& shown)
{
    if (digits.size() <= precision) {
        shown.assign(digits);
        return;
    }
    const std::string_view rest = digits.substr(precision);
    const bool above_half =
        rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    const bool half = rest[0] == '5' && !above_half;
    shown.assign(digits.substr(0, precision));
    const bool odd = (shown.back() - '0') % 2 == 1;
    if (above_half || (half && odd)) {
        std::size_t i = shown.size();
        while (i != 0 && shown[i - 1] == '9') {
            shown[--i] = '0';
        }
        if (i == 0) {
            // 99...9 rounded up: 1 and zeros, one place higher.
            shown[0] = '1';
            ++first_exponent;
        } else {
            ++shown[i - 1];
        }
    }
}

// How %g lays out a number of count digits (no trailing zero) whose first has the decimal
// exponent first_exponent, at a precision: fixed unless the exponent is below -4 or not
// below the precision.
struct General_form {
    bool scientific;
    std::size_t whole;            // digits before the point, in the fixed form
    std::size_t exponent_digits;  // in the scientific form: at least two, as %g writes them
    std::size_t size;             // of the whole text
};

General_form general_form(bool negative, std::size_t count, std::int64_t first_exponent,
                          std::size_t precision)
{
    General_form form{first_exponent < -4 || first_exponent >= static_cast<std::int64_t>(precision),
                      0, 2, negative ? 1U : 0U};
    const std::int64_t magnitude = first_exponent < 0 ? -first_exponent : first_exponent;
    for (std::int64_t m = magnitude / 100; m != 0; m /= 10) {
        ++form.exponent_digits;
    }
    if (form.scientific) {
        form.size += count + (count > 1 ? 1 : 0) + 2 + form.exponent_digits;
    } else if (first_exponent < 0) {
        form.size += 2 + static_cast<std::size_t>(-first_exponent - 1) + count;
    } else {
        form.whole = static_cast<std::size_t>(first_exponent) + 1;
        form.size += count <= form.whole ? form.whole : count + 1;
    }
    return form;
}

// Writes the number as form lays it out, from p on.
void write_general(char* p, bool negative, std::string_view digits, std::int64_t first_exponent,
                   const General_form& form)
{
    const auto copy = [&p](std::string_view text) {
        for (const char c : text) {
            *p++ = c;
        }
    };
    if (negative) {
        *p++ = '-';
    }
    if (form.scientific) {
        *p++ = digits[0];
        if (digits.size() > 1) {
            *p++ = '.';
            copy(digits.substr(1));
        }
        *p++ = 'e';
        *p++ = first_exponent < 0 ? '-' : '+';
        std::int64_t m = first_exponent < 0 ? -first_exponent : first_exponent;
        for (char* q = p + form.exponent_digits; q != p; m /= 10) {
            *--q = static_cast<char>('0' + m % 10);
        }
    } else if (first_exponent < 0) {
        *p++ = '0';
        *p++ = '.';
        p = std::fill_n(p, -first_exponent - 1, '0');
        copy(digits);
    } else if (digits.size() <= form.whole) {
        copy(digits);
        std::fill_n(p, form.whole - digits.size(), '0');
    } else {
        copy(digits.substr(0, form.whole));
        *p++ = '.';
        copy(digits.substr(form.whole));
    }
}

}  // namespace

void append_general(std::string& out, bool negative, std::string_view digits,
                    std::int64_t first_exponent, std::size_t precision)
{
    while (digits.size() > 1 && digits.back() == '0') {
        digits.remove_suffix(1);
    }
    const General_form form = general_form(negative, digits.size(), first_exponent, precision);
    // A grade of a few digits, as most are, is written on the stack and appended at once;
    // a longer one grows the line once.
    char local[32];
    if (form.size <= sizeof local) {
        write_general(local, negative, digits, first_exponent, form);
        out.append(local, form.size);
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + form.size);
    write_general(&out[at], negative, digits, first_exponent, form);
}

void set_exact_grade(Exact_grade& exact, const Grade_terms& t, const Typed_scores* typed)
{
    // 20 times the grade is 4 midterm + 8 final + 8 median, the median being the middle
    // score or the mean of the middle pair.
    std::array<std::string_view, 4> texts;
    std::array<std::uint32_t, 4> weights{4, 8, 4, 4};
    if (typed != nullptr) {
        texts[0] = typed->midterm;
        texts[1] = typed->final;
        const std::vector<Typed_score>& homework = *typed->homework;
        middle_texts(exact, t, homework.data(), homework.data() + homework.size(), texts[3],
                     texts[2]);
        if (typed->homework->size() % 2 != 0) {
            weights = {4, 8, 8, 0};
        }
    } else {
        texts[0] = shortest_text(exact.shortest[0], t.midterm);
        texts[1] = shortest_text(exact.shortest[1], t.final);
        texts[2] = shortest_text(exact.shortest[2], t.high);
        texts[3] = shortest_text(exact.shortest[3], t.low);
        if (t.low == t.high) {
            weights = {4, 8, 8, 0};
        }
    }

    std::array<Decimal, 4> terms;
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = 0; i != terms.size(); ++i) {
        terms[i] = decimal_of(texts[i]);
        if (terms[i].count != 0 && weights[i] != 0) {
            lowest = std::min(lowest, terms[i].exponent);
            highest =
                std::max(highest, terms[i].exponent + static_cast<std::int64_t>(terms[i].count));
        }
    }
    exact.digits.clear();
    exact.negative = false;
    exact.exponent = 0;
    if (lowest == std::numeric_limits<std::int64_t>::max()) {
        return;  // every term is zero
    }
    // Three digits of room: the weights add up to 24 and five times that is below 1000.
    const auto width = static_cast<std::size_t>(highest - lowest) + 3;
    exact.plus.assign(width, 0);
    exact.minus.assign(width, 0);
    for (std::size_t i = 0; i != terms.size(); ++i) {
        if (terms[i].count != 0 && weights[i] != 0) {
            add_scaled(terms[i].negative ? exact.minus : exact.plus, terms[i], weights[i], lowest);
        }
    }
    carry(exact.plus);
    carry(exact.minus);
    const int order = compare_digits(exact.plus, exact.minus);
    if (order == 0) {
        return;
    }
    if (order < 0) {
        exact.plus.swap(exact.minus);
        exact.negative = true;
    }
    subtract(exact.plus, exact.minus);
    // Divided by 20: times 5, over 100.
    for (std::uint32_t& digit : exact.plus) {
        digit *= 5;
    }
    carry(exact.plus);
    std::size_t top = exact.plus.size();
    while (exact.plus[top - 1] == 0) {
        --top;
    }
    std::size_t bottom = 0;
    while (exact.plus[bottom] == 0) {
        ++bottom;
    }
    for (std::size_t i = top; i-- != bottom;) {
        exact.digits += static_cast<char>('0' + exact.plus[i]);
    }
    exact.exponent = lowest + static_cast<std::int64_t>(bottom) - 2;
}

bool exact_fails(const Exact_grade& exact)
{
    if (exact.digits.empty() || exact.negative) {
        return true;
    }
    // Below 60 exactly when the first digit stands for less than 60: below 10, or 1x to 5x.
    const std::int64_t first_exponent =
        exact.exponent + static_cast<std::int64_t>(exact.digits.size()) - 1;
    return first_exponent < 1 || (first_exponent == 1 && exact.digits[0] < '6');
}

void append_exact_grade(std::string& out, Exact_grade& exact, bool failing)
{
    constexpr std::size_t kPrecision = 12;
    if (exact.digits.empty()) {
        out += '0';
        return;
    }
    const bool negative = exact.negative;
    const std::string& digits = exact.digits;
    const std::int64_t first_exponent =
        exact.exponent + static_cast<std::int64_t>(digits.size()) - 1;

    // A failing 5x.999... reads 60 at every precision that stops before its first digit
    // that is not a 9: the search for one that does not starts there, so that it costs two
    // roundings, not one for each 9.
    std::size_t precision = kPrecision;
    if (failing && !negative && first_exponent == 1 && digits[0] == '5') {
        const std::size_t other = digits.find_first_not_of('9', 1);
        precision = std::max(precision, other == std::string::npos ? digits.size() : other);
    }
    for (;; ++precision) {
        std::int64_t shown_exponent = first_exponent;
        round_half_even(digits, precision, shown_exponent, exact.shown);
        const std::string& shown = exact.shown;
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
