/*
 * Runs whole classes through the grading library in memory and checks the reports, faults and
 * remarks it hands back. Input comes from a reader that returns limited pieces and can end in an
 * error; block size and thread count are set through the options, and report lines go to a
 * callback. The main rule is that none of these sizes and counts may change the result, be it a
 * report or the fault that is named. Faults arrive as exceptions with a line number, remarks
 * through a callback in the options.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "exact/number.h"
#include "exact/verdict.h"
#include "fails_bench/class_file.h"
#include "fails_bench/class_grading.h"
#include "fails_bench/grade.h"
#include "report_testing.h"

using namespace fails_bench;

namespace {

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each text is graded in 8 block sizes by 3 thread counts by 3 read sizes, 72 runs against one
// expected report. Blocks of 1 byte put a boundary inside every name, number and CRLF.
TEST(GradeClassInput, SameReportWhateverTheBlocksThreadsAndReads)
{
    std::string many;
    // The 17 names recur through 300 lines, so the order of equal names is tested as well. Every
    // third of these lines ends in CRLF.
    for (int i = 0; i != 300; ++i) {
        // Names that share their first eight bytes, and namesakes far apart.
        many += "Student_" + std::to_string(i % 17) + " " + std::to_string(i % 100) + " 50 " +
                std::to_string((i * 7) % 100) + (i % 3 == 0 ? "\r\n" : "\n");
        // The grade is 24 + 0.4 * i, so i = 89 fails with 59.6 and i = 90 passes with exactly 60.
        many += "Same 40 40 " + std::to_string(i) + "\n";
    }
    const std::string inputs[] = {
        contents(TEST_DATA_DIR "/class.txt"),
        contents(TEST_DATA_DIR "/pass_mark.txt"),
        "\xEF\xBB\xBF"
        "Ann 90 80 70\r\nBob 40 50 30\r\n# note\n\nCy 55 61 58",
        many,
        "",
        "\n\n\n",
    };
    for (const std::string& text : inputs) {
        const std::string expected = expected_report(text);
        for (const std::size_t block : {1U, 2U, 3U, 7U, 13U, 64U, 4096U, 256U << 10}) {
            for (const unsigned threads : {1U, 2U, 4U}) {
                for (const std::size_t chunk : {1U, 5U, 1U << 20}) {
                    SCOPED_TRACE(text.substr(0, 20) + ": block " + std::to_string(block) +
                                 ", threads " + std::to_string(threads) + ", reads of " +
                                 std::to_string(chunk));
                    // ASSERT stops at the first mismatch instead of repeating the failure for the
                    // remaining combinations.
                    ASSERT_EQ(graded(text, block, threads, chunk), expected);
                }
            }
        }
    }
}

TEST(GradeClassInput, CrlfSplitAcrossABlockBoundary)
{
    // The first block ends with the CR, the second starts with its LF.
    const std::string text = "Ann 90 80 70\r\nBob 40 50 30\r\n";
    // Guards the block size used below: 'Ann 90 80 70' fills bytes 0 to 11 and the CR is byte 12,
    // so a block of 13 bytes ends right after it.
    ASSERT_EQ(text.find('\r'), 12U);
    EXPECT_EQ(graded(text, 13, 1), "Bob 40\n");
    EXPECT_EQ(graded(text, 13, 2, 1), "Bob 40\n");
}

TEST(GradeClassInput, FirstFaultInTheInputIsReportedWithItsLine)
{
    std::string good;
    for (int i = 0; i != 200; ++i) {
        good += "S" + std::to_string(i) + " 50 50 50\n";
    }
    const struct {
        std::string text;
        std::size_t line;
        std::string message;
    } cases[] = {
        {good + "Bob 1 x 3\n" + good, 201, "the final 'x' is not a score"},
        // The first of two faults, whichever part a thread reaches first.
        {good + "Bob 1 2\n" + good + "Cy 1 2 y\n", 201, "'Bob': student has done no homework"},
        {good + "\n# c\n" + good + "Cy\n", 403, "'Cy' has no midterm score"},
        {good + std::string(kMaxLineBytes + 2, 'x'), 201, "line is longer than 1048576 bytes"},
        {good + "A\xE2\x80\xAE"
                "B 1 2 3\n",
         201, "the name 'A\\xe2\\x80\\xaeB' holds a control character"},
    };
    for (const auto& c : cases) {
        for (const std::size_t block : {7U, 100U, 256U << 10}) {
            for (const unsigned threads : {1U, 2U, 4U}) {
                SCOPED_TRACE(c.message + ", block " + std::to_string(block) + ", threads " +
                             std::to_string(threads));
                try {
                    graded(c.text, block, threads);
                    ADD_FAILURE() << "no error";
                } catch (const Class_file_error& e) {
                    EXPECT_EQ(e.line, c.line);
                    EXPECT_EQ(std::string(e.what()), c.message);
                }
            }
        }
    }
}

TEST(GradeClassInput, ReadErrorIsPassedOnUnlessAFaultComesFirst)
{
    for (const std::size_t block : {8U, 256U << 10}) {
        SCOPED_TRACE(block);
        // An unfinished line before the failure is not graded: it may have been cut short.
        const auto ignore = [](std::string_view /*line*/) { ADD_FAILURE() << "emitted a line"; };
        // Bob's 40 belongs in a report, but the read fails before the input is complete, so no
        // line may reach the callback. 'Cy 1' would be a fault if it were graded; the system_error
        // shows that it is not.
        Short_reads clean{"Ann 90 80 70\nBob 40 50 30\nCy 1", 4, EIO};
        EXPECT_THROW(grade_class_input(clean, ignore, in_blocks(block, 2)), std::system_error);
        Short_reads faulty{"Ann 90 80 70\nBob 40 x 30\n", 4, EIO};
        EXPECT_THROW(grade_class_input(faulty, ignore, in_blocks(block, 2)), Class_file_error);
    }
}

}  // namespace

