/*
 * Checks the arithmetic of grading: 20% of the midterm, 40% of the final and 40% of the median
 * homework, failing below 60. The same scores go in as a Student_info, as separate values with a
 * vector, or as a pointer range, and the forms must agree. The numeric grade is a double, while
 * the verdict and the text are held to the exact value, so many cases sit right at 60 or at the
 * ends of the double's range. Missing homework is an exception, not a zero.
 */
#include "fails_bench/grade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "exact/terms.h"
#include "student_testing.h"

using namespace fails_bench;

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// 'Median' takes the 40 from 100, 40 and 0, so its grade is 10 + 20 + 16 = 46; the mean would give
// about 48.7. 'Pair' has an even count, whose median is (60 + 90) / 2 = 75: 16 + 28 + 30 = 74.
TEST(Grade, WeightsScoresAndFailsBelowSixty)
{
    const struct {
        Student_info s;
        double expected;
        bool fails;
    } cases[] = {
        {student("Test", 60, 50, {50}), 52, true},
        {student("Even", 60, 60, {60}), 60, false},
        {student("Above", 59, 61, {60}), 60.2, false},
        {student("Zero", 0, 0, {0}), 0, true},
        {student("Full", 100, 100, {100}), 100, false},
        // Homework counts through its median, not its mean.
        {student("Median", 50, 50, {100, 40, 0}), 46, true},
        {student("Pair", 80, 70, {40, 60, 90, 100}), 74, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s.name);
        // This comparison allows a few units in the last place, since a grade such as 60.2 need
        // not be exact in double. The verdict gets no such tolerance.
        EXPECT_DOUBLE_EQ(grade(c.s), c.expected);
        EXPECT_DOUBLE_EQ(grade(c.s.midterm, c.s.final, c.s.homework), c.expected);
        EXPECT_EQ(fgrade(c.s), c.fails);
    }
}

