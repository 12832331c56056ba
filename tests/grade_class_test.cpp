// Runs the built grade_class program on the fixture files in data/.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "run_command.h"

namespace {

const std::string kProgram = GRADE_CLASS_PATH;
const std::string kData = TEST_DATA_DIR "/";

// Gives an empty string, not an error, for a file that cannot be opened; the tests that load an
// expected report therefore assert first that it is not empty.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only describes the run; run_command and run_with_input start it. Standard input defaults to
// /dev/null, so a case that names a file or fails on its options meets an end of file at once
// instead of waiting on the test runner's own input.
Command grade_class(std::vector<std::string> args, Stream in = Stream{"/dev/null"})
{
    Command c;
    c.args = {kProgram};
    c.args.insert(c.args.end(), args.begin(), args.end());
    c.in = std::move(in);
    return c;
}

TEST(GradeClass, ReportsFailingStudentsInNameOrder)
{
    // class: the expected report was worked out apart from this program and checked by
    // hand. numeric_names: student numbers are names, not homework. pass_mark: scores
    // that weigh exactly 60 pass, in a file with a byte-order mark, CRLF, tabs, comments
    // and a blank line.
    for (const std::string name : {"class", "numeric_names", "pass_mark"}) {
        // The failing count below is taken from this text too, so a missing fixture must stop the
        // test: an empty string would ask for an empty report and '0 fail'.
        const std::string expected = contents(kData + name + ".expected");
        ASSERT_FALSE(expected.empty());
        const std::string file = kData + name + ".txt";
        for (const Command& command : {grade_class({file}), grade_class({"-"}, Stream{file}),
                                       grade_class({}, Stream{file})}) {
            SCOPED_TRACE(name + " from " + command.args.back() + " < " + command.in.path);
            const Outcome r = run_command(command);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, expected);
            // Standard error holds the summary alone, whose failing students are the report's.
            const std::string failing =
                std::to_string(std::count(expected.begin(), expected.end(), '\n')) + " fail\n";
            // rfind from position 0 can match only at the start, which makes it a prefix test. The
            // summary names its source, which differs between the three runs, so it is not
            // compared whole.
            EXPECT_EQ(r.err.rfind("grade_class: ", 0), 0U) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            // Compares the tail of standard error. The min keeps the start position from wrapping
            // below zero: with 3 bytes of output and a 7-byte suffix it is 3 - 3 = 0, and the
            // check fails normally where substr would throw.
            EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), failing.size())), failing);
        }
    }
}

TEST(GradeClass, EmptyClassPrintsNothing)
{
    for (const std::string& text : {std::string(), std::string("# no students yet\n\n")}) {
        const Outcome r = run_with_input(grade_class({}), text);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "grade_class: standard input: 0 students: 0 pass, 0 fail\n");
    }
}

