// The class read as spreadsheets write it: CSV under a header, decimal commas, UTF-16,
// missing marks, and every fault of a class reported at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fails_bench/class_file.h"
#include "fails_bench/class_grading.h"
#include "lines/plain_format.h"
#include "remedy_words.h"
#include "report_testing.h"

using namespace fails_bench;
using namespace std::string_literals;

namespace {

// TEST_DATA_DIR is joined to the text beside it by the preprocessor, so the build must define it
// as a string literal, not as a bare path. The slash at the end lets callers append a file name
// directly.
const std::string kGradebook = TEST_DATA_DIR "/gradebook/";

// Reads the whole file byte for byte. A file that can't be opened gives an empty string, not an
// error, so a caller that compares two results of this must first check that they hold something.
std::string contents(const std::string& path)
{
    // Binary mode matters because the inputs include UTF-16 and the expected reports are compared
    // byte for byte: a translation of line ends on some platforms would change both.
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take every byte as it stands, where formatted reading would skip
    // blanks and line ends.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The report of text, or each fault as "LINE: message" and the count of the rest as
// "+N more".
std::string report(const std::string& text, Grading_options options, std::size_t chunk = 1 << 20)
{
    // Turns both outcomes of grading into one string, so a table of cases can state either a
    // report or a list of faults in the same column. The chunk goes to Short_reads with the text,
    // apart from options.block_bytes, so a test can set reads and blocks that don't line up. The
    // default chunk is 1 MiB.
    std::string out;
    try {
        grade_class_input(
            Short_reads{text, chunk}, [&out](std::string_view line) { out += line; }, options);
    } catch (const Class_input_errors& e) {
        // Errors must come instead of a report, not after half of one. The check is an EXPECT, so
        // the faults are still gathered and the caller's comparison shows them as well.
        EXPECT_EQ(out, "") << "a report beside errors";
        std::string faults;
        for (const Class_file_error& fault : e.errors) {
            faults += std::to_string(fault.line) + ": " + grade_class::worded(fault) + "\n";
        }
        // The count of faults left out is added only when there are some. With 45 faults and 20
        // listed, the text ends in "+25 more"; a short list ends with its last fault.
        if (e.more != 0) {
            faults += "+" + std::to_string(e.more) + " more\n";
        }
        return faults;
    }
    return out;
}

// Options that differ from the defaults in the treatment of missing marks alone, so that a call
// can be written in one expression.
Grading_options with_missing(Missing_marks missing)
{
    Grading_options o;
    o.missing = missing;
    return o;
}

// UTF-8 text as UTF-16 with a byte-order mark, little or big endian (no character past
// U+FFFF here but the one test that builds its pairs itself).
std::string utf16(const std::string& utf8, bool little)
{
    // Starts with the byte-order mark, U+FEFF, in the byte order asked for: FF FE for little
    // endian, FE FF for big endian. It holds no zero byte, so building the string from a plain
    // literal loses nothing.
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (std::size_t i = 0; i < utf8.size();) {
        // The cast to unsigned char comes first because plain char may be signed: 0xC3 would then
        // be negative and fail both comparisons below, and the byte would be taken for ASCII.
        const auto c = static_cast<unsigned char>(utf8[i]);
        unsigned code = c;
        std::size_t n = 1;
        // The lead byte tells the length, and the larger bound has to be tested first, since a
        // three-byte lead is also at least 0xC0. For E6 9D 8E the parts are 6, 0x1D and 0x0E,
        // which join to 0x674E. The input must be whole, valid UTF-8: the bytes after the lead are
        // read without a check.
        if (c >= 0xE0) {
            code = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
                   (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            n = 3;
        } else if (c >= 0xC0) {
            // Five bits from the lead and six from the next byte: C3 AB gives 3 << 6 | 0x2B, which
            // is 0xEB.
            code = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            n = 2;
        }
        const char lo = static_cast<char>(code & 0xFF);
        const char hi = static_cast<char>(code >> 8);
        // The braces build a string of exactly two chars. That matters for ASCII, whose high byte
        // is zero: "A" becomes 41 00 in little endian, and a C string would stop at the zero.
        out += little ? std::string{lo, hi} : std::string{hi, lo};
        i += n;
    }
    return out;
}

// Three exports of one class must give identical reports whatever their separator, decimal mark or
// encoding, and whatever the block size and thread count. That is 3 inputs by 4 expected files by
// 3 block sizes by 2 thread counts, or 72 gradings.
TEST(CsvInput, ExportsGiveTheExactReports)
{
    // The reports were worked out with exact fractions by tests/oracle.
    struct Expected {
        const char* file;
        Missing_marks missing;
        Report_form form;
        bool all;
    };
    // Each entry pairs a stored report with the options that must produce it. The missing-mark
    // rule, the report form and the listing of all students vary here; the input file doesn't,
    // because the three inputs share the same answers.
    const Expected expected[] = {
        {"skip.expected", Missing_marks::skip, Report_form::text, false},
        {"zero.expected", Missing_marks::zero, Report_form::text, false},
        {"skip-all.csv.expected", Missing_marks::skip, Report_form::csv, true},
        {"zero.csv.expected", Missing_marks::zero, Report_form::csv, false},
    };
    for (const char* input : {"en-US.csv", "de-DE.csv", "unicode.txt"}) {
        const std::string text = contents(kGradebook + input);
        // An empty text here means a file that wasn't found. Stopping at once names the cause, and
        // the same check on the expected report keeps two empty strings from passing as equal.
        ASSERT_FALSE(text.empty());
        for (const Expected& e : expected) {
            const std::string want = contents(kGradebook + e.file);
            ASSERT_FALSE(want.empty());
            // Blocks of 5 bytes are shorter than a line, so a line has to be put together from
            // several of them; 256 KiB is the other extreme. With the reads of 7 asked for below,
            // the ends of reads and the ends of the small blocks seldom fall together.
            for (const std::size_t block : {5U, 64U, 256U << 10}) {
                for (const unsigned threads : {1U, 3U}) {
                    SCOPED_TRACE(std::string(input) + " as " + e.file + ", block " +
                                 std::to_string(block) + ", threads " + std::to_string(threads));
                    Grading_options o = with_missing(e.missing);
                    o.output = e.form;
                    o.all = e.all;
                    o.block_bytes = block;
                    o.threads = threads;
                    EXPECT_EQ(report(text, o, 7), want);
                }
            }
        }
    }
}

// With default options an empty homework cell stops the grading, and the message offers both ways
// out. The line and the column name must be the same for all three exports, so the position is
// counted in lines of text and not in bytes, which differ in UTF-16.
TEST(CsvInput, EmptyCellIsRefusedWithItsLineAndColumn)
{
    for (const char* input : {"en-US.csv", "de-DE.csv", "unicode.txt"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(report(contents(kGradebook + input), {}),
                  "9: column 'HW 3' is empty (--missing zero counts a missing mark as 0, "
                  "--missing skip leaves it out)\n");
    }
}

// The same two rows under each rule for missing marks. The grades follow from a fifth of the
// midterm, two fifths of the final and two fifths of the median homework: with a median of 0 both
// students get 10 + 20 + 0 = 30.
TEST(CsvInput, MissingMarks)
{
    // Ann has one mark out of three and Bob none, which separates a rule that leaves a cell out
    // from one that leaves a student without homework. Under the error rule one fault is given per
    // row, naming its first empty column, though Ann's hw3 is empty too.
    const std::string text = "name,midterm,final,hw1,hw2,hw3\nAnn,50,50,,40,\nBob,50,50,,,\n";
    const struct {
        Missing_marks missing;
        std::string report;
    } cases[] = {
        // Ann's median of 0, 40 and 0 is 0.
        {Missing_marks::zero, "Ann 30\nBob 30\n"},
        // Ann's median is her one mark; Bob is left with none.
        {Missing_marks::skip,
         "3: 'Bob': student has done no homework (--incomplete=report grades the others and "
         "names such students)\n"},
        {Missing_marks::error,
         "2: column 'hw1' is empty (--missing zero counts a missing mark as 0, --missing skip "
         "leaves it out)\n3: column 'hw1' is empty, and 'Bob' has no homework score once "
         "missing marks are left out (--missing zero counts a missing mark as 0, --missing skip "
         "leaves it out; --incomplete=report grades the others and names such students)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(report(text, with_missing(c.missing)), c.report);
    }
    // An empty name, midterm or final is never a missing mark.
    const struct {
        const char* line;
        const char* fault;
    } empty[] = {
        {",50,50,40\n", "2: column 'name' is empty\n"},
        {"Ann,,50,40\n",
         "2: column 'midterm' is empty: 'Ann' has no midterm score (--incomplete=report grades "
         "the others and names such students)\n"},
        {"Ann,50, ,40\n",
         "2: column 'final' is empty: 'Ann' has no final score (--incomplete=report grades the "
         "others and names such students)\n"},
    };
    for (const auto& c : empty) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(report(std::string("name,midterm,final,hw\n") + c.line,
                         with_missing(Missing_marks::zero)),
                  c.fault);
    }
}

TEST(CsvHeader, ColumnsAreFoundByTheirHeaders)
{
    const struct {
        std::string text;
        std::string report;
    } cases[] = {
        {"Name,Midterm,Final,HW\nAnn,50,50,40\n", "Ann 46\n"},
        {"STUDENT,MIDTERM,FINAL,HOMEWORK 1\nAnn,50,50,40\n", "Ann 46\n"},
        {"  name  , Midterm ,final,hw_1,Homework-2\nAnn,50,50,40,20\n", "Ann 42\n"},
        // Columns in any order; an ID and an e-mail are left alone.
        {"ID,hw 2,Final,E-mail,Student,Midterm,hw 1\n7,20,50,a@b.c,Ann,50,40\n", "Ann 42\n"},
        {"First Name,Last_Name,midterm,final,hw\nMary Ann,van der Berg,50,50,40\n",
         "van der Berg, Mary Ann 46\n"},
        {"first-name;last name;midterm;final;hw\nAnn;Lee;50;50;40\n", "Lee, Ann 46\n"},
        // A name column is the name, even beside first and last names.
        {"first name,last name,name,midterm,final,hw\nA,B,Cy,50,50,40\n", "Cy 46\n"},
        // Quoted headers, and a tab between them.
        {"\"name\"\t\"midterm\"\tfinal\thw\nAnn\t50\t50\t40\n", "Ann 46\n"},
        {"name,midterm,final,hw\r\nAnn,50,50,40\r\n", "Ann 46\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(report(c.text, {}), c.report);
    }
}

// The message must hold all that is needed to mend the header: each column that is missing, the
// separator used to split the line, and the headers found. A wrong separator shows at once,
// because the headers would come out joined together.
TEST(CsvHeader, HeaderThatLacksAColumnNamesItAndTheHeadersItSaw)
{
    Grading_options csv;
    // The kind is forced because "who,when" names no known column and so would not be recognised
    // as a header by itself.
    csv.input = Input_kind::csv;
    const struct {
        std::string header;
        std::string message;
    } cases[] = {
        {"name,midterm,final",
         "the header line has no column for homework ('hw...' or 'homework...') (fields "
         "separated by ','); its columns are 'name', 'midterm', 'final'"},
        {"name,midterm,hw1",
         "the header line has no column for 'final' (fields separated by ','); its columns "
         "are 'name', 'midterm', 'hw1'"},
        {"first name,midterm,final,hw",
         "the header line has no column for 'last name' (fields separated by ','); its "
         "columns are 'first name', 'midterm', 'final', 'hw'"},
        {"id;midterm;hw",
         "the header line has no column for 'name' (or 'student', or 'first name' and 'last "
         "name') and 'final' (fields separated by ';'); its columns are 'id', 'midterm', 'hw'"},
        {"who,when",
         "the header line has no column for 'name' (or 'student', or 'first name' and 'last "
         "name'), 'midterm', 'final' and homework ('hw...' or 'homework...') (fields separated "
         "by ','); its columns are 'who', 'when'"},
        {"name,midterm,Midterm,final,hw", "the header names the column 'Midterm' twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(report(c.header + "\nAnn,1,2,3\n", csv), "1: " + c.message + "\n");
    }
    // Found by itself, a header that names two known columns is one: the rest must be there.
    EXPECT_EQ(report("name,midterm\nAnn,1\n", {}),
              "1: the header line has no column for 'final' and homework ('hw...' or "
              "'homework...') (fields separated by ','); its columns are 'name', 'midterm'\n");
}

// Words such as "Final" and "Name" are possible student names, so one of them alone must not turn
// a class into CSV. "Final 1 2 3" is a student with 0.2 + 0.8 + 1.2 = 2.2. A comment line is
// passed over even if it lists every column.
TEST(CsvHeader, PlainClassIsNeverTakenForCsv)
{
    const struct {
        std::string text;
        Input_kind input;
        std::string report;
    } cases[] = {
        // A student's line names at most one column: a plain class stays plain.
        {"Final 1 2 3\n", Input_kind::detect, "Final 2.2\n"},
        {"Name\t1\t2\t3\n", Input_kind::detect, "Name 2.2\n"},
        {"# name,midterm,final,hw\nAnn 1 2 3\n", Input_kind::detect, "Ann 2.2\n"},
        // Told it is plain, a header is a line like any other.
        {"name midterm final hw\n", Input_kind::plain, "1: the midterm 'midterm' is not a score\n"},
        {"name,midterm,final,hw\nAnn 1 2 3\n", Input_kind::plain,
         "1: 'name,midterm,final,hw' has no midterm score\n"},
    };
    // In the last case the plain reader splits at blanks, so the comma-joined header is one long
    // name with no scores after it. Ann's line below it is good, and no fault is given for it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Grading_options o;
        o.input = c.input;
        EXPECT_EQ(report(c.text, o), c.report);
    }
}

// Covers the quoting rules and the faults of a single row. Four quotes in a row are an opening
// one, a doubled one that stands for itself, and a closing one, so the name is a single quote
// mark. Names in the messages have control characters written as escapes, so that a terminal
// doesn't act on them.
TEST(CsvInput, QuotedFields)
{
    const std::string header = "name,midterm,final,hw\n";
    // Quotes keep the blanks inside them: the name "  Ann  " is printed with its two trailing
    // blanks and then the blank before the grade, which makes the three in the expected text. The
    // same blanks around an unquoted field are dropped.
    const struct {
        std::string line;
        std::string report;
    } cases[] = {
        {"\"Smith, Jr.\",50,50,40\n", "Smith, Jr. 46\n"},
        {"\"Robert \"\"Bob\"\"\",50,50,40\n", "Robert \"Bob\" 46\n"},
        {"\"\"\"\",50,50,40\n", "\" 46\n"},
        {"\"  Ann  \",50,50,40\n", "  Ann   46\n"},
        {"Mary Ann,\"50\",\"50\",\"40\"\n", "Mary Ann 46\n"},
        // Blanks around an unquoted field are no part of it.
        {"  Ann , 50 ,50,  40  \n", "Ann 46\n"},
        {"Ann,50,50,40\r\n", "Ann 46\n"},
        // A row of empty cells, as a spreadsheet writes an empty row.
        {",,,\n", ""},
        {" ,\t, ,\t\r\n", ""},
        {"\"Ann,50,50,40\n",
         "2: the quoted field '\"Ann,50,50,40' has no closing quote on its line (a field may "
         "not hold a line break)\n"},
        {"\"Ann\"x,50,50,40\n", "2: the field '\"Ann\"x' goes on after its closing quote\n"},
        {"Ann,50,50\n", "2: the line has 3 fields, the header 4 (fields separated by ',')\n"},
        {"Ann,50,50,40,30\n", "2: the line has 5 fields, the header 4 (fields separated by ',')\n"},
        {"\"A\x1b[2J\",50,50,40\n", "2: the name 'A\\x1b[2J' holds a control character\n"},
        {"Ann,50,50,4O\n", "2: column 'hw': '4O' is not a score\n"},
        {"Ann,50,1e400,40\n", "2: column 'final': '1e400' is out of range\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(report(header + c.line, {}), c.report);
    }
}

// The decimal mark comes from an option if one is given, otherwise from the scores of the whole
// class. So "Ann;70;50;40" says nothing and Bob's "1,5" settles it, while "70.5" in one row and
// "2,5" in another contradict each other and are refused.
TEST(CsvInput, DecimalMarkFromTheOptionsOrTheScores)
{
    // The end of the message shared by the cases where a point turns up under decimal commas. Each
    // case puts the line, the column and the cell in front of it.
    const char* const refused_point =
        " is not a score: with decimal commas, '.' is neither a decimal point nor accepted "
        "between thousands (--decimal-point reads '70.5' as 70.5)\n";
    Grading_options comma;
    comma.decimal_comma = true;
    // Giving the separator must not be taken as giving the decimal mark: with ';' set by option,
    // the grade has to be the same as when ';' is found from the header.
    Grading_options semicolon_given;
    semicolon_given.separator = ';';
    Grading_options point;
    point.decimal_point = true;
    // A comma with three digits after it, as in "1,234", is the doubtful form, since it may group
    // thousands. "70,5" can't be such a group, so it settles the mark by itself: 14.1 + 20 + 16.1
    // = 50.2. "1,234,5" fits neither reading and gets the plain message without a hint.
    const struct {
        std::string text;
        Grading_options options;
        std::string report;
    } cases[] = {
        // Where ';' separates and no score says otherwise, a comma is the decimal point.
        {"name;midterm;final;hw\nAnn;70,5;50;40,25\n", {}, "Ann 50.2\n"},
        {"name;midterm;final;hw\nAnn;70,5;50;40,25\n", semicolon_given, "Ann 50.2\n"},
        {"name,midterm,final,hw\nAnn,\"70,5\",50,\"40,25\"\n", comma, "Ann 50.2\n"},
        {"name\tmidterm\tfinal\thw\nAnn\t70,5\t50\t40,25\n", comma, "Ann 50.2\n"},
        // The scores say which mark they use, whatever the separator.
        {"name,midterm,final,hw\nAnn,\"70,5\",50,\"40,25\"\n", {}, "Ann 50.2\n"},
        {"name\tmidterm\tfinal\thw\nAnn\t70,5\t50\t40\n", {}, "Ann 50.1\n"},
        {"name;midterm;final;hw\nAnn;70.5;50;40\n", {}, "Ann 50.1\n"},
        {"name;midterm;final;hw\nAnn;70;50;40\nBob;1,5;2;3\n", {}, "Ann 50\nBob 2.3\n"},
        // The exact grade works from the scores as typed, with a point for the comma.
        {"name;midterm;final;hw\nAnn;86;86;21\nBob;60;60;59,9999999999999\n",
         {},
         "Bob 59.99999999999996\n"},
        {"name;midterm;final;hw\nAnn;1,5e1;50;40\n", {}, "Ann 39\n"},
        // What the other convention reads otherwise is refused, never guessed.
        {"name;midterm;final;hw\nAnn;70.5;50;40\n", comma,
         std::string("2: column 'midterm': '70.5'") + refused_point},
        {"name;midterm;final;hw\nAnn;1.234,5;50;40\n",
         {},
         std::string("2: column 'midterm': '1.234,5'") + refused_point},
        {"name;midterm;final;hw\nAnn;50;50;1,234,5\n",
         {},
         "2: column 'hw': '1,234,5' is not a score\n"},
        {"name,midterm,final,hw\nAnn,\"1,234\",50,40\n", point,
         "2: column 'midterm': '1,234' is not a score: the decimal point is '.' "
         "(--decimal-comma reads '70,5' as 70.5)\n"},
        // Scores that could be read either way are refused, naming the cells.
        {"name;midterm;final;hw\nAnn;70.5;50;40\nBob;1;2,5;3\n",
         {},
         "3: the score cells could be read either way: line 2, column 'midterm': '70.5' has a "
         "decimal point, line 3, column 'final': '2,5' a decimal comma (--decimal-comma or "
         "--decimal-point says which)\n"},
        {"name,midterm,final,hw\nAnn,\"1,234\",50,40\n",
         {},
         "2: line 2, column 'midterm': '1,234' could be read either way: a decimal comma, or a "
         "group of thousands; no other score says which (--decimal-comma or --decimal-point "
         "says which)\n"},
        // As the plain format takes .5, a comma takes ,5.
        {"name;midterm;final;hw\nAnn;,5;50;40\n", {}, "Ann 36.1\n"},
        {"name;midterm;final;hw\nAnn;5,;50;40\n", {}, "Ann 37\n"},
        {"name;midterm;final;hw\nAnn;,;50;40\n", {}, "2: column 'midterm': ',' is not a score\n"},
    };
    // Each case brings its own options, so the order of the table has no effect on the results.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(report(c.text, c.options), c.report);
    }
}

// UTF-16 in either byte order must give the same report as the same text in UTF-8, with the names
// written out in UTF-8. The name characters chosen take two and three bytes there, so both
// multi-byte branches of utf16() are used.
TEST(TextSource, Utf16IsReadAsItsText)
{
    const std::string text =
        "name\tmidterm\tfinal\thw\nZo\xC3\xAB\t50\t50\t40\n\xE6\x9D\x8E\t1\t2\t3\n";
    const std::string expected = "Zo\xC3\xAB 46\n\xE6\x9D\x8E 2.2\n";
    // Checks the UTF-8 form first. If that were wrong, the failures below would say nothing about
    // UTF-16, so the test stops here.
    ASSERT_EQ(report(text, {}), expected);
    for (const bool little : {true, false}) {
        // Reads of 1 and 3 bytes end in the middle of a two-byte unit, so the reader has to carry
        // the odd byte over to the next read.
        for (const std::size_t chunk : {1U, 3U, 1U << 20}) {
            SCOPED_TRACE(std::string(little ? "LE" : "BE") + ", reads of " + std::to_string(chunk));
            EXPECT_EQ(report(utf16(text, little), {}, chunk), expected);
            // The plain format too.
            EXPECT_EQ(report(utf16("Ann 1 2 3\n", little), {}, chunk), "Ann 2.2\n");
        }
    }
    // U+1F600, a surrogate pair, is four bytes of UTF-8.
    const std::string pair =
        "\xFF\xFE"
        "A\0"
        "\x3D\xD8\x00\xDE"
        " \0"
        "1\0 \0"
        "2\0 \0"
        "3\0"s;
    // One byte per read splits the pair D83D DE00 at every possible place. It must still be joined
    // to F0 9F 98 80.
    EXPECT_EQ(report(pair, {}, 1), "A\xF0\x9F\x98\x80 2.2\n");
}

// Each kind of damaged or unmarked UTF-16 is refused with the line it is on and without a report
// for the lines before it.
TEST(TextSource, InputThatIsNotTextIsRefused)
{
    // Little-endian UTF-16 whose only defect is the lack of a mark. Every second byte is zero,
    // which doesn't happen in a class written as UTF-8.
    const std::string utf16_no_mark =
        "A\0n\0n\0 \0"
        "1\0 \0"
        "2\0 \0"
        "3\0\n\0"s;
    const std::string line_le =
        "A\0 \0"
        "1\0 \0"
        "2\0 \0"
        "3\0\n\0"s;
    // A high surrogate followed by the letter B where a low one has to come. The B stands in a
    // literal of its own because it would otherwise be read as part of the hex escape.
    const std::string lone_high = "\xFF\xFE"s + line_le +
                                  "\x3D\xD8"
                                  "B\0"s;
    // Big endian this time, so each zero comes before its character. The last unit, DE 00, is a
    // low surrogate with no high one before it.
    const std::string lone_low =
        "\xFE\xFF"
        "\0A\0 \0"
        "1\0 \0"
        "2\0 \0"
        "3\0\n"
        "\xDE\x00"s;
    const struct {
        std::string what;
        std::string text;
        std::string report;
    } cases[] = {
        {"UTF-16 without a mark", utf16_no_mark,
         "1: the input looks like UTF-16 without a byte-order mark: save it as UTF-8, or as "
         "UTF-16 with a byte-order mark\n"},
        {"big-endian UTF-16 without a mark", "\0A\0n\0n"s,
         "1: the input looks like UTF-16 without a byte-order mark: save it as UTF-8, or as "
         "UTF-16 with a byte-order mark\n"},
        {"an unpaired high surrogate", lone_high,
         "2: the UTF-16 input holds an unpaired surrogate, U+D83D\n"},
        {"an unpaired low surrogate", lone_low,
         "2: the UTF-16 input holds an unpaired surrogate, U+DE00\n"},
        {"half a character", "\xFF\xFE"s + line_le + "B",
         "2: the UTF-16 input ends in the middle of a character\n"},
    };
    for (const auto& c : cases) {
        // Blocks of 3 bytes and reads of 5 are both odd, so they end inside code units. The
        // verdict and the line number must not depend on that.
        for (const std::size_t block : {3U, 256U << 10}) {
            SCOPED_TRACE(c.what + ", block " + std::to_string(block));
            Grading_options o;
            o.block_bytes = block;
            EXPECT_EQ(report(c.text, o, 5), c.report);
        }
    }
}

TEST(TextSource, CrLineEndsAreRead)
{
    // Excel for Mac's CSV, and a file of CR line ends longer than a line may be.
    std::string long_cr;
    std::string long_lf;
    // Adds lines until the text is longer than a single line may be. If a CR were not seen as a
    // line end, the file would be one line over the limit and be refused. Both strings grow
    // together and differ in the line ends only.
    for (int i = 0; long_cr.size() <= kMaxLineBytes; ++i) {
        const std::string line = "S" + std::to_string(i) + " " + std::to_string(i % 100) + " 1 2";
        long_cr += line + "\r";
        long_lf += line + "\n";
    }
    // The report on the LF form serves as the expected result for the CR form. No student passes
    // in it: the best grade possible is 99 / 5 + 0.4 + 0.8 = 21.
    const std::string long_report = report(long_lf, {});
    // Two empty reports would compare equal and prove nothing, so the LF report must list someone.
    ASSERT_NE(long_report, "");
    const struct {
        std::string what;
        std::string text;
        std::string report;
    } cases[] = {
        {"plain", "Ann 90 80 70\rBob 40 50 30\rCy 1 x 3\r", "3: the final 'x' is not a score\n"},
        {"CSV", "name,midterm,final,hw\rAnn,1,2,3\rBob,90,80,70", "Ann 2.2\n"},
        // As a CSV file of LF line ends would hold an LF there.
        {"CSV with a CR in a quoted name", "name,midterm,final,hw\r\"A\rB\",1,2,3\r",
         "2: the quoted field '\"A' has no closing quote on its line (a field may not hold a "
         "line break)\n"},
        {"longer than a line", long_cr, long_report},
    };
    for (const auto& c : cases) {
        for (const std::size_t block : {3U, 256U << 10}) {
            SCOPED_TRACE(c.what + ", block " + std::to_string(block));
            Grading_options o;
            o.block_bytes = block;
            EXPECT_EQ(report(c.text, o, 5), c.report);
        }
    }
}

// The three bytes of a UTF-8 mark must not count towards the limit: a line of exactly
// kMaxLineBytes passes with the mark before it, and one byte more is refused.
TEST(TextSource, ByteOrderMarkIsNoPartOfTheLineLimit)
{
    std::string line = "Ann 1 2";
    // Grows the line two bytes at a time without passing the limit. It starts at 7 bytes and stays
    // odd, so with a limit of 1048576 it stops at 1048575.
    while (line.size() + 2 <= kMaxLineBytes) {
        line += " 3";
    }
    // Fills the one byte left with a blank, which brings the line to the exact limit without
    // changing the scores.
    line.resize(kMaxLineBytes, ' ');
    const std::string with_mark = "\xEF\xBB\xBF" + line + "\n";
    // With blocks of 4096 bytes the line covers more than 256 blocks, so its length has to be
    // added up across them.
    for (const std::size_t block : {4096U, 256U << 10}) {
        SCOPED_TRACE(block);
        Grading_options o;
        o.block_bytes = block;
        EXPECT_EQ(report(with_mark, o), "Ann 2.2\n");
        EXPECT_EQ(report("\xEF\xBB\xBF" + line + "x\n", o),
                  "1: line is longer than 1048576 bytes\n");
    }
    // parse_class is a second way into the reader and must apply the same rule to the mark. One
    // student is the whole class.
    EXPECT_EQ(parse_class(with_mark).size(), 1U);
}

// Faults found in different blocks, perhaps by different threads, must come out in the order of
// the input and with the line numbers of the whole text, not of a block.
TEST(GradeClassInput, EveryFaultIsReportedInInputOrder)
{
    std::string good;
    for (int i = 0; i != 100; ++i) {
        good += "S" + std::to_string(i) + " 50 50 50\n";
    }
    // Five different kinds of fault, so that a fault reported out of its place can be recognised
    // by its words as well as by its number.
    const std::string five = good + "Bob 1 x 3\n" + good + "Cy\n" + good + "Di 1 2\n" + good +
                             "Ed 1 2 3,5\n" + good + "Mary Ann 1 2 3\n" + good;
    const std::string expected =
        "101: the final 'x' is not a score\n"
        "202: 'Cy' has no midterm score\n"
        "303: 'Di': student has done no homework\n"
        "404: homework score 1 '3,5' is not a score\n"
        "505: the midterm 'Ann' is not a score (a name that holds a space needs the CSV form: "
        "see grade_class --help)\n";
    std::string many;
    std::string first_twenty;
    // Forty-five faulty lines against a limit of twenty listed faults. The first twenty by line
    // number have to be kept, whichever thread finds its faults first, and the other 25 are only
    // counted.
    for (int i = 1; i <= 45; ++i) {
        many += "Ann 1 2 x\n";
        if (i <= 20) {
            first_twenty += std::to_string(i) + ": homework score 1 'x' is not a score\n";
        }
    }
    for (const std::size_t block : {7U, 100U, 256U << 10}) {
        for (const unsigned threads : {1U, 2U, 4U}) {
            SCOPED_TRACE("block " + std::to_string(block) + ", threads " + std::to_string(threads));
            Grading_options o;
            o.block_bytes = block;
            o.threads = threads;
            EXPECT_EQ(report(five, o), expected);
            EXPECT_EQ(report(many, o), first_twenty + "+25 more\n");
            // A line too long ends the reading, after the faults before it.
            EXPECT_EQ(report(good + "Bob 1 x 3\n" + good + std::string(kMaxLineBytes + 2, 'x'), o),
                      "101: the final 'x' is not a score\n202: line is longer than 1048576 "
                      "bytes\n");
        }
    }
}

// With all set, passing students are listed too, each with a result. The input order is Cy, Ann,
// Bob and the report goes by name. Ann's 17.2 + 34.4 + 8.4 is exactly 60, which is a pass.
TEST(GradeClassInput, AllListsEveryStudent)
{
    Grading_options o;
    o.all = true;
    EXPECT_EQ(report("Cy 55 61 58\nAnn 86 86 21\nBob 40 50 30\n", o),
              "Ann 60 pass\nBob 40 fail\nCy 58.6 fail\n");
    // The same options object is changed step by step from here on, so the later checks depend on
    // this line: they still write CSV after all has been cleared.
    o.output = Report_form::csv;
    EXPECT_EQ(report("Cy 55 61 58\nAnn 86 86 21\n", o),
              "name,grade,result\nAnn,60,pass\nCy,58.6,fail\n");
    o.all = false;
    // An empty class still gives the header line in CSV form, so a program that reads the report
    // finds its columns.
    EXPECT_EQ(report("", o), "name,grade\n");
    // A name that holds a comma and quotes must be quoted again on output, with its inner quotes
    // doubled. It comes out just as it was written in the input.
    EXPECT_EQ(report("name,midterm,final,hw\n\"Lee, \"\"Al\"\"\",1,2,3\n", o),
              "name,grade\n\"Lee, \"\"Al\"\"\",2.2\n");
}

}  // namespace

// The report of text, then each remark as "LINE: note".
std::string with_notes(const std::string& text, Grading_options options)
{
    // Puts the remarks after the report in one string, so a case can check both the grade and what
    // was said about the columns. The options are taken by value: the callback set here points at
    // a local and must not stay behind in the caller's table.
    std::string notes;
    options.note = [&notes](std::size_t line, std::string_view note) {
        notes += std::to_string(line) + ": " + std::string(note) + "\n";
    };
    // The addition takes notes by reference and reads it only after report() has returned, so the
    // remarks made during grading are in it, whichever operand is evaluated first.
    return report(text, options) + notes;
}

// Whatever the reader decides about a header must be told: the columns taken for each role, then
// the ignored ones grouped by reason, then the rows left out. The tests hold the grade and the
// wording together, because a silent choice could change a grade unnoticed.
TEST(CsvHeader, NoComputedOrDecoratedColumnChangesAGradeWithoutAWord)
{
    Grading_options skip;
    skip.missing = Missing_marks::skip;
    // In the first case the homework is 50, 50 and 95 with a median of 50, so the grade is 12 + 24
    // + 20 = 56. Taking the total of 195 as a fourth mark would raise the median to 72.5 and the
    // grade to 65. In the last case 50 % and 60 % have a median of 55, which gives 10 + 21.84 + 22
    // = 53.84.
    const struct {
        std::string text;
        Grading_options options;
        std::string out;
    } cases[] = {
        // A hand-made total is not one more homework score: 56, not 65.
        {"Name,Midterm,Final,HW 1,HW 2,HW 3,Homework Total\nAnn,60,60,50,50,95,195\n",
         {},
         "Ann 56\n1: column taken for the name: 'Name'\n1: column taken for the midterm: "
         "'Midterm'\n1: column taken for the final: 'Final'\n1: columns taken for the homework: "
         "'HW 1', 'HW 2', 'HW 3'\n1: 1 column ignored: 1 computed ('Homework Total')\n"},
        // Canvas: ids in the headers, a points row, a test student, EX, computed groups.
        {"Student,ID,Midterm Exam (1),Final Exam (2),Homework 1 (3),Homework 2 (4),Homework 3 "
         "(5),Homework Current Score,Current Score\n"
         "Points Possible,,100,100,100,100,100,(read only),(read only)\n"
         "\"Lee, Ann\",7,55,60,70,EX,50,60,58\n"
         "\"Student, Test\",8,,,,,,,\n",
         skip,
         "Lee, Ann 59\n1: column taken for the name: 'Student'\n1: column taken for the "
         "midterm: 'Midterm Exam (1)'\n1: column taken for the final: 'Final Exam (2)'\n1: "
         "columns taken for the homework: 'Homework 1 (3)', 'Homework 2 (4)', 'Homework 3 "
         "(5)'\n1: 3 columns ignored: 1 neither a name nor a score ('ID'); 2 computed ('Homework "
         "Current Score', 'Current Score')\n"
         "2: 'Points Possible' is a points row, not a student: left out\n"
         "4: 'Student, Test' is left out: a test student\n"},
        // Moodle: activity and display types, '-' for no grade, a percentage total.
        {"First name,Surname,Assignment: Midterm (Real),Quiz: Final Exam (Real),Assignment: "
         "Homework 1 (Real),Assignment: Homework 2 (Real),Course total (Percentage)\n"
         "Ann,Lee,50,50,-,70,71.40 %\n",
         skip,
         "Lee, Ann 58\n1: columns taken for the name: 'Surname', 'First name'\n1: column taken "
         "for the midterm: 'Assignment: Midterm (Real)'\n1: column taken for the final: 'Quiz: "
         "Final Exam (Real)'\n1: columns taken for the homework: 'Assignment: Homework 1 "
         "(Real)', 'Assignment: Homework 2 (Real)'\n1: 1 column ignored: 1 computed ('Course "
         "total (Percentage)')\n"},
        // Blackboard: points in brackets, a preview user, a student who left.
        {"Last Name\tFirst Name\tUsername\tAvailability\tTotal [Total Pts: up to 300 Score] "
         "|1\tMidterm Exam [Total Pts: 100 Score] |2\tFinal Exam [Total Pts: 100 Score] |3\t"
         "Homework 1 [Total Pts: 100 Score] |4\n"
         "Lee\tAnn\tal\tYes\t1\t50\t50\t40\n"
         "Doe\tJo\tjd_PreviewUser\tYes\t1\t50\t50\t40\n"
         "Roe\tRi\trr\tNo\t1\t\t\t\n",
         skip,
         "Lee, Ann 46\n1: columns taken for the name: 'Last Name', 'First Name'\n1: column "
         "taken for the midterm: 'Midterm Exam [Total Pts: 100 Score] |2'\n1: column taken for "
         "the final: 'Final Exam [Total Pts: 100 Score] |3'\n1: column taken for the homework: "
         "'Homework 1 [Total Pts: 100 Score] |4'\n1: 3 columns ignored: 2 telling who is left "
         "out ('Username', 'Availability'); 1 computed ('Total [Total Pts: up to 300 Score] "
         "|1')\n"
         "3: 'Doe, Jo' is left out: a preview user\n"
         "4: 'Roe, Ri' is left out: marked unavailable (Availability: No)\n"},
        // A name column beside a student id is the name.
        {"Student,Name,Midterm,Final,HW 1\n7,Ann,50,50,40\n",
         {},
         "Ann 46\n1: column taken for the name: 'Name'\n1: column taken for the midterm: "
         "'Midterm'\n1: column taken for the final: 'Final'\n1: column taken for the homework: "
         "'HW 1'\n1: 1 column ignored: 1 not chosen ('Student')\n"},
        // Above the header: Excel's sep= line, a title, blank lines.
        {"sep=;\nGrades, Math 101\n\nName;Midterm;Final;HW 1\nAnn;50;50;40,5\n",
         {},
         "Ann 46.2\n2: 'Grades, Math 101' is above the header: left out\n"},
        // Percent cells are scores out of 100.
        {"Name;Midterm;Final;HW 1;HW 2\nAnn;50%;54,6 %;50 %;60\xC2\xA0%\n", {}, "Ann 53.84\n"},
    };
    // The text is put in the trace because the cases share one comparison and a failure would
    // otherwise not say which header it came from.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(with_notes(c.text, c.options), c.out);
    }
}

// Where two columns fit one role, the reader must not pick one itself. Each case is refused with
// the option that settles it, and the same text with that option is then graded, with the column
// passed over named in the remarks.
TEST(CsvHeader, WhatCouldBeReadTwoWaysIsRefusedOrChosenByOption)
{
    Grading_options midterm;
    midterm.midterm_column = "Midterm 2";
    Grading_options homework;
    // An exact header and a pattern together. "HW b*" brings in 'HW bonus', which is refused
    // without the option: 40 and 100 have a median of 70, so the grade becomes 10 + 20 + 28 = 58.
    homework.homework_columns = {"HW 1", "HW b*"};
    Grading_options none;
    // No header is called 'Exam'. The option must then fail and list the headers, not fall back on
    // the 'Final' column that would be found without it.
    none.final_column = "Exam";
    const struct {
        std::string text;
        Grading_options options;
        std::string out;
    } cases[] = {
        {"Name,Midterm 1,Midterm 2,Final,HW 1\nAnn,1,50,50,40\n",
         {},
         "1: the header has 2 columns that could be the midterm: 'Midterm 1', 'Midterm 2' "
         "(--midterm=HEADER says which)\n"},
        {"Name,Midterm 1,Midterm 2,Final,HW 1\nAnn,1,50,50,40\n", midterm,
         "Ann 46\n1: column taken for the name: 'Name'\n1: column taken for the midterm: "
         "'Midterm 2'\n1: column taken for the final: 'Final'\n1: column taken for the "
         "homework: 'HW 1'\n1: 1 column ignored: 1 not chosen ('Midterm 1')\n"},
        {"Name,Midterm,Final,HW 1,HW bonus\nAnn,50,50,40,100\n",
         {},
         "1: the header has columns that look like homework but name no one piece of it: 'HW "
         "bonus' (--homework=HEADER names the homework columns, and no others are taken)\n"},
        {"Name,Midterm,Final,HW 1,HW bonus\nAnn,50,50,40,100\n", homework,
         "Ann 58\n1: column taken for the name: 'Name'\n1: column taken for the midterm: "
         "'Midterm'\n1: column taken for the final: 'Final'\n1: columns taken for the "
         "homework: 'HW 1', 'HW bonus'\n1: 0 columns ignored\n"},
        {"Name,Midterm,Final,HW 1\nAnn,50,50,40\n", none,
         "1: --final='Exam' names no column of the header, whose columns are 'Name', "
         "'Midterm', 'Final', 'HW 1'\n"},
        // A points row that gives another maximum than 100 is never graded out of 100.
        {"Name,Midterm,Final,HW 1\nPoints Possible,100,100,10\nAnn,50,50,4\n",
         {},
         "2: column 'HW 1' is out of '10' points, as this points row says, and the default "
         "rule takes every score out of 100 (a course's rule, --rule=FILE, takes each score "
         "out of its column's maximum: see grade_class --help)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(with_notes(c.text, c.options), c.out);
    }
}

// A score of 4 out of 10 must not be graded as 4 out of 100. A maximum may stand in the header
// itself, in a column beside the score or in a points row, and any value other than 100 is refused
// with the place it was read from.
TEST(CsvHeader, EveryMaximumAPlatformStatesBelongsToItsColumn)
{
    Grading_options homework;
    // The pattern also matches 'HW 1 - Max Points' and the time columns. They must stay out of the
    // homework all the same: with 100.00 counted as a mark, Ann's median would no longer be 40.
    homework.homework_columns = {"HW*"};
    // Gradescope's layout, each row holding the maximum of HW 1 beside it.
    const std::string scope =
        "Name,Midterm,Final,HW 1,HW 1 - Max Points,HW 1 - Submission "
        "Time,HW 1 - Lateness (H:M:S)\n";
    std::string late_row = scope;
    for (int i = 0; i < 12; ++i) {
        late_row += "Ann,50,50,40,100.0,2024-03-01 21:14:05 -0800,00:00:00\n";
    }
    late_row += "Bob,50,50,4,10.0,,00:00:00\n";
    // The middle of the refusal, the same for every source of a maximum. The %s marks the place
    // for that source and is filled in by refused(), not by printf.
    const std::string refusal =
        " points, %s, and the default rule takes every score out of 100 (a course's rule, "
        "--rule=FILE, takes each score out of its column's maximum: see grade_class --help)";
    // Builds the whole expected line. For "2: column 'HW 1' is out of '10.0'" and "as column 'HW 1
    // - Max Points' says" it gives the head, then " points, as column 'HW 1 - Max Points' says,
    // and the default rule...".
    const auto refused = [&refusal](const std::string& head, const std::string& where,
                                    const std::string& remedy) {
        std::string r = refusal;
        // Works on a copy, so the pattern stays whole for the next call. The %s must be present:
        // if it were not found, replace would be given npos and throw.
        r.replace(r.find("%s"), 2, where);
        return head + r + remedy + "\n";
    };
    const struct {
        std::string text;
        Grading_options options;
        std::string out;
    } cases[] = {
        // Blackboard's header, Brightspace's and Sakai's.
        {"Name\tMidterm [Total Pts: 100 Score] |1\tFinal [Total Pts: 100.00000 Score] |2\t"
         "HW 1 [Total Pts: 10 Score] |3\nAnn\t50\t50\t4\n",
         {},
         refused("1: column 'HW 1 [Total Pts: 10 Score] |3' is out of '10'", "as its header says",
                 "")},
        {"Name,Midterm Points Grade <Numeric MaxPoints:20 Weight:20>,Final,HW 1\n"
         "Ann,10,50,40\n",
         {},
         refused("1: column 'Midterm Points Grade <Numeric MaxPoints:20 Weigh...' is out of '20'",
                 "as its header says", "")},
        {"Student Name,Midterm [100],Final [100.0],HW 1 [12.5]\nAnn,50,50,4\n",
         {},
         refused("1: column 'HW 1 [12.5]' is out of '12.5'", "as its header says", "")},
        // Gradescope's column of maxima, in the first rows and in a later one.
        {scope + "Ann,50,50,4,10.0,,00:00:00\n",
         {},
         refused("2: column 'HW 1' is out of '10.0'", "as column 'HW 1 - Max Points' says", "")},
        {late_row,
         {},
         refused("14: column 'HW 1' is out of '10.0'", "as column 'HW 1 - Max Points' says", "")},
        // A points row's maximum is read from its digits: no double rounds it to 100.
        {"Name,Midterm,Final,HW 1\nPoints Possible,100,100,100.0000000000000001\nAnn,50,50,4\n",
         {},
         refused("2: column 'HW 1' is out of '100.0000000000000001'", "as this points row says",
                 "")},
        // Maxima of 100, however written, and columns beside a score that are never one, even
        // under a pattern that matches them.
        {scope + "Ann,50,50,40,100.00,2024-03-01 21:14:05 -0800,01:00:00\n", homework,
         "Ann 46\n1: column taken for the name: 'Name'\n1: column taken for the midterm: "
         "'Midterm'\n1: column taken for the final: 'Final'\n1: column taken for the homework: "
         "'HW 1'\n1: 3 columns ignored: 3 beside a score (its maximum, a time, a comment, a "
         "marker) ('HW 1 - Max Points', 'HW 1 - Submission Time', 'HW 1 - Lateness "
         "(H:M:S)')\n"},
        {"Student Name,Midterm [100],* Midterm,Final [100],* Final,HW 1 [100],* HW 1\n"
         "\"Lee, Ann\",50,retake 1,50,,40,\"late, 2\"\n",
         {},
         "Lee, Ann 46\n1: column taken for the name: 'Student Name'\n1: column taken for the "
         "midterm: 'Midterm [100]'\n1: column taken for the final: 'Final [100]'\n1: column "
         "taken for the homework: 'HW 1 [100]'\n1: 3 columns ignored: 3 beside a score (its "
         "maximum, a time, a comment, a marker) ('* Midterm', '* Final', '* HW 1')\n"},
        {"Last Name,First Name,HW 1 Points Grade <Numeric MaxPoints:100>,Midterm Points Grade "
         "<Numeric MaxPoints:100.0>,Final Points Grade <Numeric MaxPoints:100>,HW Subtotal "
         "Numerator,End-of-Line Indicator\nLee,Ann,40,50,50,40,#\n",
         {},
         "Lee, Ann 46\n1: columns taken for the name: 'Last Name', 'First Name'\n1: column "
         "taken for the midterm: 'Midterm Points Grade <Numeric MaxPoints:100.0>'\n1: column "
         "taken for the final: 'Final Points Grade <Numeric MaxPoints:100>'\n1: column taken "
         "for the homework: 'HW 1 Points Grade <Numeric MaxPoints:100>'\n1: 2 columns ignored: "
         "1 computed ('HW Subtotal Numerator'); 1 beside a score (its maximum, a time, a "
         "comment, a marker) ('End-of-Line Indicator')\n"},
        // Canvas's posting row above its points row.
        {"LastName,FirstName,Midterm (1),Final (2),HW 1 (3),Current Score\n"
         ",,,Manual Posting,,\n    Points Possible,,100.00,100.00,100.00,(read only)\n"
         "Lee,Ann,50,50,40,47\n",
         {},
         "Lee, Ann 46\n1: columns taken for the name: 'LastName', 'FirstName'\n1: column taken "
         "for the midterm: 'Midterm (1)'\n1: column taken for the final: 'Final (2)'\n1: column "
         "taken for the homework: 'HW 1 (3)'\n1: 1 column ignored: 1 computed ('Current "
         "Score')\n2: 'Manual Posting' is a row of posting policies, not a student: "
         "left out\n3: 'Points Possible' is a points row, not a student: left out\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(with_notes(c.text, c.options), c.out);
    }
}

// With Incomplete::report a student who lacks a needed score is handed back in the summary, and
// the others are still graded. Without it one such student would stop the whole class.
TEST(CsvInput, StudentsWhoCannotBeGradedAreReturnedWithIncompleteReport)
{
    Grading_options o;
    o.missing = Missing_marks::skip;
    o.incomplete = Incomplete::report;
    // One student for each outcome: Bob's final is empty, Cy's midterm is excused, and Di has an
    // empty homework cell and an excused one, so nothing is left. "ex" in small letters counts as
    // excused too. Ed passes with 90, so he is in neither list.
    const std::string text =
        "Name,Midterm,Final,HW 1,HW 2\nAnn,50,50,40,EX\nBob,50,,40,40\nCy,EX,50,40,40\n"
        "Di,50,50,,ex\nEd,90,90,90,90\n";
    std::string out;
    // Calls the grader directly because the ungraded students are in its return value, which
    // report() doesn't pass on.
    const Class_summary s = grade_class_input(
        Short_reads{text, 7}, [&out](std::string_view line) { out += line; }, o);
    EXPECT_EQ(out, "Ann 46\n");
    std::vector<std::string> ungraded;
    for (const Ungraded_student& u : s.ungraded) {
        ungraded.push_back(std::to_string(u.line) + " " + u.name + ": " + u.what());
    }
    // ElementsAre checks the number and the order as well as the text, so a student too many or a
    // list out of input order fails here.
    EXPECT_THAT(ungraded,
                testing::ElementsAre("3 Bob: column 'Final' is empty: 'Bob' has no final score",
                                     "4 Cy: column 'Midterm' is excused: 'Cy' has no midterm score",
                                     "5 Di: 'Di': student has done no homework"));
}

// The header may stand under any number of blank or title lines, and what is passed over is named.
// A sep= line is followed, overruled with a remark, or refused if no line below it fits.
TEST(CsvHeader, FoundBelowAnyBlankOrTitleLinesAndSepLinesThatCannotApplyNamed)
{
    const std::string body = "Name,Midterm,Final,HW 1\nAnn,50,50,40\n";
    // Twelve titles are more than the reader names one by one: five get a remark each, and the
    // other 7 share one that bears the line number of the last, 12.
    std::string titles;
    for (int i = 1; i <= 12; ++i) {
        titles += "Title " + std::to_string(i) + "\n";
    }
    Grading_options comma;
    // The separator given by option wins over the sep= line. That is only a remark when the header
    // can be read with it, and a fault when it can't, as with ';' over a comma-separated body.
    comma.separator = ',';
    Grading_options semicolon;
    semicolon.separator = ';';
    const struct {
        std::string text;
        Grading_options options;
        std::string out;
    } cases[] = {
        {std::string(12, '\n') + body, {}, "Ann 46\n"},
        {std::string(3000, '\n') + ",,,\n\r\n" + body, {}, "Ann 46\n"},
        {titles + body,
         {},
         "Ann 46\n1: 'Title 1' is above the header: left out\n2: 'Title 2' is above the header: "
         "left out\n3: 'Title 3' is above the header: left out\n4: 'Title 4' is above the "
         "header: left out\n5: 'Title 5' is above the header: left out\n12: 7 more lines above "
         "the header are left out\n"},
        // One homework column is a header as much as many.
        {"Name,Midterm,Final,Homework\nAnn,50,50,40\n", {}, "Ann 46\n"},
        {"Student;Midterm;Final;HW 1\n\"Lee, Ann\";50;50;40\n", {}, "Lee, Ann 46\n"},
        // A sep= line that applies, that the separator given overrules, or that cannot apply.
        {"sep=;\nName;Midterm;Final;HW 1\nAnn;50;50;40\n", {}, "Ann 46\n"},
        {"sep=;\n" + body, comma,
         "Ann 46\n1: 'sep=;' is left out: the separator given, ',', overrules it\n"},
        {"sep=|\n" + body,
         {},
         "1: the first line, 'sep=|', says the fields are separated by '|', but no line under "
         "it names the columns so (--separator=SEP says which)\n"},
        {"sep=,\n" + body, semicolon,
         "1: the first line, 'sep=,', says the fields are separated by ',', and no line names "
         "the columns at the separator given, ';'\n"},
        // A plain class is told by its students' lines, past the first few: the search ends
        // there, however long the class.
        {[] {
             std::string plain;
             for (int i = 0; i != 11; ++i) {
                 plain += "Ann 50 50 40\n";
             }
             return plain;
         }() +
             body,
         {},
         "12: 'Name,Midterm,Final,HW' has no final score\n13: 'Ann,50,50,40' has no midterm "
         "score\n"},
    };
    for (const auto& c : cases) {
        // Cut to 40 characters because one of the texts starts with 3000 empty lines, which would
        // bury the rest of a failure message.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(with_notes(c.text, c.options), c.out);
    }
}

// Two names that look alike on screen could be different students, so a character that can't be
// seen is refused and shown as its bytes. A name of blanks alone is refused too, even if it is
// quoted.
TEST(CsvInput, NamesThatShowNothingOrHideCharactersAreRefused)
{
    const std::string header = "Name,Midterm,Final,HW 1\n";
    // The no-break space, C2 A0, appears twice with opposite results: alone it leaves nothing to
    // see and is refused, while between "Ann" and "Lee" it is kept and printed unchanged. The
    // zero-width space, E2 80 8B, is refused even beside letters.
    const struct {
        std::string row;
        std::string out;
    } cases[] = {
        {"\"Ann\xE2\x80\x8B\",50,50,40\n",
         "2: the name 'Ann\\xe2\\x80\\x8b' holds an invisible character\n"},
        {"\"\xEF\xBB\xBF"
         "Ann\",50,50,40\n",
         "2: the name '\\xef\\xbb\\xbf"
         "Ann' holds an invisible character\n"},
        {"An\xC2\xAD"
         "n,50,50,40\n",
         "2: the name 'An\\xc2\\xad"
         "n' holds an invisible character\n"},
        {"Ann\xF3\xA0\x81\x81,50,50,40\n",
         "2: the name 'Ann\\xf3\\xa0\\x81\\x81' holds an invisible character\n"},
        {"\xC2\xA0,50,50,40\n", "2: the name '\\xc2\\xa0' has no visible character\n"},
        {"\"   \",50,50,40\n", "2: the name '\\x20\\x20\\x20' has no visible character\n"},
        // Spaces of other widths beside letters are a name's own.
        {"Ann\xC2\xA0Lee,50,50,40\n", "Ann\xC2\xA0Lee 46\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(report(header + c.row, {}), c.out);
    }
    // First and last names made into one.
    EXPECT_EQ(report("Last Name,First Name,Midterm,Final,HW 1\nLee,\xE2\x80\x8C,50,50,40\n", {}),
              "2: the name 'Lee, \\xe2\\x80\\x8c' holds an invisible character\n");
}

// A header with three open questions must ask all three in one run, so the user doesn't mend one
// just to meet the next. The row below it fits the header, with seven fields, and must not be
// graded while any question is open.
TEST(CsvHeader, EveryDecisionTheHeaderNeedsIsToldAtOnce)
{
    EXPECT_EQ(
        report("Name,Midterm 1,Midterm 2,Final,Final Exam,HW 1,HW bonus\nAnn,1,2,3,4,5,6\n", {}),
        "1: the header has 2 columns that could be the midterm: 'Midterm 1', 'Midterm 2' "
        "(--midterm=HEADER says which)\n"
        "1: the header has 2 columns that could be the final: 'Final', 'Final Exam' "
        "(--final=HEADER says which)\n"
        "1: the header has columns that look like homework but name no one piece of it: "
        "'HW bonus' (--homework=HEADER names the homework columns, and no others are "
        "taken)\n");
}
