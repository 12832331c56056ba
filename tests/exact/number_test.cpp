#include "exact/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "exact/verdict.h"

using namespace fails_bench;

namespace {

TEST(ParseNumber, AcceptsOnlyAWholeFiniteDecimalNumberAndAScoreThatKeepsItsValue)
{
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr Number_parse ok = Number_parse::ok;
    constexpr Number_parse invalid = Number_parse::invalid;
    constexpr Number_parse out_of_range = Number_parse::out_of_range;
    const struct {
        std::string text;
        Number_parse number;  // what parse_number says
        Number_parse score;   // what parse_score says
        double x;             // what x holds afterwards, for both; it starts at -1
    } cases[] = {
        {"60", ok, ok, 60},
        {"-7.25", ok, ok, -7.25},
        {"+.5", ok, ok, 0.5},
        {"5.", ok, ok, 5},
        {"1E-1", ok, ok, 0.1},
        {"2.5e+1", ok, ok, 25},
        {"-0", ok, ok, -0.0},
        {"0.000", ok, ok, 0},
        {"12345678901234567890", ok, ok, 12345678901234567890.0},
        {"5e-324", ok, ok, 5e-324},
        // A zero that is written as one is a score of 0; a nonzero number too small for a
        // double is no score, whatever digits come before its exponent.
        {"0e-400", ok, ok, 0},
        {"-0.0E-999", ok, ok, -0.0},
        {"1e-400", ok, out_of_range, 0},
        {"-1e-400", ok, out_of_range, -0.0},
        {"+0.0001e-400", ok, out_of_range, 0},
        {"2e-324", ok, out_of_range, 0},
        {"1e400", out_of_range, out_of_range, kMax},
        {"-1e400", out_of_range, out_of_range, -kMax},
        {"", invalid, invalid, -1},
        {"+", invalid, invalid, -1},
        {"+-1", invalid, invalid, -1},
        {"++1", invalid, invalid, -1},
        {" 1", invalid, invalid, -1},
        {"1 ", invalid, invalid, -1},
        {"1e-400 ", invalid, invalid, -1},
        {"70,5", invalid, invalid, -1},
        {"1.2.3", invalid, invalid, -1},
        {"1e", invalid, invalid, -1},
        {"0x1A", invalid, invalid, -1},
        {"inf", invalid, invalid, -1},
        {"-infinity", invalid, invalid, -1},
        {"nan", invalid, invalid, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const char* const first = c.text.data();
        const char* const last = first + c.text.size();
        double x = -1;
        EXPECT_EQ(parse_number(first, last, x), c.number);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(std::signbit(x), std::signbit(c.x));
        x = -1;
        EXPECT_EQ(parse_score(first, last, x), c.score);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(std::signbit(x), std::signbit(c.x));
    }
}

// How fast_float alone reads the start of text, with the leading plus that parse_number
// takes: what read_number's quick path must agree with, byte for byte.
Number_read fast_float_read(const std::string& text)
{
    const char* const first = text.data();
    const char* const last = first + text.size();
    const char* start = first;
    if (start != last && *start == '+') {
        ++start;
        if (start != last && (*start == '+' || *start == '-')) {
            return {Number_parse::invalid, 0, first};
        }
    }
    double value = 0;
    const fast_float::from_chars_result r = fast_float::from_chars(start, last, value);
    if (r.ec != std::errc()) {
        return {Number_parse::invalid, 0, first};
    }
    if (std::isnan(value)) {
        return {Number_parse::invalid, 0, r.ptr};
    }
    double x = value;
    const Number_parse result =
        std::isfinite(value) ? Number_parse::ok : classify_infinite(start, r.ptr, value, x);
    return {result, x, r.ptr};
}

void expect_read_as_fast_float(const std::string& text)
{
    SCOPED_TRACE("'" + text + "'");
    const Number_read got = read_number(text.data(), text.data() + text.size());
    const Number_read want = fast_float_read(text);
    EXPECT_EQ(got.result, want.result);
    EXPECT_EQ(got.end - text.data(), want.end - text.data());
    // Bit for bit: the sign of a zero counts.
    EXPECT_EQ(std::signbit(got.value), std::signbit(want.value));
    EXPECT_EQ(got.value, want.value);
}

TEST(ReadNumber, ReadsEveryStartAsFastFloatDoes)
{
    // The edges of the quick path for short decimals, and what lies past them.
    for (const std::string text : {"0",
                                   "-0",
                                   "-0.0",
                                   "0.",
                                   ".5",
                                   "-.5",
                                   "5.",
                                   "-",
                                   ".",
                                   "-.",
                                   "58.6",
                                   "0.1",
                                   "84.5 90",
                                   "84.5\t90",
                                   "12x",
                                   "1.5.2",
                                   "1.5e3",
                                   "1.5E-3",
                                   "1e",
                                   "-+5",
                                   "+5",
                                   "+.5",
                                   "123456789012345",
                                   "12345678901234.5",
                                   "0.000000000000001",
                                   "1234567890123456",
                                   "9007199254740993",
                                   "00000000000000001",
                                   "0.1000000000000000055511151231257827"}) {
        expect_read_as_fast_float(text);
    }
    // Short strings of these bytes, and longer runs of digits with a point, which the quick
    // path must leave to fast_float past fifteen digits; from a fixed seed.
    std::mt19937 random(20240611);
    const std::string bytes = "0123456789000.....--+eE x\t,";
    std::uniform_int_distribution<std::size_t> length(0, 20);
    std::uniform_int_distribution<std::size_t> pick(0, bytes.size() - 1);
    std::uniform_int_distribution<int> digit('0', '9');
    for (int i = 0; i != 100000; ++i) {
        std::string text(length(random), ' ');
        for (char& c : text) {
            c = bytes[pick(random)];
        }
        expect_read_as_fast_float(text);
        std::string digits(length(random) + 1, ' ');
        for (char& c : digits) {
            c = static_cast<char>(digit(random));
        }
        digits.insert(length(random) % digits.size(), ".");
        expect_read_as_fast_float(digits);
    }
}

Grade_terms terms(double midterm, double final, std::vector<double> hw)
{
    return grade_terms(midterm, final, hw.data(), hw.data() + hw.size());
}

TEST(AppendGrade, WritesTheExactGradeToTwelveDigits)
{
    constexpr double kMax = std::numeric_limits<double>::max();
    // 60 less 0.4 times the smallest double, 2e-324, in full.
    const std::string kJustBelowSixty = "59." + std::string(323, '9') + "8";
    const struct {
        Grade_terms t;
        bool failing;
        const char* text;
    } cases[] = {
        {terms(60, 50, {50}), true, "52"},
        {terms(55, 61, {58}), true, "58.6"},  // 58.599999999999994 in double
        {terms(59.99, 60, {60}), true, "59.998"},
        {terms(86, 86, {21}), false, "60"},  // a unit below 60 in double, and passing
        {terms(100, 100, {100}), false, "100"},
        {terms(-2.5, 0, {0}), true, "-0.5"},
        {terms(1e17, -5e16, {149}), true, "59.6"},
        // An exact zero has no sign.
        {terms(-0.0, -0.0, {-0.0}), true, "0"},
        {terms(3e17, -1.5e17, {0}), true, "0"},
        // Ties at the twelfth digit round half to even, whatever the double says.
        {terms(58.12345678905, 58.12345678905, {58.12345678905}), true, "58.123456789"},
        {terms(58.12345678915, 58.12345678915, {58.12345678915}), true, "58.1234567892"},
        {terms(1.00000000000500, 1.00000000000500, {1.00000000000500}), true, "1"},
        {terms(1.00000000001500, 1.00000000001500, {1.00000000001500}), true, "1.00000000002"},
        // Failing a hair below 60: as many digits as keep it below.
        {terms(60, 60, {59.9999999999999}), true, "59.99999999999996"},
        {terms(-1e-13, 75, {75}), true, "59.99999999999998"},
        {terms(0.0001999999999, 75, {74.9999}), true, "59.99999999999998"},
        {terms(300, -5e-324, {0}), true, kJustBelowSixty.c_str()},
        // The far ends of the range.
        {terms(-1.7e308, -1.7e308, {1.7e308, 1.7e308}), true, "-3.4e+307"},
        {terms(kMax, kMax, {kMax}), false, "1.79769313486e+308"},
        {terms(5e-324, 0, {0}), true, "1e-324"},
        {terms(1e-5, 1e-5, {1e-5}), true, "1e-05"},
        {terms(1e12, 1e12, {1e12}), false, "1e+12"},
        {terms(123456789012, 123456789012, {123456789012}), false, "123456789012"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Exact_grade exact;
        const Verdict v = judge(c.t, exact);
        EXPECT_EQ(v.fails, c.failing);
        std::string out = "x ";
        append_grade(out, c.t, v, exact);
        EXPECT_EQ(out, std::string("x ") + c.text);
    }
}

}  // namespace