TEST(GradeClass, BadInputIsRefusedWithoutAReport)
{
    const struct {
        Command command;
        // Holds DATA/ in place of the data directory and lacks the leading program name, which is
        // added at the comparison. A message of two lines carries the second program name itself.
        std::string message;
    } cases[] = {
        {grade_class({kData + "missing.txt"}),
         "cannot open 'DATA/missing.txt': No such file or directory"},
        {grade_class({kData}), "cannot read 'DATA/': Is a directory"},
        {grade_class({}, Stream{kData}), "cannot read standard input: Is a directory"},
        {grade_class({}, Stream{"", true}), "cannot read standard input: Bad file descriptor"},
        {grade_class({kData + "bad_score.txt"}),
         "DATA/bad_score.txt:2: the final 'eighty' is not a score"},
        {grade_class({kData + "name_only.txt"}),
         "DATA/name_only.txt:2: 'Bob' has no midterm score"},
        {grade_class({kData + "one_score.txt"}), "DATA/one_score.txt:2: 'Bob' has no final score"},
        {grade_class({kData + "no_homework.txt"}),
         "DATA/no_homework.txt:2: 'Zed': student has done no homework\n"
         "grade_class: DATA/no_homework.txt:3: 'Bob': student has done no homework"},
        // Endless input, with no line end to stop at, ends at the line limit.
        {grade_class({"/dev/zero"}), "/dev/zero:1: line is longer than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        std::string message = c.message;
        // Puts in the real directory for each placeholder; the no_homework message has two. The 5
        // is the length of 'DATA/' with its slash, and kData brings its own.
        for (std::string::size_type data = message.find("DATA/"); data != std::string::npos;
             data = message.find("DATA/", data)) {
            message.replace(data, 5, kData);
        }
        SCOPED_TRACE(message);
        const Outcome r = run_command(c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "grade_class: " + message + "\n");
    }
}

// A name with control characters is refused, and the message shows their bytes as \x escapes, so
// the message itself holds none of them. Printable bytes beside them stay as they are.
TEST(GradeClass, InputShownInMessagesIsMadePrintable)
{
    const struct {
        // The raw bytes. Some literals are split in two because a \x escape takes in every hex
        // digit that follows: joined, the 31 after \x9B or the B after \xAE would become part of
        // the escape.
        std::string name;
        std::string shown;
    } cases[] = {
        {"\x1b[2J", "\\x1b[2J"},
        // U+009B, the one-character CSI, and U+202E, which turns the text after it around.
        {"A\xC2\x9B"
         "31mB",
         "A\\xc2\\x9b31mB"},
        {"A\xE2\x80\xAE"
         "B",
         "A\\xe2\\x80\\xaeB"},
        {"A\xE2\x81\xA7"
         "B",
         "A\\xe2\\x81\\xa7B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const Outcome r = run_with_input(grade_class({}), "Ann 90 80 70\n" + c.name + " 1 2 3\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "grade_class: standard input:2: the name '" + c.shown +
                             "' holds a control character\n");
    }
    // Bytes that are not UTF-8 are a legacy encoding's letters, not controls: Windows-1252's
    // here, and the report has them in UTF-8.
    const Outcome r = run_with_input(grade_class({}), "\xC9lise 1 2 3\n");
    // The single byte 0xC9 is accepted and comes out as the two bytes C3 89. The grade is 0.2 * 1
    // + 0.4 * 2 + 0.4 * 3 = 2.2.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\xC3\x89lise 2.2\n");
}

// Opening /dev/full succeeds and writing to it fails with ENOSPC, so the error appears only when
// output is written or flushed. A program that ignored it would end with status 0 and a lost
// report.
TEST(GradeClass, FailedWriteIsReportedWithItsCause)
{
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full here";
    }
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{kData + "class.txt"},
         "grade_class: cannot write the report to standard output: No space left on device\n"},
        {{"--help"}, "grade_class: cannot write to standard output: No space left on device\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Command command = grade_class(c.args);
        command.out = Stream{"/dev/full"};
        const Outcome r = run_command(command);
        EXPECT_EQ(r.status, 1);
        // Standard error is compared whole, so a summary line printed after a report that was not
        // written would fail here.
        EXPECT_EQ(r.err, c.message);
    }
}

// What a usage error ends with.
#define TRY_HELP "Usage: grade_class [OPTION]... [FILE]\nTry 'grade_class --help' for more.\n"