namespace {

// A fault or a remark as the library makes it: its text, and what it concerns.
struct Said {
    std::string text;
    // The kind of help that fits, without naming a command-line option; the library's texts leave
    // that to the caller.
    Remedy remedy;
    // The setting at fault, or none where the fault lies in the input.
    Setting setting;
};

bool operator==(const Said& x, const Said& y)
{
    return x.text == y.text && x.remedy == y.remedy && x.setting == y.setting;
}

// GoogleTest finds this by argument-dependent lookup, so it belongs in the namespace of Said.
// Without it a mismatch would print as raw bytes.
std::ostream& operator<<(std::ostream& out, const Said& s)
{
    return out << "'" << s.text << "' remedy " << static_cast<int>(s.remedy) << " setting "
               << static_cast<int>(s.setting);
}

}  // namespace

TEST(GradeClassInput, FaultsSayWhatMendsThemInTheLibrarysTerms)
{
    // Where a line has two faults, one message joins them and the remedy is the one for both,
    // mark_choices, not that of the first.
    const struct {
        const char* text;
        Grading_options options;
        Said first;
    } cases[] = {
        {"Name,Midterm,Final,HW 1,HW 2\nAnn,50,50,,40\n",
         {},
         {"column 'HW 1' is empty", Remedy::missing_marks, Setting::none}},
        // Every decision the line needs is told at once.
        {"Name,Midterm,Final,HW 1,HW 2\nAnn,50,,,40\n",
         {},
         {"column 'HW 1' is empty, and column 'Final' is empty: 'Ann' has no final score",
          Remedy::mark_choices, Setting::none}},
        {"Name,Midterm,Final,HW 1\nAnn,50,50,\n",
         {},
         {"column 'HW 1' is empty, and 'Ann' has no homework score once missing marks are left "
          "out",
          Remedy::mark_choices, Setting::none}},
        {"sep=|\nName,Midterm,Final,HW 1\nAnn,50,50,40\n",
         {},
         {"the first line, 'sep=|', says the fields are separated by '|', but no line under it "
          "names the columns so",
          Remedy::separator, Setting::none}},
        {"Name,Midterm,Final,HW 1\nAnn,50,,40\n",
         {},
         {"column 'Final' is empty: 'Ann' has no final score", Remedy::incomplete_report,
          Setting::none}},
        {"Name,Midterm,Final,HW 1\nAnn,\"5,5\",50,40\n",
         [] {
             // A lambda called on the spot sets one member and leaves the others at their
             // defaults, all inside the table's initializer.
             Grading_options o;
             o.decimal_point = true;
             return o;
         }(),
         {"column 'Midterm': '5,5' is not a score: the decimal point is '.'", Remedy::decimal_comma,
          Setting::none}},
        {"Name,Midterm,Exam 1,Exam 2,HW 1\nAnn,1,2,3,4\n",
         [] {
             Grading_options o;
             o.final_column = "Final";
             return o;
         }(),
         {"'Final' names no column of the header, whose columns are 'Name', 'Midterm', 'Exam 1', "
          "'Exam 2', 'HW 1'",
          Remedy::none, Setting::final_column}},
        {"Ann Lee 50 50 40\n",
         {},
         {"the midterm 'Lee' is not a score", Remedy::csv_form, Setting::none}},
        {"A 1 2 3\n\xFF\n",
         [] {
             Grading_options o;
             o.encoding = "UTF-8";
             return o;
         }(),
         {"byte 0xFF is not UTF-8", Remedy::none, Setting::encoding}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            grade_class_input(
                Short_reads{c.text, 1 << 20}, [](std::string_view) {}, c.options);
            ADD_FAILURE() << "graded";
        } catch (const Class_input_errors& e) {
            // The extra parentheses keep the macro from taking the commas between the braces as
            // separators of its own arguments.
            EXPECT_EQ((Said{e.what(), e.remedy, e.setting}), c.first);
        }
    }
}