// Comparing a double sum with 60 would not do: rounding can put an exact 60 just below it. 'Edge1'
// is 17.2 + 34.4 + 8.4 = 60 and passes, while 'Hundredth' is 11.998 + 24 + 24 = 59.998 and fails.
TEST(Grade, VerdictAtThePassMarkIsTheExactOne)
{
    // Large terms must not hide what is left: 'Cancel' is 6e16 - 6e16 + 0 = 0 and fails, 'Ten17'
    // leaves 0.4 * 150 = 60 and passes. In 'Ovf' and 'Sixty' the two homework scores add up to
    // more than a double holds, though their median is in range.
    const struct {
        Student_info s;
        bool fails;
    } cases[] = {
        // Each weighs exactly 60, though in double the sum lands a unit below it.
        {student("Edge1", 86, 86, {21}), false},
        {student("Edge2", 86, 81, {26}), false},
        {student("Edge3", 81, 81, {28.5}), false},
        {student("Pair", 86, 86, {20, 22}), false},
        // A real shortfall fails, however small the scores' decimals make it.
        {student("Hundredth", 59.99, 60, {60}), true},
        {student("Thousandth", 60, 60, {59.999}), true},
        {student("Millionth", 60, 59.999999, {60}), true},
        {student("TenDecimals", 60, 60, {59.9999999999}), true},
        {student("Ten17", 1e17, -5e16, {150}), false},
        {student("Decimals", 59.9, 60.05, {60}), false},
        {student("Tenth", 0.1, 74.95, {75}), false},
        // Far from 60, rounding is no excuse either.
        {student("Huge", -1e300, 1e300, {-1e300}), true},
        {student("MinusInfinity", -std::numeric_limits<double>::infinity(), 60, {60}), true},
        // Large terms that cancel: the grade is what is left, however large they were.
        {student("Cancel", 300000000000000000, -150000000000000000, {0}), true},
        {student("Ovf", -1.7e308, -1.7e308, {1.7e308, 1.7e308}), true},
        {student("Sixty", 300, 1.7e308, {-1.7e308, -1.7e308}), false},
        {student("Max", 300, std::numeric_limits<double>::max(),
                 {-std::numeric_limits<double>::max()}),
         false},
        // Near-ties below 60 with many decimals fail: 59.99999999999996 and 59.99999999999998.
        {student("H", 60, 60, {59.9999999999999}), true},
        {student("A", -1e-13, 75, {75}), true},
        {student("B", 0.0001999999999, 75, {74.9999}), true},
        {student("Above", 60, 60, {60.0000000000001}), false},
        // Scores at both ends of the double's range.
        {student("Tiny", 300, 0, {std::numeric_limits<double>::denorm_min()}), false},
        {student("TinyBelow", 300, -std::numeric_limits<double>::denorm_min(), {0}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s.name);
        EXPECT_EQ(fgrade(c.s), c.fails);
        // The same scores held outside a record.
        std::vector<double> hw = c.s.homework;
        EXPECT_EQ(fgrade(c.s.midterm, c.s.final, hw.data(), hw.data() + hw.size()), c.fails);
    }
}

TEST(Grade, ScoresGiveTheVerdictOfTheirMiddle)
{
    // Only the middle homework scores count: the whole homework, or its middle pair alone.
    double whole[] = {100, 20, 0, 22};
    double pair[] = {22, 20};
    double middle[] = {21};
    EXPECT_FALSE(fgrade(86, 86, whole, whole + 4));
    EXPECT_FALSE(fgrade(86, 86, pair, pair + 2));
    EXPECT_FALSE(fgrade(86, 86, middle, middle + 1));
    // The middle scores 20 and 21.9999999999 have the median 20.99999999995, which makes the grade
    // 59.99999999998, short of 60 by 2e-11.
    double below[] = {100, 20, 0, 21.9999999999};
    EXPECT_TRUE(fgrade(86, 86, below, below + 4));
    EXPECT_THAT([] { fgrade(86, 86, nullptr, nullptr); },
                ThrowsMessage<std::domain_error>(StrEq("student has done no homework")));
}

TEST(Grade, TextIsTheReportsGrade)
{
    // 'Round' has one score three times, so that is its grade: the thirteenth digit is a 5 with
    // nothing after it, and the tie goes to the even 2. 'Hair' is 60 - 0.4 * 1e-13, which twelve
    // digits would show as a passing 60.
    const struct {
        Student_info s;
        const char* text;
    } cases[] = {
        {student("Whole", 90, 80, {70, 100, 85}), "84"},
        {student("Zero", 0, 0, {0}), "0"},
        // Exactly 60 reads 60, though the double lies a unit below it.
        {student("Edge1", 86, 86, {21}), "60"},
        {student("Pair", 86, 86, {20, 22}), "60"},
        {student("Decimals", 59.9, 60.05, {60}), "60"},
        // Twelve significant digits, rounded half-even on the exact grade.
        {student("Round", 58.12345678915, 58.12345678915, {58.12345678915}), "58.1234567892"},
        {student("Small", 1e-5, 1e-5, {1e-5}), "1e-05"},
        // Failing a hair below 60: as many digits as keep it below.
        {student("Hair", 60, 60, {59.9999999999999}), "59.99999999999996"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s.name);
        EXPECT_EQ(grade_text(c.s), c.text);
    }
    EXPECT_THAT([] { grade_text(student("Idle", 90, 90, {})); },
                ThrowsMessage<std::domain_error>(StrEq("student has done no homework")));
    // fgrade gives a verdict on infinite and NaN scores, but grade_text must refuse them.
    const double inf = std::numeric_limits<double>::infinity();
    for (const Student_info& s :
         {student("Inf", inf, 60, {60}),
          student("Nan", 60, 60, {std::numeric_limits<double>::quiet_NaN()})}) {
        SCOPED_TRACE(s.name);
        EXPECT_THAT([&] { grade_text(s); },
                    ThrowsMessage<std::domain_error>(StrEq("score is not finite")));
    }
}

TEST(Grade, TermsHoldTheMiddleScores)
{
    const struct {
        std::vector<double> hw;
        double low;
        double high;
    } cases[] = {
        {{50}, 50, 50}, {{3, 1, 2}, 2, 2}, {{4, 1, 3, 2}, 2, 3}, {{90, 10, 80, 20, 70, 30}, 30, 70},
        {{7, 7}, 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.hw));
        // A copy, because grade_terms may reorder the range it is given.
        std::vector<double> hw = c.hw;
        const Grade_terms t = grade_terms(60, 50, hw.data(), hw.data() + hw.size());
        EXPECT_EQ(t.midterm, 60);
        EXPECT_EQ(t.final, 50);
        EXPECT_EQ(t.low, c.low);
        EXPECT_EQ(t.high, c.high);
        // The same grade as the record's, whose median sorts a copy.
        EXPECT_EQ(grade(t), grade(60, 50, c.hw));
    }
    double* none = nullptr;
    EXPECT_THAT([&] { grade_terms(1, 2, none, none); },
                ThrowsMessage<std::domain_error>(StrEq("student has done no homework")));
}