// Status 2 marks a usage error, which ends with the hint in TRY_HELP. Status 1, as for '-x' after
// --, marks a well-formed command whose input cannot be opened. Option values are tried both after
// a space and after '='.
TEST(GradeClass, CommandLine)
{
    const struct {
        std::vector<std::string> args;
        int status;
        // This and err_starts are prefixes. An empty one matches anything and so asserts nothing,
        // which is why the loop checks separately that a refused command printed no output.
        const char* out_starts;
        const char* err_starts;
    } cases[] = {
        {{"--help"}, 0, "Usage: grade_class [OPTION]... [FILE]\n", ""},
        {{"-h"}, 0, "Usage: grade_class [OPTION]... [FILE]\n", ""},
        {{"--bogus"}, 2, "", "grade_class: unknown option '--bogus'\n" TRY_HELP},
        {{"-x"}, 2, "", "grade_class: unknown option '-x'\n" TRY_HELP},
        {{"--all=yes"}, 2, "", "grade_class: option '--all' takes no value\n" TRY_HELP},
        {{"a.txt", "b.txt"}, 2, "", "grade_class: more than one FILE given\n" TRY_HELP},
        {{"--threads", "0"},
         2,
         "",
         "grade_class: --threads needs a number of threads from 1 to 9999\n" TRY_HELP},
        {{"--threads"},
         2,
         "",
         "grade_class: --threads needs a number of threads from 1 to 9999\n" TRY_HELP},
        {{"--threads=x"},
         2,
         "",
         "grade_class: --threads needs a number of threads from 1 to 9999\n" TRY_HELP},
        {{"--input=xml"}, 2, "", "grade_class: --input needs 'plain' or 'csv'\n" TRY_HELP},
        {{"--separator", "|"},
         2,
         "",
         "grade_class: --separator needs ',', ';' or 'tab'\n" TRY_HELP},
        {{"--missing=none"},
         2,
         "",
         "grade_class: --missing needs 'error', 'zero' or 'skip'\n" TRY_HELP},
        {{"--output", "json"}, 2, "", "grade_class: --output needs 'text' or 'csv'\n" TRY_HELP},
        // An encoding that iconv does not know is a usage error, whatever the input.
        {{"--encoding=NOPE", kData + "numeric_names.txt"},
         2,
         "",
         "grade_class: unknown encoding 'NOPE' (iconv -l lists those this system "
         "knows)\n" TRY_HELP},
        {{"--encoding=\x1b[2J", kData + "calc/class.xlsx"},
         2,
         "",
         "grade_class: unknown encoding '\\x1b[2J' (iconv -l lists those this system "
         "knows)\n" TRY_HELP},
        {{"--threads", "3", kData + "numeric_names.txt"}, 0, "1001 40\n", ""},
        {{"--threads=3", kData + "numeric_names.txt"}, 0, "1001 40\n", ""},
        // Options after the file, and an abbreviation that names one option.
        {{kData + "numeric_names.txt", "--thr=2", "--output=csv"}, 0, "name,grade\n1001,40\n", ""},
        {{"--version"}, 0, "grade_class (fails_bench) " FAILS_BENCH_VERSION "\n", ""},
        // After --, a leading dash names a file.
        {{"--", "-x"}, 1, "", "grade_class: cannot open '-x': No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Outcome r = run_command(grade_class(c.args));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0U) << r.out;
        EXPECT_EQ(r.err.rfind(c.err_starts, 0), 0U) << r.err;
        if (c.status != 0) {
            EXPECT_EQ(r.out, "");
        }
    }
}

// The three exports differ in form, yet each must give the same four reports byte for byte. A last
// run without --missing must be refused, at the same line and column for each.
TEST(GradeClass, SpreadsheetExportsGiveTheExactReports)
{
    // The exports LibreOffice wrote of one gradebook, and the reports tests/oracle worked
    // out from them with exact fractions.
    const std::string gradebook = kData + "gradebook/";
    const struct {
        std::vector<std::string> options;
        const char* expected;
    } reports[] = {
        {{"--missing", "skip"}, "skip.expected"},
        {{"--missing=zero"}, "zero.expected"},
        {{"--missing=skip", "--all", "--output=csv"}, "skip-all.csv.expected"},
        {{"--output", "csv", "--missing", "zero"}, "zero.csv.expected"},
    };
    for (const char* input : {"en-US.csv", "de-DE.csv", "unicode.txt"}) {
        for (const auto& report : reports) {
            SCOPED_TRACE(std::string(input) + " as " + report.expected);
            const std::string expected = contents(gradebook + report.expected);
            ASSERT_FALSE(expected.empty());
            std::vector<std::string> args = report.options;
            args.push_back(gradebook + input);
            const Outcome r = run_command(grade_class(args));
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, expected);
            // The counts follow from how the row spells its choice: 'zero' as the last argument or
            // '--missing=zero' as the first. Counting missing marks as 0 moves one of the 10
            // students from pass to fail. A row that puts the option elsewhere needs this
            // condition changed.
            EXPECT_EQ(r.err,
                      "grade_class: " + gradebook + input + ": 10 students: " +
                          (report.options.back() == "zero" || report.options[0] == "--missing=zero"
                               ? "3 pass, 7 fail\n"
                               : "4 pass, 6 fail\n"));
        }
        // Without --missing, the empty cell is refused, by its line and its column.
        SCOPED_TRACE(input);
        const Outcome r = run_command(grade_class({gradebook + input}));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "grade_class: " + gradebook + input +
                             ":9: column 'HW 3' is empty (--missing zero counts a missing mark "
                             "as 0, --missing skip leaves it out)\n");
    }
}

