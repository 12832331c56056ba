/*
 * Checks both directions between text and double: parse_number reads a character range into a
 * double and reports a status, and format_grade writes a grade into a caller's buffer and returns
 * its length. Results are compared exactly, including what a refused text leaves in the output
 * variable.
 */
#include "number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(ParseNumber, AcceptsOnlyAWholeFiniteDecimalNumber)
{
    constexpr double kMax = std::numeric_limits<double>::max();
    // Underflow counts as ok and gives 0, while overflow is reported and still stores the largest
    // finite double with the text's sign.
    const struct {
        std::string text;
        Number_parse result;
        double x;  // what x holds afterwards; it starts at -1
    } cases[] = {
        {"60", Number_parse::ok, 60},
        {"-7.25", Number_parse::ok, -7.25},
        {"+.5", Number_parse::ok, 0.5},
        {"5.", Number_parse::ok, 5},
        {"1E-1", Number_parse::ok, 0.1},
        {"2.5e+1", Number_parse::ok, 25},
        {"1e-400", Number_parse::ok, 0},
        {"1e400", Number_parse::out_of_range, kMax},
        {"-1e400", Number_parse::out_of_range, -kMax},
        {"", Number_parse::invalid, -1},
        {"+", Number_parse::invalid, -1},
        {"+-1", Number_parse::invalid, -1},
        {"++1", Number_parse::invalid, -1},
        {" 1", Number_parse::invalid, -1},
        {"1 ", Number_parse::invalid, -1},
        {"70,5", Number_parse::invalid, -1},
        {"1.2.3", Number_parse::invalid, -1},
        {"1e", Number_parse::invalid, -1},
        {"0x1A", Number_parse::invalid, -1},
        {"inf", Number_parse::invalid, -1},
        {"-infinity", Number_parse::invalid, -1},
        {"nan", Number_parse::invalid, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No valid case yields -1, so finding it afterwards shows that invalid text left x
        // untouched.
        double x = -1;
        EXPECT_EQ(parse_number(c.text.data(), c.text.data() + c.text.size(), x), c.result);
        EXPECT_EQ(x, c.x);
    }
}

TEST(FormatGrade, ReadsAsTheDecimalResult)
{
    // The flag decides how a grade just under 60 reads: a passing one may round to "60", a failing
    // one keeps enough digits to stay below it.
    const struct {
        double g;
        bool failing;
        const char* text;
    } cases[] = {
        {52, true, "52"},
        {0.2 * 55 + 0.4 * 61 + 0.4 * 58, true, "58.6"},  // 58.599999999999994 in full
        {0.2 * 59.99 + 0.4 * 60 + 0.4 * 60, true, "59.998"},
        {0.2 * 86 + 0.4 * 86 + 0.4 * 21, false, "60"},  // a unit below 60, and passing
        {100, false, "100"},
        {-0.5, true, "-0.5"},
        // Failing a hair below 60: written in full rather than as "60".
        {std::nextafter(60.0, 0.0), true, "59.99999999999999"},
        {59.9999999999999, true, "59.9999999999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char buf[kGradeTextSize];
        // The string takes exactly the returned number of characters, so the check does not depend
        // on a terminating zero in buf.
        EXPECT_EQ(std::string(buf, format_grade(buf, c.g, c.failing)), c.text);
    }
}

}  // namespace