TEST(Grade, TypedScoresKeepTheirTextsWhileTheMiddleIsFound)
{
    // Few scores are put in order outright, many go through nth_element: each text must
    // move with its value either way.
    const struct {
        std::vector<double> hw;
        double low;
        double high;
    } cases[] = {
        {{50}, 50, 50},
        {{90, 10, 80, 20, 70, 30}, 30, 70},
        {{5, 3, 5, 1, 4}, 4, 4},
        {{14, 2, 13, 1, 12, 3, 11, 4, 10, 5, 9, 6, 8, 7}, 7, 8},
        {{15, 2, 13, 1, 12, 3, 11, 4, 10, 5, 9, 6, 8, 7, 14, 0, 16}, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.hw));
        // Filled completely before the scores are built from it and left unchanged afterwards, so
        // its strings stay in place even if a score only refers to its text.
        std::vector<std::string> texts;
        for (const double x : c.hw) {
            texts.push_back(std::to_string(x));
        }
        std::vector<Typed_score> hw;
        for (std::size_t i = 0; i != c.hw.size(); ++i) {
            hw.push_back(Typed_score{c.hw[i], texts[i]});
        }
        const Grade_terms t = grade_terms(60, 50, hw.data(), hw.data() + hw.size());
        EXPECT_EQ(t.low, c.low);
        EXPECT_EQ(t.high, c.high);
        std::vector<std::string> moved;
        for (const Typed_score& s : hw) {
            // Makes the text anew from the value to check each pair. The unordered comparison
            // after the loop shows that no text was lost or doubled.
            EXPECT_EQ(s.text, std::to_string(s.value));
            moved.emplace_back(s.text);
        }
        EXPECT_THAT(moved, ::testing::UnorderedElementsAreArray(texts));
    }
}

TEST(Grade, ScalarFormIsTheWeightedSum)
{
    EXPECT_EQ(grade(60, 50, 50), 52);
    EXPECT_DOUBLE_EQ(grade(10, 20, 30), 22);
}

// A NaN midterm makes the weighted sum NaN, which is not below 60. Testing for 'not at least 60'
// instead would turn this verdict around.
TEST(Grade, NotANumberDoesNotFail)
{
    const Student_info s = student("Nan", std::numeric_limits<double>::quiet_NaN(), 50, {50});
    EXPECT_FALSE(fgrade(s));
}

TEST(Grade, NoHomeworkThrowsItsOwnMessage)
{
    const Student_info s = student("Idle", 90, 90, {});
    const auto no_homework =
        ThrowsMessage<std::domain_error>(StrEq("student has done no homework"));
    EXPECT_THAT([&] { grade(s); }, no_homework);
    EXPECT_THAT([&] { fgrade(s); }, no_homework);
    EXPECT_THAT([&] { grade(s.midterm, s.final, s.homework); }, no_homework);
}

}  // namespace