// Reading goes on past a bad line, so one run tells of the others too, but a single bad line is
// enough to withhold the whole report.
TEST(GradeClass, EveryBadLineIsReported)
{
    std::string text = "Ann 90 80 70\nBob 1 x 3\nCy\nDi 1 2\nEd 1 2 3,5\nMary Ann 1 2 3\n";
    Outcome r = run_with_input(grade_class({}), text);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "grade_class: standard input:2: the final 'x' is not a score\n"
              "grade_class: standard input:3: 'Cy' has no midterm score\n"
              "grade_class: standard input:4: 'Di': student has done no homework\n"
              "grade_class: standard input:5: homework score 1 '3,5' is not a score\n"
              "grade_class: standard input:6: the midterm 'Ann' is not a score (a name that "
              "holds a space needs the CSV form: see grade_class --help)\n");

    // The first twenty, then how many more.
    text.clear();
    std::string expected;
    // Of 23 bad lines the first 20 are expected in full and the rest as a count, 23 - 20 = 3.
    // These numbers must change together.
    for (int line = 1; line <= 23; ++line) {
        text += "Ann 1 2 x\n";
        if (line <= 20) {
            expected += "grade_class: standard input:" + std::to_string(line) +
                        ": homework score 1 'x' is not a score\n";
        }
    }
    r = run_with_input(grade_class({}), text);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              expected + "grade_class: standard input: 3 more lines with errors not shown\n");
}

TEST(GradeClass, OptionsChooseTheInputAndTheReport)
{
    // The two cases with '1,5' differ in the decimal setting: --decimal-point refuses the mark,
    // --decimal-comma reads 1.5 and the grade is 0.3 + 0.8 + 1.2 = 2.3. Their '\\t' reaches the
    // program as a backslash and a letter t, not as a tab.
    const struct {
        std::vector<std::string> args;
        std::string input;
        // An empty text stands for a refusal, which the status check below turns into an expected
        // 1. A successful run with an empty report cannot be described here.
        std::string out;
    } cases[] = {
        {{"--input=csv"}, "who;midterm;final;hw\nAnn;1;2;3\n", ""},
        {{"--input", "csv", "--separator", "tab"},
         "x\tname\tmidterm\tfinal\thw\n1\tAnn\t1\t2\t3\n",
         "Ann 2.2\n"},
        {{"--separator=\\t", "--decimal-point"}, "name\tmidterm\tfinal\thw\nAnn\t1,5\t2\t3\n", ""},
        {{"--separator=\\t", "--decimal-comma"},
         "name\tmidterm\tfinal\thw\nAnn\t1,5\t2\t3\n",
         "Ann 2.3\n"},
        {{"--input=plain"}, "name midterm final hw\nAnn 1 2 3\n", ""},
        {{"--all"}, "Bob 90 90 90\nAnn 1 2 3\n", "Ann 2.2 fail\nBob 90 pass\n"},
        {{"--output=csv", "--", "-"}, "Ann 1 2 3\n", "name,grade\nAnn,2.2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.input);
        const Outcome r = run_with_input(grade_class(c.args), c.input);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.out.empty() ? 1 : 0) << r.err;
    }
}