TEST(GradeClassInput, RemarksOnSettingsThatDoNotApplyNameTheSetting)
{
    Grading_options o;
    o.separator = ';';
    o.sheet = "Sheet2";
    std::vector<Said> said;
    o.remark = [&said](const Class_note& n) {
        said.push_back({std::string(n.text), n.remedy, n.setting});
    };
    grade_class_input(
        Short_reads{"Ann 50 50 40\n", 1 << 20}, [](std::string_view) {}, o);
    // ElementsAre fixes both the number and the order of the remarks: the sheet comes first
    // although the separator was set first.
    EXPECT_THAT(
        said,
        testing::ElementsAre(
            Said{"does not apply: the input is text, not a workbook", Remedy::none, Setting::sheet},
            Said{"does not apply: the class is in the plain format, with no header line "
                 "naming its columns",
                 Remedy::none, Setting::separator}));
}

// Empty and minimal classes, in every block size, as text and as CSV: a report or a
// refusal, never a read of bytes that are not there (the sanitizers' build runs this).
TEST(GradeClassInput, EmptyAndMinimalInputs)
{
    const std::string header = "Name,Midterm,Final,HW 1";
    const std::string empty_csv = "0: no header line names the columns: the class is empty";
    // Asking for CSV makes a header necessary: empty text is an empty report by default but a
    // refusal here. A header without students is accepted either way.
    Grading_options csv;
    csv.input = Input_kind::csv;
    Grading_options listed;
    listed.all = true;
    listed.output = Report_form::csv;
    const struct {
        std::string text;
        Grading_options options;
        std::string out;
    } cases[] = {
        {"", {}, ""},
        {"", csv, empty_csv},
        {"", listed, "name,grade,result\n"},
        {"\n", csv, empty_csv},
        {"\r\n\n \n", csv, empty_csv},
        {"\xEF\xBB\xBF", csv, empty_csv},
        {",,\n;;\n", csv, empty_csv},
        {header, {}, ""},
        {header, csv, ""},
        {header + "\n", csv, ""},
        {header + "\n\n", csv, ""},
        {header + "\n,,,\n", {}, ""},
        {header + "\n", listed, "name,grade,result\n"},
        {"sep=;\n",
         {},
         "1: the first line, 'sep=;', says the fields are separated by ';', but no "
         "line under it names the columns so"},
    };
    for (const auto& c : cases) {
        for (const std::size_t block : {1U, 3U, 256U << 10}) {
            SCOPED_TRACE(c.text + ", block " + std::to_string(block));
            Grading_options o = c.options;
            o.block_bytes = block;
            std::string out;
            try {
                // Reads of 2 bytes also split the three-byte byte-order mark.
                grade_class_input(
                    Short_reads{c.text, 2}, [&out](std::string_view line) { out += line; }, o);
            } catch (const Class_input_errors& e) {
                // Replaces whatever was emitted before the refusal, so one string comparison
                // covers both outcomes.
                out = std::to_string(e.line) + ": " + e.what();
            }
            EXPECT_EQ(out, c.out);
        }
    }
}
