// Runs the built grade_class program on the fixture files in data/.
#include <gtest/gtest.h>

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

TEST(GradeClass, ReportsFailingStudentsInNameOrder)
{
    // The expected report was worked out apart from this program and checked by hand.
    const std::string expected = contents(kData + "class.expected");
    ASSERT_FALSE(expected.empty());
    const std::string file = kData + "class.txt";
    for (const std::string& command :
         {kProgram + " " + file, kProgram + " - < " + file, kProgram + " < " + file}) {
        SCOPED_TRACE(command);
        const Outcome r = run_command(command);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
    }
}

TEST(GradeClass, EmptyClassPrintsNothing)
{
    const Outcome r = run_command(kProgram + " /dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST(GradeClass, BadInputIsRefusedWithoutAReport)
{
    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"missing.txt", "cannot open 'DATA/missing.txt': No such file or directory"},
        {"", "cannot read 'DATA/': Is a directory"},
        {"bad_score.txt",
         "DATA/bad_score.txt: record 2 (Bob): the midterm and final scores must be numbers"},
        {"name_only.txt",
         "DATA/name_only.txt: input ends inside record 2 (Bob): expected a midterm and a final "
         "score"},
        {"one_score.txt",
         "DATA/one_score.txt: input ends inside record 2 (Bob): expected a midterm and a final "
         "score"},
        {"no_homework.txt", "DATA/no_homework.txt: record 2 (Zed): student has done no homework"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string message = c.message;
        message.replace(message.find("DATA/"), 5, kData);
        const Outcome r = run_command(kProgram + " " + kData + c.file);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "grade_class: " + message + "\n");
    }
}

TEST(GradeClass, CommandLine)
{
    const struct {
        std::string args;
        int status;
        const char* out_starts;
        const char* err_starts;
    } cases[] = {
        {"--help", 0, "Usage: grade_class [FILE]\n", ""},
        {"--bogus", 2, "", "grade_class: unknown option '--bogus'\nUsage: grade_class [FILE]\n"},
        {"a.txt b.txt", 2, "",
         "grade_class: more than one FILE given\nUsage: grade_class [FILE]\n"},
        // After --, a leading dash names a file.
        {"-- -x", 1, "", "grade_class: cannot open '-x': No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = run_command(kProgram + " " + c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0U) << r.out;
        EXPECT_EQ(r.err.rfind(c.err_starts, 0), 0U) << r.err;
        if (c.status != 0) {
            EXPECT_EQ(r.out, "");
        }
    }
}

}  // namespace