// Looks for fragments, not the full text, so the help can be reworded or reordered around them,
// while dropping one of these options or exit statuses fails.
TEST(GradeClass, HelpStatesTheRuleTheFormsAndTheExitStatuses)
{
    const Outcome r = run_command(grade_class({"--help"}));
    EXPECT_EQ(r.status, 0);
    for (const char* said : {"20% of the midterm, 40% of the final and 40% of the median homework",
                             "below 60 fails",
                             "--input=KIND",
                             "--separator=SEP",
                             "--decimal-comma",
                             "--missing=HOW",
                             "--output=FORM",
                             "--all",
                             "--threads=N",
                             "--version",
                             "Exit status: 0",
                             "1 when the input",
                             "2 for a usage error",
                             "'first name' and 'last name'",
                             "UTF-16",
                             "--incomplete=HOW",
                             "3 when the report",
                             "--encoding=NAME",
                             "--sheet=NAME",
                             "--decimal-point",
                             "--homework=HEADER"}) {
        EXPECT_NE(r.out.find(said), std::string::npos) << said;
    }
}

// A pseudo-terminal takes the place of a keyboard: the test holds the master side and the program
// gets the slave side as standard input. Only then is the line about Ctrl-D expected.
TEST(GradeClass, SaysSoWhenItReadsATerminal)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // Both grantpt and unlockpt must succeed before the slave side can be opened by name. Neither
    // is called on a negative descriptor, as || stops at the first failure.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    // The end-of-file character, waiting in the terminal's queue before the program starts.
    ASSERT_EQ(write(master, "\x04", 1), 1);
    const Outcome r = run_command(grade_class({}, Stream{ptsname(master)}));
    // Closed only after the run: without its master side the terminal is hung up, and the program
    // would not meet an ordinary end of file.
    close(master);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "grade_class: reading the class from standard input; end it with Ctrl-D\n"
              "grade_class: standard input: 0 students: 0 pass, 0 fail\n");
}

// A file holding text, removed when it goes.
struct Written_file {
    // The stream is a temporary that dies at the end of its statement, so the text is flushed and
    // the file closed before a program is given the path.
    explicit Written_file(const std::string& text) : path(run_command_detail::temp_file())
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The object must outlive the run that reads the file, since the file goes with it however the
    // scope is left.
    ~Written_file() { std::remove(path.c_str()); }
    // Two copies would each remove the same file, the first while the other still needs it.
    Written_file(const Written_file&) = delete;
    Written_file& operator=(const Written_file&) = delete;
    std::string path;
};

