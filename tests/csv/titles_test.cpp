// A column's header read as a teacher means it: by the words of its title, once the
// decorations that learning platforms add are dropped; computed columns never scores.
#include "csv/titles.h"

#include <gtest/gtest.h>

using namespace fails_bench;

namespace {

TEST(ColumnTitles, AreReadByTheirWordsOnceDecorationsAreDropped)
{
    const struct {
        const char* header;
        Title_kind kind;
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const Title t = read_title(c.header);
        EXPECT_EQ(t.kind, c.kind);
        if (t.kind != Title_kind::other && t.kind != Title_kind::computed &&
            t.kind != Title_kind::availability && t.kind != Title_kind::username) {
            EXPECT_EQ(t.exact, c.exact);
        }
    }
}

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
        SCOPED_TRACE(std::string(c.option) + " / " + c.header);
        EXPECT_EQ(option_names(c.option, c.header), c.names);
    }
}

}  // namespace
