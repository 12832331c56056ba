/*
 * Pins down how student records are ordered and how they are read from a stream. A table of inputs
 * is read record by record into one reused Student_info until a read fails, with the stream's
 * state checked after each read. Two tests call read_hw directly on streams already marked as
 * failed or ended. The last two read under a locale with a decimal comma, one of them with grouped
 * digits, which under libstdc++ is also compared with the standard extractions.
 */
#include "fails_bench/Student_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ios>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fails_bench/grade.h"
#include "student_testing.h"

using namespace fails_bench;

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Where char is signed, 0x80 is -128 and would sort before 0x7F, which is 127, so the pair
// "Ann\x7F" and "Ann\x80" shows whether bytes are compared as unsigned.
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
        // With no homework y cannot be graded, so an ordering that called grade would throw here.
        const Student_info y = student(c.y, 0, 0, {});
        EXPECT_EQ(compare(x, y), c.x_first);
        // Both directions are checked because a strict ordering must answer false twice for equal
        // names, as a sort requires.
        EXPECT_EQ(compare(y, x), c.y_first);
    }
}

using State = std::ios_base::iostate;
constexpr State kGood = std::ios_base::goodbit;
constexpr State kFail = std::ios_base::failbit;
// Running out of input while looking for a value sets both bits. A malformed value with more text
// after it, such as the lone sign in "Ann - 80 70", sets failbit alone.
constexpr State kFailAtEnd = std::ios_base::failbit | std::ios_base::eofbit;

