// A number's decimal text times 100, as a workbook's percentage cell is written out.
#include "exact/percent.h"

#include <gtest/gtest.h>

#include <string>

using namespace fails_bench;

namespace {

TEST(AppendPercent, ValueTimesHundredOnTheDecimalText)
{
    const std::string kThirtyNineZeros(39, '0');
    const std::string kTwentyZeros(20, '0');
    const struct {
        std::string stored;
        std::string written;
    } cases[] = {
        // The point moves two places, within the digits, onto their end or past it.
        {"0.746", "74.6%"},
        {"0.5", "50%"},
        {"12.345", "1234.5%"},
        {"0.1", "10%"},
        {"0.01", "1%"},
        {"1", "100%"},
        {"123", "12300%"},
        {"0.005", "0.5%"},
        {"0.00001", "0.001%"},
        // Signs, and the forms a number may be written in.
        {"-0.5", "-50%"},
        {"-0.005", "-0.5%"},
        {"+.5", "50%"},
        {".5", "50%"},
        {"5.", "500%"},
        {"007.50", "750%"},
        {"1E-3", "0.1%"},
        {"7.46E-1", "74.6%"},
        {"1.25E-1", "12.5%"},
        {"-1.25E-1", "-12.5%"},
        {"2.5e-1", "25%"},
        {"1.5E+2", "15000%"},
        // Zero has no sign, however it is written.
        {"0", "0%"},
        {"-0", "0%"},
        {"-0.000", "0%"},
        {"0E+5", "0%"},
        // Every digit kept, where a double would round.
        {"0.59999999999999998", "59.999999999999998%"},
        {"3.14159265358979323846264338327950288419716939937510",
         "314.15926535897932384626433832795028841971693993751%"},
        {"-0.000123456789012345678901234567890", "-0.012345678901234567890123456789%"},
        // Written out in full up to 40 digits before the point and 20 zeros after it; an
        // exponent beyond.
        {"1E37", "1" + kThirtyNineZeros + "%"},
        {"1E38", "1E40%"},
        {"-1.5E+38", "-1.5E40%"},
        {"2.5E+50", "2.5E52%"},
        {"1E-23", "0." + kTwentyZeros + "1%"},
        {"1E-24", "1E-22%"},
        {"1E-30", "1E-28%"},
        {"1E+999999999", "1E1000000001%"},
        {"1E-999999999", "1E-999999997%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Appended after what out holds.
        std::string out = "x,";
        EXPECT_TRUE(append_percent(out, c.stored));
        EXPECT_EQ(out, "x," + c.written);
    }
    for (const std::string bad :
         {"", "abc", "+", "-", ".", "--1", "+-1", " 1", "1 ", "1,5", "1.5%", "1e", "1e+", "E5",
          "1E5.5", "1.2.3", "0x10", "inf", "1E+9999999999"}) {
        SCOPED_TRACE(bad);
        std::string out = "x,";
        EXPECT_FALSE(append_percent(out, bad));
        EXPECT_EQ(out, "x,");
    }
}

}  // namespace