TEST(GradeClass, GradesByTheCoursesRule)
{
    const Written_file rule(
        "# a course's rule\nQuiz = 40% mean drop 1 out of 10\n"
        "final = 60% at least 50\nletters = A 90, B 80, C 60, F 0\n"
        "pass = C\nempty = skip\n");
    const std::string text =
        "Name,Quiz 1,Quiz 2,Quiz 3,Final\nAnn,9,10,2,95\nBob,10,10,10,45\nCy,8,,,70\nDi,,,,70\n";
    // Ann: 95 on the quizzes and the final; Bob's final is below 50; Cy keeps one quiz, which
    // drop 1 leaves him without; Di has none.
    const Outcome r =
        run_with_input(grade_class({"--rule=" + rule.path, "--all", "--incomplete=report"}), text);
    // Status 3 tells a report that leaves students ungraded from a complete one, which gives 0,
    // and from a refusal, which gives 1.
    EXPECT_EQ(r.status, 3);
    // Ann's quizzes 9, 10 and 2 lose the 2 and average 9.5 out of 10, which is 95. Bob has 0.4 *
    // 100 + 0.6 * 45 = 67, a C, and fails only through 'at least 50'.
    EXPECT_EQ(r.out, "Ann 95 A pass\nBob 67 C fail\nCy - incomplete\nDi - incomplete\n");
    EXPECT_NE(r.err.find("standard input: 4 students: 1 pass, 1 fail, 2 not graded (listed as "
                         "incomplete)\n"),
              std::string::npos)
        << r.err;
    // --missing wins over the rule's empty setting.
    const Outcome zero = run_with_input(
        grade_class({"--rule=" + rule.path, "--missing=zero", "--output=csv", "--all"}), text);
    EXPECT_EQ(zero.status, 0) << zero.err;
    // With zeros, Cy's quizzes are 8, 0 and 0. Dropping one 0 leaves a mean of 4 out of 10, so 0.4
    // * 40 + 0.6 * 70 = 58. Di has 0 + 42 = 42.
    EXPECT_EQ(zero.out,
              "name,grade,letter,result\nAnn,95,A,pass\nBob,67,C,fail\nCy,58,F,fail\n"
              "Di,42,F,fail\n");
}

TEST(GradeClass, ARuleThatCannotBeReadIsRefusedLineByLine)
{
    const Written_file rule("midterm = 20%\nfinal = forty%\nhomework = 40% mode\npass = 60\n");
    const Outcome r = run_with_input(grade_class({"--rule=" + rule.path}), "Ann 50 50 50\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("grade_class: " + rule.path + ":2: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("grade_class: " + rule.path + ":3: "), std::string::npos) << r.err;

    const Outcome missing = run_with_input(grade_class({"--rule=/nonexistent/rule"}), "");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open '/nonexistent/rule'"), std::string::npos);

    // Without --rule the default rule holds, and an option that names a component it lacks is a
    // usage error, hence 2 where an unreadable rule gives 1.
    const Outcome unknown = run_with_input(grade_class({"--column=quiz=Q*"}), "Ann 50 50 50\n");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("the default rule has no component 'quiz'"), std::string::npos)
        << unknown.err;
}

TEST(GradeClass, ExplainShowsWhatAReportRestsOnAndGradesNoOne)
{
    const std::string platforms = kData + "platforms/";
    const Written_file rule("midterm = 20%\nfinal = 40%\nhomework = 40%\n");
    const Outcome r = run_command(
        grade_class({"--rule=" + rule.path, "--explain", platforms + "canvas-out-of-10.csv"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // Nothing is graded, so there is no summary line either and standard error stays empty.
    EXPECT_EQ(r.err, "");
    for (const char* said :
         {"The course's rule:\n  midterm = 20%\n",
          "'Homework 2 (202)' out of 10.00 (the points row, line 2)",
          "'Midterm Exam (12345)' out of 100.00 (the points row, line 2)",
          "line 2: 'Points Possible' is a points row, not a student: left out"}) {
        EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
    }
    EXPECT_EQ(r.out.find("Adams"), std::string::npos) << r.out;

    // This run has no --rule and no column names to quote: the heading must say that the default
    // rule was used, and the homework is described by its position in the line.
    const Outcome fixed = run_command(grade_class({"--explain", kData + "class.txt"}));
    EXPECT_EQ(fixed.status, 0);
    EXPECT_NE(fixed.out.find("The default rule (no --rule given):\n  midterm = 20%\n"),
              std::string::npos)
        << fixed.out;
    EXPECT_NE(fixed.out.find("'the fourth field of each line and those after it' out of 100"),
              std::string::npos)
        << fixed.out;
}

}  // namespace
