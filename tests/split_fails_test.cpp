/*
 * Checks that split_fails leaves the passing students in the vector it is given and returns the
 * failing ones, both in their entry order. Each case runs on a copy of its entry, and what is left
 * of the copy is compared with the expected records. The second test places a student without
 * homework first, in the middle and last, and expects the same exception and an unchanged vector
 * each time.
 */
#include "fails_bench/split_fails.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "student_testing.h"

using namespace fails_bench;

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(SplitFails, KeepsBothPartsInTheirOrder)
{
    const struct {
        const char* shape;
        std::vector<Student_info> entry;
        std::vector<Student_info> kept;
        std::vector<Student_info> fails;
    } cases[] = {
        {"empty", {}, {}, {}},
        {"mixed",
         {passing("A"), failing("B"), passing("C"), passing("D")},
         {passing("A"), passing("C"), passing("D")},
         {failing("B")}},
        {"all fail", {failing("A"), failing("B")}, {}, {failing("A"), failing("B")}},
        {"all pass", {passing("A"), passing("B")}, {passing("A"), passing("B")}, {}},
        {"fails around passes",
         {failing("A"), passing("B"), passing("C"), failing("D"), failing("E"), passing("F")},
         {passing("B"), passing("C"), passing("F")},
         {failing("A"), failing("D"), failing("E")}},
        // The verdict at the pass mark is the exact one: 86, 86 and 21 weigh 60.
        {"pass mark",
         {student("D", 86, 86, {21}), student("F", 59.99, 60, {60})},
         {student("D", 86, 86, {21})},
         {student("F", 59.99, 60, {60})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        std::vector<Student_info> students = c.entry;
        const std::vector<Student_info> fails = split_fails(students);
        // The operator== of student_testing.h compares the name, both scores and the homework, so
        // a right name with another student's scores still shows.
        EXPECT_EQ(students, c.kept);
        EXPECT_EQ(fails, c.fails);
    }
}

TEST(SplitFails, GradingErrorLeavesClassAsItWas)
{
    // In the second and third entries a failing student stands before the one who throws, so
    // moving records out before all are graded would show.
    for (const std::vector<Student_info>& entry : {
             std::vector<Student_info>{idle("A"), passing("B"), failing("C")},
             std::vector<Student_info>{failing("A"), passing("B"), idle("C"), failing("D")},
             std::vector<Student_info>{passing("A"), failing("B"), idle("C")},
         }) {
        SCOPED_TRACE(::testing::PrintToString(entry));
        std::vector<Student_info> students = entry;
        EXPECT_THAT([&] { split_fails(students); },
                    ThrowsMessage<std::domain_error>(StrEq("student has done no homework")));
        EXPECT_EQ(students, entry);
    }
}

}  // namespace
