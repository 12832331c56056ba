/*
 * Checks median by exact equality, not within a tolerance, on unsorted and repeated values, on
 * middle pairs whose sum leaves the range of a double, and on an empty vector, which must throw.
 * Table cases run under a trace that prints the input vector, so a failure names its case.
 */
#include "fails_bench/median.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

using namespace fails_bench;

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(Median, MiddleValueOfUnsortedInput)
{
    const struct {
        std::vector<double> vec;
        double expected;
    } cases[] = {
        {{50}, 50},          {{3, 1, 2}, 2}, {{1, 2, 3, 4}, 2.5}, {{4, 3, 2, 1}, 2.5},
        {{2, 4, 1, 3}, 2.5}, {{7, 7}, 7},    {{-1, 0.5}, -0.25},  {{90, 10, 80, 20, 70}, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.vec));
        EXPECT_EQ(median(c.vec), c.expected);
    }
}

TEST(Median, MiddlePairNearTheLargestDoubleDoesNotOverflow)
{
    constexpr double kMax = std::numeric_limits<double>::max();
    // The four-value case is given out of order: sorted, its middle pair is -1.7e308 and -5, whose
    // sum is still finite.
    const struct {
        std::vector<double> vec;
        double expected;
    } cases[] = {
        {{1.7e308, 1.7e308}, 1.7e308},
        {{-1.7e308, -1.7e308, 0, -5}, (-1.7e308 - 5) / 2},
        {{kMax, kMax}, kMax},
        {{-kMax, -kMax}, -kMax},
        {{kMax, std::nextafter(kMax, 0.0)}, kMax / 2 + std::nextafter(kMax, 0.0) / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.vec));
        EXPECT_EQ(median(c.vec), c.expected);
    }
    // A sum that does not overflow is halved as before, bit for bit.
    EXPECT_EQ(median({0.1, 0.2}), (0.1 + 0.2) / 2);
    EXPECT_EQ(median({1e308, 5e307}), (1e308 + 5e307) / 2);
    // Half of the smallest subnormal lies midway between 0 and that subnormal, and ties go to the
    // even neighbour, 0.
    EXPECT_EQ(median({std::numeric_limits<double>::denorm_min(), 0}), 0);
}

TEST(Median, EmptySequenceThrows)
{
    EXPECT_THAT([] { median({}); },
                ThrowsMessage<std::domain_error>(StrEq("median of an empty vector")));
}

}  // namespace
