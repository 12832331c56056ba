#include "median.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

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

TEST(Median, EmptySequenceThrows)
{
    EXPECT_THAT([] { median({}); },
                ThrowsMessage<std::domain_error>(StrEq("median of an empty vector")));
}

}  // namespace
