// Runs the built benchmark program and checks what it prints and how it exits.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Outcome {
    std::string output;
    int status;
};

// Runs a shell command and captures its standard output.
Outcome run(const std::string& command)
{
    Outcome r{"", -1};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return r;
    }
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) {
        r.output.append(buf, n);
    }
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The program with its clock replaced, so that exactly `ticks` elapse around the
// extraction. ASan must otherwise be the first library loaded.
std::string with_ticks(long ticks)
{
    return "LD_PRELOAD=" FAKE_CLOCK_PATH " FAKE_CLOCK_STEP=" + std::to_string(ticks) +
           " ASAN_OPTIONS=verify_asan_link_order=0 " EXT_MAIN_PATH;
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
        const Outcome r = run(with_ticks(c.ticks) + " 2>&1");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, report(c.elapsed));
    }
}

TEST(ExtMain, FailedReportWriteIsAnError)
{
    const struct {
        const char* where;
        const char* redirect;
        const char* reason;
    } cases[] = {
        {"full disk", ">/dev/full", "No space left on device"},
        {"closed output", ">&-", "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // Standard error goes to the pipe, standard output to the broken target.
        const Outcome r = run(std::string(EXT_MAIN_PATH) + " 2>&1 " + c.redirect);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, std::string("ext_main: cannot write the report to standard output: ") +
                                c.reason + "\n");
    }
}

}  // namespace
