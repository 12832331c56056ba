/*
 * Checks both results of extract_fails: the vector it returns and the class it rewrites in place.
 * Each case works on a fresh copy of its table entry and compares whole vectors, so order counts
 * as much as membership. The second test makes grading throw and expects the class back unchanged.
 */
#include "fails_bench/fails_iters.h"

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

TEST(ExtractFails, SplitsClassIntoFailsInOrderAndPassesReversed)
{
    const struct {
        const char* shape;
        std::vector<Student_info> entry;
        // What stays in the class comes out reversed, as each pass goes in at the front: A, C, D
        // are left as D, C, A.
        std::vector<Student_info> kept;
        std::vector<Student_info> fails;
    } cases[] = {
        {"empty", {}, {}, {}},
        {"mixed",
         {passing("A"), failing("B"), passing("C"), passing("D")},
         {passing("D"), passing("C"), passing("A")},
         {failing("B")}},
        {"all fail",
         {failing("A"), failing("B"), failing("C")},
         {},
         {failing("A"), failing("B"), failing("C")}},
        {"all pass",
         {passing("A"), passing("B"), passing("C")},
         {passing("C"), passing("B"), passing("A")},
         {}},
        {"one pass", {passing("A")}, {passing("A")}, {}},
        {"one fail", {failing("A")}, {}, {failing("A")}},
        {"fails around a pass",
         {failing("A"), passing("B"), failing("C")},
         {passing("B")},
         {failing("A"), failing("C")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        // A copy has no spare capacity, so the first front insertion reallocates while
        // copying an element of the very vector it grows.
        std::vector<Student_info> students = c.entry;
        const std::vector<Student_info> fails = extract_fails(students);
        EXPECT_EQ(students, c.kept);
        EXPECT_EQ(fails, c.fails);
    }
}

TEST(ExtractFails, GradingErrorLeavesClassAsItWas)
{
    // The idle student's place varies because a class rearranged student by student could already
    // be altered when the throw comes, as with A and B ahead of C.
    const struct {
        const char* shape;
        std::vector<Student_info> entry;
    } cases[] = {
        {"idle first", {idle("A"), passing("B"), failing("C")}},
        {"idle after passes", {passing("A"), passing("B"), idle("C"), failing("D")}},
        {"idle last", {passing("A"), failing("B"), passing("C"), idle("D")}},
        {"idle after fails", {failing("A"), failing("B"), idle("C"), passing("D")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        std::vector<Student_info> students = c.entry;
        // The matcher makes the call itself, hence the lambda, and requires both the exception
        // type and its exact message.
        EXPECT_THAT([&] { extract_fails(students); },
                    ThrowsMessage<std::domain_error>(StrEq("student has done no homework")));
        EXPECT_EQ(students, c.entry);
    }
}

}  // namespace
