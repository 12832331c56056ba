// Runs the built grade_class program on the fixture files in data/.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "run_command.h"

namespace {

const std::string kProgram = GRADE_CLASS_PATH;
const std::string kData = TEST_DATA_DIR "/";

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
        const std::string expected = contents(kData + name + ".expected");
        ASSERT_FALSE(expected.empty());
        const std::string file = kData + name + ".txt";
        for (const Command& command : {grade_class({file}), grade_class({"-"}, Stream{file}),
                                       grade_class({}, Stream{file})}) {
            SCOPED_TRACE(name + " from " + command.args.back() + " < " + command.in.path);
            const Outcome r = run_command(command);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, expected);
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST(GradeClass, EmptyClassPrintsNothing)
{
    for (const std::string& text : {std::string(), std::string("# no students yet\n\n")}) {
        const Outcome r = run_with_input(grade_class({}), text);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
}

TEST(GradeClass, BadInputIsRefusedWithoutAReport)
{
    const struct {
        Command command;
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
         "DATA/no_homework.txt:2: 'Zed': student has done no homework"},
        // Endless input, with no line end to stop at, ends at the line limit.
        {grade_class({"/dev/zero"}), "/dev/zero:1: line is longer than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        std::string message = c.message;
        const std::string::size_type data = message.find("DATA/");
        if (data != std::string::npos) {
            message.replace(data, 5, kData);
        }
        SCOPED_TRACE(message);
        const Outcome r = run_command(c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "grade_class: " + message + "\n");
    }
}

TEST(GradeClass, InputShownInMessagesIsMadePrintable)
{
    const struct {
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
    // Bytes that are not UTF-8 are a legacy encoding's letters, not controls.
    const Outcome r = run_with_input(grade_class({}), "\xC9lise 1 2 3\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\xC9lise 2.2\n");
}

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
        EXPECT_EQ(r.err, c.message);
    }
}

TEST(GradeClass, CommandLine)
{
    const struct {
        std::vector<std::string> args;
        int status;
        const char* out_starts;
        const char* err_starts;
    } cases[] = {
        {{"--help"}, 0, "Usage: grade_class [FILE]\n", ""},
        {{"-h"}, 0, "Usage: grade_class [FILE]\n", ""},
        {{"--bogus"}, 2, "", "grade_class: unknown option '--bogus'\nUsage: grade_class [FILE]\n"},
        {{"a.txt", "b.txt"},
         2,
         "",
         "grade_class: more than one FILE given\nUsage: grade_class [FILE]\n"},
        {{"--threads", "0"},
         2,
         "",
         "grade_class: --threads needs a number of threads from 1 to 9999\nUsage: grade_class "
         "[FILE]\n"},
        {{"--threads"},
         2,
         "",
         "grade_class: --threads needs a number of threads from 1 to 9999\nUsage: grade_class "
         "[FILE]\n"},
        {{"--threads", "3", kData + "numeric_names.txt"}, 0, "1001 40\n", ""},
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

TEST(GradeClass, SaysSoWhenItReadsATerminal)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    // The end-of-file character, waiting in the terminal's queue before the program starts.
    ASSERT_EQ(write(master, "\x04", 1), 1);
    const Outcome r = run_command(grade_class({}, Stream{ptsname(master)}));
    close(master);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "grade_class: reading the class from standard input; end it with Ctrl-D\n");
}

}  // namespace
