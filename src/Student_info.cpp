#include "fails_bench/Student_info.h"

#include <algorithm>
#include <limits>
#include <locale>
#include <string>

#include "exact/number.h"

namespace fails_bench {

namespace {

using traits = std::istream::traits_type;

// Takes from buf the characters of a number as the "C" locale writes it: an optional
// sign, digits with at most one point, then an exponent. Some libraries (libc++) first
// take every character that could belong to any number, hexadecimal and "nan" included,
// and so eat the start of the name that follows a record's homework; this takes no more
// than libstdc++ does.
traits::int_type scan_plain(std::streambuf& buf, std::string& text)
{
    traits::int_type c = buf.sgetc();
    if (c == '+' || c == '-') {
        text += traits::to_char_type(c);
        c = buf.snextc();
    }
    bool digits = false;
    bool point = false;
    bool exponent = false;
    while (!traits::eq_int_type(c, traits::eof())) {
        char ch = traits::to_char_type(c);
        if (ch >= '0' && ch <= '9') {
            digits = true;
        } else if (ch == '.' && !point && !exponent) {
            point = true;
        } else if ((ch == 'e' || ch == 'E') && digits && !exponent) {
            exponent = true;
            text += ch;
            c = buf.snextc();
            // The exponent's sign is taken only right after the e.
            if (c != '+' && c != '-') {
                continue;
            }
            ch = traits::to_char_type(c);
        } else {
            break;
        }
        text += ch;
        c = buf.snextc();
    }
    return c;
}

// The separators of a locale's numbers, as its numpunct facet gives them.
struct Punctuation {
    char point;
    char separator;
    bool grouped;
    std::string grouping;
};

// Whether the digit groups found (each group's size, the leftmost first) fit grouping,
// read from the right: each group as the pattern says, the last size repeating, and the
// leftmost group no longer than its size. This is the check libstdc++ makes.
bool groups_fit(const std::string& grouping, const std::string& found)
{
    const std::size_t n = found.size() - 1;
    const std::size_t min = std::min(n, grouping.size() - 1);
    std::size_t i = n;
    bool fit = true;
    for (std::size_t j = 0; j < min && fit; --i, ++j) {
        fit = found[i] == grouping[j];
    }
    for (; i != 0 && fit; --i) {
        fit = found[i] == grouping[min];
    }
    if (static_cast<signed char>(grouping[min]) > 0 &&
        grouping[min] != std::numeric_limits<char>::max()) {
        fit = fit && found[0] <= grouping[min];
    }
    return fit;
}

// Where scanning a punctuated number has got to.
struct Scan {
    const Punctuation& p;
    std::string& text;
    bool mantissa = false;
    bool point = false;
    bool exponent = false;
    char group = 0;      // digits since the last separator
    std::string groups;  // the size of each group closed so far
};

bool is_separator(const Scan& s, char c)
{
    return s.p.grouped && c == s.p.separator;
}

bool is_sign(const Scan& s, char c)
{
    return (c == '+' || c == '-') && !is_separator(s, c) && c != s.p.point;
}

bool at_end(traits::int_type c)
{
    return traits::eq_int_type(c, traits::eof());
}

// Leading zeros count towards the first group but give one digit.
traits::int_type scan_leading_zeros(std::streambuf& buf, traits::int_type c, Scan& s)
{
    while (!at_end(c)) {
        const char ch = traits::to_char_type(c);
        if (is_separator(s, ch) || ch == s.p.point || ch != '0') {
            break;
        }
        if (!s.mantissa) {
            s.text += '0';
            s.mantissa = true;
        }
        ++s.group;
        c = buf.snextc();
    }
    return c;
}

// Takes ch into the number, or returns false where the number ends before it.
bool take_mantissa_char(char ch, Scan& s)
{
    if (is_separator(s, ch)) {
        if (s.point || s.exponent) {
            return false;
        }
        if (s.group == 0) {
            // A separator first, or two in a row: no number at all.
            s.text.clear();
            return false;
        }
        s.groups += s.group;
        s.group = 0;
    } else if (ch == s.p.point) {
        if (s.point || s.exponent) {
            return false;
        }
        if (!s.groups.empty()) {
            s.groups += s.group;
        }
        s.text += '.';
        s.point = true;
    } else if (ch >= '0' && ch <= '9') {
        s.text += ch;
        s.mantissa = true;
        ++s.group;
    } else {
        return false;
    }
    return true;
}

// Takes from buf the characters of a number as a locale with its own decimal point or
// digit grouping writes it, in the order libstdc++'s extraction looks for them, and puts
// it in text in the "C" form. Sets grouping_error when the digit groups break the
// locale's pattern.
traits::int_type scan_punctuated(std::streambuf& buf, const Punctuation& p, std::string& text,
                                 bool& grouping_error)
{
    Scan s{p, text, false, false, false, 0, {}};
    traits::int_type c = buf.sgetc();
    if (!at_end(c) && is_sign(s, traits::to_char_type(c))) {
        text += traits::to_char_type(c);
        c = buf.snextc();
    }
    c = scan_leading_zeros(buf, c, s);
    while (!at_end(c)) {
        const char ch = traits::to_char_type(c);
        if ((ch == 'e' || ch == 'E') && !s.exponent && s.mantissa && !is_separator(s, ch) &&
            ch != p.point && (ch < '0' || ch > '9')) {
            if (!s.groups.empty() && !s.point) {
                s.groups += s.group;
            }
            text += 'e';
            s.exponent = true;
            c = buf.snextc();
            if (at_end(c) || !is_sign(s, traits::to_char_type(c))) {
                continue;
            }
            text += traits::to_char_type(c);
        } else if (!take_mantissa_char(ch, s)) {
            break;
        }
        c = buf.snextc();
    }
    if (!s.groups.empty()) {
        if (!s.point && !s.exponent) {
            s.groups += s.group;
        }
        grouping_error = !groups_fit(p.grouping, s.groups);
    }
    return c;
}

Punctuation punctuation(const std::locale& loc)
{
    const auto& facet = std::use_facet<std::numpunct<char>>(loc);
    Punctuation p{facet.decimal_point(), facet.thousands_sep(), false, facet.grouping()};
    p.grouped = !p.grouping.empty() && static_cast<signed char>(p.grouping[0]) > 0 &&
                p.grouping[0] != std::numeric_limits<char>::max();
    return p;
}

// Extracts a double as the standard's numeric extraction does under the stream's locale,
// with the same stream states and stored values, taking from the stream exactly the
// characters libstdc++ takes. The "C" locale's punctuation takes the plain path.
std::istream& read_number(std::istream& in, double& x)
{
    const std::istream::sentry ok(in);
    if (!ok) {
        return in;
    }
    std::ios_base::iostate state = std::ios_base::goodbit;
    std::string text;
    bool grouping_error = false;
    try {
        const Punctuation p = punctuation(in.getloc());
        std::streambuf& buf = *in.rdbuf();
        const traits::int_type c = p.point == '.' && !p.grouped
                                       ? scan_plain(buf, text)
                                       : scan_punctuated(buf, p, text, grouping_error);
        if (traits::eq_int_type(c, traits::eof())) {
            state |= std::ios_base::eofbit;
        }
    } catch (...) {
        // As the standard extractors do: mark the stream bad, and pass the exception on
        // only if the stream asked for exceptions.
        const bool rethrow = (in.exceptions() & std::ios_base::badbit) != 0;
        try {
            in.setstate(std::ios_base::badbit);
        } catch (const std::ios_base::failure&) {
        }
        if (rethrow) {
            throw;
        }
        return in;
    }

    switch (parse_number(text.data(), text.data() + text.size(), x)) {
        case Number_parse::ok:
            break;
        case Number_parse::out_of_range:  // x holds the largest double of its sign
            state |= std::ios_base::failbit;
            break;
        case Number_parse::invalid:
            x = 0;
            state |= std::ios_base::failbit;
            break;
    }
    // Digits grouped against the locale's pattern are still stored, but fail.
    if (grouping_error) {
        state |= std::ios_base::failbit;
    }
    in.setstate(state);
    return in;
}

}  // namespace

bool compare(const Student_info& x, const Student_info& y)
{
    return x.name < y.name;
}

std::istream& read(std::istream& is, Student_info& s)
{
    is >> s.name;
    read_number(is, s.midterm);
    read_number(is, s.final);
    read_hw(is, s.homework);
    return is;
}

std::istream& read_hw(std::istream& in, std::vector<double>& hw)
{
    // End of file alone still lets this run: it then yields no homework and clears the
    // state, so a record whose final score ends the input still counts as read.
    if (in) {
        hw.clear();

        double x = 0;
        while (read_number(in, x)) {
            hw.push_back(x);
        }

        // The token that stopped the loop belongs to the next record.
        in.clear();
    }
    return in;
}

}  // namespace fails_bench
