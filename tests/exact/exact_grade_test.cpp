// Verdicts and printed grades decided on the decimals as typed, however many digits they
// hold: the doubles they read as would decide some of these the other way.
#include "exact/exact_grade.h"

#include <gtest/gtest.h>

#include <string>

#include "fails_bench/grade.h"
#include "report_testing.h"

using namespace fails_bench;

namespace {

TEST(ExactTyped, DecidesAndPrintsFromWhatWasTyped)
{
    const struct {
        const char* line;
        const char* report;  // empty when the student passes
    } cases[] = {
        // Each grade's double lies on the other side of 60, or prints other digits.
        {"S -1.880084E-1 -9124.06 9274.154004199999", "S 59.9999999999996\n"},
        {"T 0.0462 8e3 -7850.02310000000075", "T 59.9999999999997\n"},
        {"U 60 60 59.99999999999999999", "U 59.999999999999999996\n"},
        {"V 60 60 59.999999999999993", "V 59.999999999999997\n"},
        {"W 60 60 60.00000000000000000001", ""},
        // A subnormal score keeps every digit it was typed with.
        {"A 1.23456789e-320 0 0", "A 2.46913578e-321\n"},
        {"Z 0e-999 -0.0 0", "Z 0\n"},
        // The middle homework scores in exact order, where their doubles tie.
        {"M 60 60 60 59.99999999999999999999 60.00000000000000000001", ""},
        {"N 60 60 60.00000000000000000001 59.99999999999999999999 59.999999999999999999999",
         "N 59.9999999999999999999996\n"},
        {"P 60 60 59.99999999999999999999 60.00000000000000000001", ""},
        {"Q 60 60 59.99999999999999999999 60 1 100", "Q 59.999999999999999999998\n"},
        // Long mantissas and far exponents, written differently.
        {"R 6000000000000000000000000000000e-29 0.6e2 59999999999999999999999999999999e-30",
         "R 59.9999999999999999999999999999996\n"},
        {"L 60 60 5999999999999999999999999999999999999999999999999999.9e-50",
         "L 59.9999999999999999999999999999999999999999999999999996\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(graded(std::string(c.line) + "\n", 1 << 16, 1), c.report);
    }
}

TEST(ExactTyped, RecordsKeepTheShortestDecimalRule)
{
    // A record holds doubles only: 59.99999999999999999 is the double 60, which passes.
    EXPECT_FALSE(fgrade(Student_info{"U", 60, 60, {59.99999999999999999}}));
    EXPECT_TRUE(fgrade(Student_info{"V", 60, 60, {59.999999999999993}}));
}

}  // namespace
