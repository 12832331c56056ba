#include "Student_info.h"

#include <gtest/gtest.h>

#include <string>

#include "student_testing.h"

namespace {

TEST(Compare, OrdersByNameBytesAsUnsigned)
{
    const struct {
        std::string x;
        std::string y;
        bool x_first;
        bool y_first;
    } cases[] = {
        {"Test", "Test", false, false},
        {"Ann", "Bob", true, false},
        {"Ann", "Anna", true, false},  // a prefix orders first
        {"", "A", true, false},
        {"Zed", "ann", true, false},           // upper case before lower case
        {"zed", "\xC3\x89mile", true, false},  // bytes of 128 and above after ASCII
        {"Ann\x7F", "Ann\x80", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x + " vs " + c.y);
        // Scores must play no part in the ordering.
        const Student_info x = student(c.x, 100, 100, {100});
        const Student_info y = student(c.y, 0, 0, {});
        EXPECT_EQ(compare(x, y), c.x_first);
        EXPECT_EQ(compare(y, x), c.y_first);
    }
}

}  // namespace
