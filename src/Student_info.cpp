#include "Student_info.h"

#include <limits>
#include <string>

#include "number_text.h"

namespace {

using traits = std::istream::traits_type;

// Extracts a double as the standard's numeric extraction does in the "C" locale, with
// the same stream states and stored values, but takes from the stream only characters
// that can continue a decimal number: an optional sign, digits with at most one point,
// then an exponent. Some libraries (libc++) first take every character that could
// belong to any number, hexadecimal and "nan" included, and so eat the start of the
// name that follows a record's homework.
std::istream& read_number(std::istream& in, double& x)
{
    const std::istream::sentry ok(in);
    if (!ok) {
        return in;
    }
    std::ios_base::iostate state = std::ios_base::goodbit;
    std::string text;
    try {
        std::streambuf& buf = *in.rdbuf();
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