TEST(Read, ReadsRecordsUntilTheStreamFails)
{
    const struct {
        const char* what;
        std::string input;
        std::vector<Student_info> records;
        // The stream's state after the first read that fails, and whether that read
        // was a clean end of input that must leave the record as it was.
        State end;
        // False where a name was there to read but a score was missing or malformed; what the
        // record then holds is left unchecked.
        bool clean_end;
    } cases[] = {
        {"homework to the end",
         "Ann 90 80 70 60",
         {student("Ann", 90, 80, {70, 60})},
         kFailAtEnd,
         true},
        {"next name ends homework",
         "Ann 90 80 Bob 70 60 50",
         {student("Ann", 90, 80, {}), student("Bob", 70, 60, {50})},
         kFailAtEnd,
         true},
        {"input ends right after the final",
         "Ann 90 80",
         {student("Ann", 90, 80, {})},
         kFailAtEnd,
         true},
        {"line breaks and tabs",
         "Ann\n90\t80\n\n70\n60\nBob 1 2\t3\n",
         {student("Ann", 90, 80, {70, 60}), student("Bob", 1, 2, {3})},
         kFailAtEnd,
         true},
        {"CRLF line ends",
         "Ann 90 80 70\r\nBob 60 50 40 30\r\n",
         {student("Ann", 90, 80, {70}), student("Bob", 60, 50, {40, 30})},
         kFailAtEnd,
         true},
        {"number glued to a word",
         "Ann 90 80 3M 50 40 30",
         {student("Ann", 90, 80, {3}), student("M", 50, 40, {30})},
         kFailAtEnd,
         true},
        {"decimals, exponents and signs",
         "Zo\xC3\xAB 90.5 8e1 -7.25 +.5 1E-1",
         {student("Zo\xC3\xAB", 90.5, 80, {-7.25, 0.5, 0.1})},
         kFailAtEnd,
         true},
        {"names that begin with letters a number may hold",
         "Ann 90 80 70\nBob 1 2 3\nCy 4 5 6\nDee 7 8 9\nEve 1 2 3\nFay 4 5 6\nAbe 7 8 9\n"
         "Ian 1 2 3\nNia 4 5 6\nPat 7 8 9\nXu 1 2 3 4",
         {student("Ann", 90, 80, {70}), student("Bob", 1, 2, {3}), student("Cy", 4, 5, {6}),
          student("Dee", 7, 8, {9}), student("Eve", 1, 2, {3}), student("Fay", 4, 5, {6}),
          student("Abe", 7, 8, {9}), student("Ian", 1, 2, {3}), student("Nia", 4, 5, {6}),
          student("Pat", 7, 8, {9}), student("Xu", 1, 2, {3, 4})},
         kFailAtEnd,
         true},
        // What the standard extraction of a double takes, and leaves, as libstdc++ does it.
        {"a second point starts the next number",
         "Ann 90 80 1.2.3",
         {student("Ann", 90, 80, {1.2, 0.3})},
         kFailAtEnd,
         true},
        {"a sign that starts no number is taken",
         "Ann 90 80 70 -x 1 2 3",
         {student("Ann", 90, 80, {70}), student("x", 1, 2, {3})},
         kFailAtEnd,
         true},
        {"an exponent with no digits is taken",
         "Ann 90 80 7e Bob 1 2 3",
         {student("Ann", 90, 80, {}), student("Bob", 1, 2, {3})},
         kFailAtEnd,
         true},
        {"a number too large is taken",
         "Ann 90 80 70 1e400 Bob 1 2 3",
         {student("Ann", 90, 80, {70}), student("Bob", 1, 2, {3})},
         kFailAtEnd,
         true},
        {"hexadecimal stops at the x",
         "Ann 90 80 0x1A 1 2 3",
         {student("Ann", 90, 80, {0}), student("x1A", 1, 2, {3})},
         kFailAtEnd,
         true},
        {"empty input", "", {}, kFailAtEnd, true},
        {"only whitespace", " \n\t\r\n", {}, kFailAtEnd, true},
        {"name with no scores",
         "Ann 90 80 70 Bob",
         {student("Ann", 90, 80, {70})},
         kFailAtEnd,
         false},
        {"name and one score", "Ann 90", {}, kFailAtEnd, false},
        {"final is not a number",
         "Ann 90 80 Bob 70 x 60",
         {student("Ann", 90, 80, {})},
         kFail,
         false},
        {"midterm is not a number", "Ann - 80 70", {}, kFail, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream is(c.input);
        // Starts with homework of its own, and is reused for each read, so scores kept from an
        // earlier record would show: "Ann 90 80" must give an empty list, not 3 and 4.
        Student_info s = student("Old", 1, 2, {3, 4});
        for (const Student_info& expected : c.records) {
            EXPECT_EQ(&read(is, s), &is);
            // The state must be good even when the homework ran into the end of input. For "Ann 90
            // 80 70 60" the first read succeeds with a clear stream, and only the second one
            // reports the end.
            EXPECT_EQ(is.rdstate(), kGood);
            EXPECT_EQ(s, expected);
        }
        // With no expected records, as for empty input, this is still the "Old" record.
        const Student_info before = s;
        EXPECT_FALSE(read(is, s));
        EXPECT_EQ(is.rdstate(), c.end);
        if (c.clean_end) {
            EXPECT_EQ(s, before);
        }
    }
}

// A stream that has already failed gives no homework to read, so neither the list nor the state
// may change. Clearing the state here would hide the failure from a caller that loops until a read
// fails, as read_all does.
TEST(ReadHw, LeavesHomeworkAloneOnAFailedStream)
{
    for (const State failed : {kFail, kFailAtEnd, State(std::ios_base::badbit)}) {
        SCOPED_TRACE(failed);
        std::istringstream in("70 60");
        in.setstate(failed);
        std::vector<double> hw = {1, 2, 3};
        EXPECT_EQ(&read_hw(in, hw), &in);
        EXPECT_EQ(hw, (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(in.rdstate(), failed);
    }
}

// A stream with only eofbit set still converts to true, so it does not count as failed. Standard
// extraction takes nothing once that bit is set, which is why the 70 never reaches the list
// although it is still in the buffer.
TEST(ReadHw, EndOfFileAloneEmptiesHomeworkAndClearsState)
{
    std::istringstream in("70");
    in.setstate(std::ios_base::eofbit);
    std::vector<double> hw = {1, 2, 3};
    EXPECT_TRUE(read_hw(in, hw));
    EXPECT_TRUE(hw.empty());
    EXPECT_EQ(in.rdstate(), kGood);
}

// Missing homework is not a read error: Bob's name ends Ann's record with an empty list, and the
// exception comes only from grade.
TEST(Read, RecordWithoutHomeworkReadsButFailsToGrade)
{
    std::istringstream is("Ann 90 80\nBob 70 60 50\n");
    Student_info s;
    ASSERT_TRUE(read(is, s));
    EXPECT_EQ(s, student("Ann", 90, 80, {}));
    EXPECT_THAT([&] { grade(s); }, ::testing::ThrowsMessage<std::domain_error>(
                                       ::testing::StrEq("student has done no homework")));
}

TEST(Read, FollowsTheStreamsLocale)
{
    std::istringstream in("Ann 90 80 70,5 60,5 Bob 50 40 30");
    // The locale owns the facet made with new and deletes it with its last user, so nothing here
    // frees it.
    in.imbue(std::locale(in.getloc(), new Comma_decimal("")));
    EXPECT_THAT(read_all(in),
                ElementsAre(student("Ann", 90, 80, {70.5, 60.5}), student("Bob", 50, 40, {30})));
}

// Separators are dropped from the value but their places are checked: "2.000,5" reads as 2000.5,
// while "3.00" has a last group of two digits and is refused.
TEST(Read, GroupsDigitsAsTheLocaleSays)
{
    const struct {
        const char* input;
        std::vector<Student_info> records;
    } cases[] = {
        {"Ann 1.000 2.000,5 3", {student("Ann", 1000, 2000.5, {3})}},
        {"Ann 1.000.000 2 3e1", {student("Ann", 1000000, 2, {30})}},
        // Groups of the wrong size end the homework, and the digits stay read.
        {"Ann 1 2 3.00 Bob 1 2 3", {student("Ann", 1, 2, {}), student("Bob", 1, 2, {3})}},
        // A separator first, or two in a row, is no number: the record ends there.
        {"Ann 1 2 3 .5 Bob 1 2 3", {student("Ann", 1, 2, {3})}},
        {"Ann 1 2 3 1..000", {student("Ann", 1, 2, {3})}},
        {"Ann 1 2 3,5e2 00.001", {student("Ann", 1, 2, {350, 1})}},
        // The "C" point is not this locale's.
        {"Ann 1 2 70.5", {student("Ann", 1, 2, {})}},
    };
    // The escape is a byte of value 3, not the digit character: it asks for groups of three
    // digits. The last size given repeats, so "1.000.000" is accepted as well.
    const std::locale loc(std::locale::classic(), new Comma_decimal("\3"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream in(c.input);
        in.imbue(loc);
        const std::vector<Student_info> records = read_all(in);
        EXPECT_THAT(records, ElementsAreArray(c.records));
#ifdef __GLIBCXX__
        // Reading used up the first stream, so the standard extractions get a fresh one with the
        // same text and locale.
        std::istringstream standard(c.input);
        standard.imbue(loc);
        EXPECT_THAT(records, ElementsAreArray(read_all_with_extractions(standard)));
        // Equal records are not enough: both readers must also stop for the same reason, at the
        // end of input or at a malformed value.
        EXPECT_EQ(in.rdstate(), standard.rdstate());
#endif
    }
}

}  // namespace
