// A column's header read as a teacher means it: by the words of its title, once the
// decorations that learning platforms add are dropped; computed columns never scores.
#include "csv/titles.h"

#include <gtest/gtest.h>

using namespace fails_bench;

namespace {

// A kind is settled by the whole title, not by its first word. "HW 1" is homework, "Homework" with
// no number is homework_bare, "HW bonus" is homework_like, and "HW Avg" is computed. A change that
// matches on how a title begins would pass the plain rows here and fail on those last ones.
TEST(ColumnTitles, AreReadByTheirWordsOnceDecorationsAreDropped)
{
    const struct {
        const char* header;
        Title_kind kind;
        // True in rows whose header is a plain spelling such as "HW 1" or "hw_2", where case and
        // the underscore do not matter. It is false once a decoration had to be dropped, as in
        // "Homework 1 (201)", or for a looser spelling such as "Home Work 1" or "Surname".
        bool exact;
    } cases[] = {
        {"Midterm", Title_kind::midterm, true},
        {"Midterm Exam (12345)", Title_kind::midterm, false},
        {"Mid-term", Title_kind::midterm, false},
        {"Assignment: Midterm Exam (Real)", Title_kind::midterm, false},
        {"Midterm Exam [Total Pts: 100 Score] |12345", Title_kind::midterm, false},
        {"final", Title_kind::final, true},
        {"Quiz: Final Exam (Real)", Title_kind::final, false},
        {"HW 1", Title_kind::homework, true},
        {"hw_2", Title_kind::homework, true},
        {"Homework 3", Title_kind::homework, true},
        {"Home Work 1", Title_kind::homework, false},
        {"Assignment 2", Title_kind::homework, false},
        {"Homework 1 (201)", Title_kind::homework, false},
        {"Assignment: Homework 4 (Real)", Title_kind::homework, false},
        {"Homework", Title_kind::homework_bare, true},
        {"HW bonus", Title_kind::homework_like, false},
        // Computed columns are never scores, however they start.
        {"Homework Total", Title_kind::computed, false},
        {"HW Avg", Title_kind::computed, false},
        {"Homework %", Title_kind::computed, false},
        {"Homework Current Score", Title_kind::computed, false},
        {"Homework Unposted Final Score", Title_kind::computed, false},
        {"Final Score", Title_kind::computed, false},
        {"Unposted Final Score", Title_kind::computed, false},
        {"Current Score", Title_kind::computed, false},
        {"Course total (Real)", Title_kind::computed, false},
        {"Assignment: Midterm Exam (Percentage)", Title_kind::computed, false},
        {"Weighted Total [Total Pts: up to 0 Percentage] |1234", Title_kind::computed, false},
        {"Total [Total Pts: up to 300 Score] |1235", Title_kind::computed, false},
        {"Final Grade", Title_kind::computed, false},
        // Names, and what a platform adds beside them.
        {"Name", Title_kind::name, true},
        {"Student", Title_kind::student, true},
        {"First name", Title_kind::first_name, true},
        {"Surname", Title_kind::last_name, false},
        {"Student ID", Title_kind::other, false},
        {"Email address", Title_kind::other, false},
        {"Availability", Title_kind::availability, false},
        {"Username", Title_kind::username, false},
        {"Quiz: Quiz 1 (Real)", Title_kind::other, false},
        // Brightspace: an item's points under its name, never its subtotals or markers.
        {"Midterm Exam Points Grade <Numeric MaxPoints:100 Weight:20 Category:Exams>",
         Title_kind::midterm, false},
        {"Homework 3 Points Grade <Numeric MaxPoints:10>", Title_kind::homework, false},
        {"Homework 3 Grade Symbol <Selectbox>", Title_kind::computed, false},
        {"Homework Subtotal Numerator", Title_kind::computed, false},
        {"Exams Subtotal Denominator", Title_kind::computed, false},
        {"Calculated Final Grade Numerator", Title_kind::computed, false},
        {"End-of-Line Indicator", Title_kind::companion, false},
        // Gradescope's columns beside each assignment.
        {"Homework 1 - Max Points", Title_kind::maximum, false},
        {"Final Exam - Submission Time", Title_kind::companion, false},
        {"HW 2 - Lateness (H:M:S)", Title_kind::companion, false},
        // Sakai: points in brackets, and comments, also for an item another tool keeps.
        {"Final Exam [100]", Title_kind::final, false},
        {"* Midterm Exam", Title_kind::companion, false},
        {"# * Homework 1", Title_kind::companion, false},
        {"#Homework 1 [100]", Title_kind::homework, false},
        {"Student Name", Title_kind::name, false},
        // Canvas, with first and last names.
        {"LastName", Title_kind::last_name, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const Title t = read_title(c.header);
        // This does not stop the test, so a row with the wrong kind goes on to the check below and
        // the later rows still run.
        EXPECT_EQ(t.kind, c.kind);
        // For these four kinds exact is not compared, so the false in their rows states no
        // expectation. The condition looks at the kind that was read, not the one expected.
        // Companion and maximum columns are still compared.
        if (t.kind != Title_kind::other && t.kind != Title_kind::computed &&
            t.kind != Title_kind::availability && t.kind != Title_kind::username) {
            EXPECT_EQ(t.exact, c.exact);
        }
    }
}

// The maximum is kept as the header's own text: "100.00000" keeps its zeros and "12.5" its
// fraction. "up to 0" gives none, nor does a bracket that has a Weight but no MaxPoints. "[10]" is
// a maximum, while "(202)" in round brackets is not.
TEST(ColumnTitles, SayTheMaximumTheirPlatformStates)
{
    const struct {
        const char* header;
        const char* maximum;
        // The item whose maximum this column holds. "Homework 2 - Max Points" gives "Homework 2"
        // here and an empty maximum, since the number is in the column's cells and not in its
        // header; the other rows leave it empty.
        const char* of;
    } cases[] = {
        {"Midterm Exam [Total Pts: 10 Score] |12345", "10", ""},
        {"Midterm Exam [Total Pts: 100.00000 Score] |12345", "100.00000", ""},
        {"Weighted Total [Total Pts: up to 0 Percentage] |1234", "", ""},
        {"HW 1 Points Grade <Numeric MaxPoints:12.5 Weight:5 Category:Homework>", "12.5", ""},
        {"HW 1 Points Grade <Numeric Weight:5>", "", ""},
        {"Homework 2 [10]", "10", ""},
        {"Homework 2 (202)", "", ""},
        {"Homework 2 - Max Points", "", "Homework 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const Title t = read_title(c.header);
        EXPECT_EQ(t.maximum, c.maximum);
        EXPECT_EQ(t.of, c.of);
    }
}

// Both "100.0000000000000001" and "99.99999999999999999" become exactly 100 when parsed as a
// double, so only a check of the digits can turn them down. Leading zeros, outer spaces and zeros
// after a point or comma are allowed. A sign, an exponent or a point with no digit after it is
// not.
TEST(ColumnTitles, AMaximumIsAHundredByItsDigitsNotByADouble)
{
    const struct {
        const char* text;
        // The comma is the delicate case: "100,00" is a hundred with two decimals, but "100,000"
        // is refused, since it may as well mean a hundred thousand.
        bool hundred;
    } cases[] = {
        {"100", true},
        {"100.0", true},
        {"100.00000", true},
        {"0100", true},
        {"100,00", true},
        {" 100.00 ", true},
        {"10", false},
        {"1000", false},
        {"100.0000000000000001", false},
        {"99.99999999999999999", false},
        {"100,000", false},
        {"1e2", false},
        {"+100", false},
        {"100.", false},
        {"", false},
        {"1,00", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_hundred(c.text), c.hundred);
    }
}

// A pattern is held against the title's own letters, not its kind, so "hw*" misses "Homework 3"
// although both spellings read as homework. "Homework ?" does name "Assignment: Homework 4
// (Real)", because the decorations are dropped first. A name without wildcards must cover the
// whole title: "Final" does not name "Final Score".
TEST(ColumnTitles, OptionsNameAHeaderAsWrittenOrItsTitleOrByPattern)
{
    const struct {
        const char* option;
        const char* header;
        bool names;
    } cases[] = {
        {"Midterm Exam (12345)", "Midterm Exam (12345)", true},
        {"midterm exam", "Midterm Exam (12345)", true},
        {"HW*", "HW 3", true},
        {"hw*", "Homework 3", false},
        {"Homework ?", "Assignment: Homework 4 (Real)", true},
        {"Final", "Final Score", false},
    };
    for (const auto& c : cases) {
        // The first operand is made a std::string because two const char pointers cannot be added.
        SCOPED_TRACE(std::string(c.option) + " / " + c.header);
        EXPECT_EQ(option_names(c.option, c.header), c.names);
    }
}

}  // namespace
