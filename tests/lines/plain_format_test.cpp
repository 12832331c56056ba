/*
 * Parses classes held in memory with parse_class and compares the records, or the error thrown,
 * with what the plain format asks for. One table holds texts that must be read and another holds
 * texts that must be refused, each with the line, the field and the message of its error. The last
 * test builds a line of exactly kMaxLineBytes, the partner of the refused line that is one byte
 * longer. A change to the format usually needs a case on both sides.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fails_bench/class_file.h"
#include "student_testing.h"

using namespace fails_bench;

namespace {

// student takes the name, the midterm, the final and then the homework, as the line has them. A
// '#' that comes first on a line, even after blanks, makes it a comment, so '#x 4 5 6' gives no
// student. Zero may carry an exponent of any size here: 0.00e-400 is exactly 0, while 1e-400 is
// refused in the next test.
TEST(ParseClass, ReadsOneStudentPerLine)
{
    // Some literals are split after a byte such as \xBF because a hex escape takes in every hex
    // digit that follows: the A of 'Ann' would become part of it.
    const struct {
        const char* what;
        std::string text;
        std::vector<Student_info> records;
    } cases[] = {
        {"one line", "Ann 90 80 70 60\n", {student("Ann", 90, 80, {70, 60})}},
        {"no line end at the end", "Ann 90 80 70", {student("Ann", 90, 80, {70})}},
        {"numbers as names",
         "1001 40 40 40\n1002 90 90 90\n",
         {student("1001", 40, 40, {40}), student("1002", 90, 90, {90})}},
        {"tabs, runs of blanks and trailing blanks",
         "\tAnn \t 90\t\t80 70 \t\n",
         {student("Ann", 90, 80, {70})}},
        {"CRLF line ends",
         "Ann 90 80 70\r\nBob 1 2 3\r\n",
         {student("Ann", 90, 80, {70}), student("Bob", 1, 2, {3})}},
        {"byte-order mark at the start",
         "\xEF\xBB\xBF"
         "Ann 90 80 70\n",
         {student("Ann", 90, 80, {70})}},
        {"blank and comment lines",
         "# class of 2026\n\n  \t\nAnn 90 80 70\n   # Bob left\n\r\n",
         {student("Ann", 90, 80, {70})}},
        {"every form of a score",
         "Zo\xC3\xAB 90.5 8e1 -7.25 +.5 1E-1 5. 007 0.00e-400 2.5e+1",
         {student("Zo\xC3\xAB", 90.5, 80, {-7.25, 0.5, 0.1, 5, 7, 0, 25})}},
        {"a name may hold any printable bytes",
         "O'Brien-\xC3\x89mile,Jr. 1 2 3\n#x 4 5 6\n",
         {student("O'Brien-\xC3\x89mile,Jr.", 1, 2, {3})}},
        {"a name may hold spaces of other widths and variation selectors beside letters",
         "Ann\xC2\xA0Lee 1 2 3\n\xE2\x9D\xA4\xEF\xB8\x8F 4 5 6\n",
         {student("Ann\xC2\xA0Lee", 1, 2, {3}), student("\xE2\x9D\xA4\xEF\xB8\x8F", 4, 5, {6})}},
        {"empty input", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse_class(c.text), c.records);
    }
}

TEST(ParseClass, RefusesALineThatBreaksTheFormat)
{
    // One byte over the limit, the shortest line that is too long.
    const std::string long_line(kMaxLineBytes + 1, 'x');
    const struct {
        std::string text;
        std::size_t line;
        std::string field;
        std::string message;
    } cases[] = {
        {"Ann 50 60 70,5 80\n", 1, "70,5", "homework score 1 '70,5' is not a score"},
        {"Ann 50 60 70 80x\n", 1, "80x", "homework score 2 '80x' is not a score"},
        {"Ann 50 60 1.2.3\n", 1, "1.2.3", "homework score 1 '1.2.3' is not a score"},
        {"Ann 50 60 1e400\n", 1, "1e400", "homework score 1 '1e400' is out of range"},
        {"Ann 50 60 -1e400\n", 1, "-1e400", "homework score 1 '-1e400' is out of range"},
        // Too small for a double: read as 0 it would change the grade without a word.
        {"Ann 50 60 1e-400\n", 1, "1e-400", "homework score 1 '1e-400' is out of range"},
        {"Ann -0.0001e-320 60 1\n", 1, "-0.0001e-320",
         "the midterm '-0.0001e-320' is out of range"},
        {"Ann 50 nan 70\n", 1, "nan", "the final 'nan' is not a score"},
        {"Ann inf 60 70\n", 1, "inf", "the midterm 'inf' is not a score"},
        {"Ann 50 60 0x1A\n", 1, "0x1A", "homework score 1 '0x1A' is not a score"},
        {"Ann 50 60 -x\n", 1, "-x", "homework score 1 '-x' is not a score"},
        {"Ann 50 60 +-5\n", 1, "+-5", "homework score 1 '+-5' is not a score"},
        {"Ann 50 60 .\n", 1, ".", "homework score 1 '.' is not a score"},
        {"Ann 50 60 1e\n", 1, "1e", "homework score 1 '1e' is not a score"},
        // A vertical tab or a lone CR is not a separator: it stays in its field.
        {"Ann 50 60 70\v80\n", 1, "70\v80", "homework score 1 '70\\x0b80' is not a score"},
        {"Ann 50 60 70\r\r\n", 1, "70\r", "homework score 1 '70\\x0d' is not a score"},
        {"Ann 90 80 70\nBob\n", 2, "Bob", "'Bob' has no midterm score"},
        {"Ann 90 80 70\nBob 85\n", 2, "Bob", "'Bob' has no final score"},
        {"Ann 90 80 70\n\nZed 85 75\n", 3, "Zed", "'Zed': student has done no homework"},
        {"A\x1b[31mB 1 2 3\n", 1, "A\x1b[31mB", "the name 'A\\x1b[31mB' holds a control character"},
        {std::string("Ann\0 1 2 3\n", 11), 1, std::string("Ann\0", 4),
         "the name 'Ann\\x00' holds a control character"},
        // Characters that draw nothing: two names that differ by one look alike.
        {"Ann 90 80 70\n\xEF\xBB\xBF"
         "Bob 1 2 3\n",
         2,
         "\xEF\xBB\xBF"
         "Bob",
         "the name '\\xef\\xbb\\xbfBob' holds an invisible character"},
        {"An\xE2\x80\x8Bn 1 2 3\n", 1, "An\xE2\x80\x8Bn",
         "the name 'An\\xe2\\x80\\x8bn' holds an invisible character"},
        {"Bo\xC2\xAD"
         "b 1 2 3\n",
         1,
         "Bo\xC2\xAD"
         "b",
         "the name 'Bo\\xc2\\xadb' holds an invisible character"},
        {"Cy\xF3\xA0\x80\x81 1 2 3\n", 1, "Cy\xF3\xA0\x80\x81",
         "the name 'Cy\\xf3\\xa0\\x80\\x81' holds an invisible character"},
        // A name of nothing that shows: the line would seem to have none.
        {"\xE3\x80\x80 1 2 3\n", 1, "\xE3\x80\x80",
         "the name '\\xe3\\x80\\x80' has no visible character"},
        {"Ann 90 80 70\n" + long_line + "\n", 2, "", "line is longer than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            parse_class(c.text);
            // Reached only when parse_class returned without throwing. It marks the test as failed
            // but lets the remaining cases run.
            ADD_FAILURE() << "no error";
        } catch (const Class_file_error& e) {
            EXPECT_EQ(e.line, c.line);
            EXPECT_EQ(e.field, c.field);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(ParseClass, LongestLineIsAccepted)
{
    std::string line = "Ann 1 2";
    // 'Ann 1 2' is 7 bytes and each score adds 2, so the loop stops at the last score that still
    // fits.
    while (line.size() + 2 <= kMaxLineBytes) {
        line += " 3";
    }
    // With a limit of 1048576 the loop leaves 1048575 bytes, as the length stays odd; one trailing
    // blank fills the line to the limit.
    line.resize(kMaxLineBytes, ' ');
    // The CR LF comes on top of the full length, so this also shows that the line end does not
    // count towards the limit.
    const std::vector<Student_info> records = parse_class(line + "\r\n");
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].homework.size(), (kMaxLineBytes - 7) / 2);
}

}  // namespace
