// Runs the built benchmark program and checks what it prints and how it exits.
#include <gtest/gtest.h>

#include <string>

#include "run_command.h"

namespace {

// The program with its clock replaced, so that exactly `ticks` elapse around the
// extraction. ASan would otherwise insist on being the first library loaded.
Command with_ticks(long ticks)
{
    Command c;
    c.args = {EXT_MAIN_PATH};
    c.env = {"LD_PRELOAD=" FAKE_CLOCK_PATH, "FAKE_CLOCK_STEP=" + std::to_string(ticks),
             "ASAN_OPTIONS=verify_asan_link_order=0"};
    return c;
}

std::string report(const std::string& elapsed)
{
    std::string expected;
    for (int i = 0; i != 1000; ++i) {
        expected += "Test 52\n";
    }
    return expected + elapsed + "\n";
}

TEST(ExtMain, PrintsEveryFailingStudentThenThousandsOfTicks)
{
    const struct {
        long ticks;
        const char* elapsed;
    } cases[] = {
        {0, "0"}, {999, "0"}, {1000, "1"}, {1999, "1"}, {123456, "123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        const Outcome r = run_command(with_ticks(c.ticks));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, report(c.elapsed));
        EXPECT_EQ(r.err, "");
    }
}

TEST(ExtMain, FailedReportWriteIsAnError)
{
    const struct {
        const char* where;
        Stream out;
        const char* reason;
    } cases[] = {
        {"full disk", Stream{"/dev/full"}, "No space left on device"},
        {"closed output", Stream{"", true}, "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Command command;
        command.args = {EXT_MAIN_PATH};
        command.out = c.out;
        const Outcome r = run_command(command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("ext_main: cannot write the report to standard output: ") +
                             c.reason + "\n");
    }
}

}  // namespace
