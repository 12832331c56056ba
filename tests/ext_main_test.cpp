// Runs the built benchmark program and checks what it prints and how it exits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "run_command.h"

namespace {

// LD_PRELOAD is a list cut at spaces and colons, so a library whose path holds either is
// preloaded through a link in a fresh directory of its own.
struct Preload {
    std::string dir;
    std::string path = FAKE_CLOCK_PATH;
};

Preload preload()
{
    Preload p;
    if (p.path.find_first_of(" :") == std::string::npos) {
        return p;
    }
    char dir[] = "/tmp/fake_clock_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return p;
    }
    p.dir = dir;
    const std::string link = p.dir + "/libfake_clock.so";
    if (symlink(FAKE_CLOCK_PATH, link.c_str()) == 0) {
        p.path = link;
    }
    return p;
}

void remove_preload(const Preload& p)
{
    if (!p.dir.empty()) {
        unlink((p.dir + "/libfake_clock.so").c_str());
        rmdir(p.dir.c_str());
    }
}

// The program with its clock replaced, so that exactly `ticks` elapse around the
// extraction. ASan would otherwise insist on being the first library loaded.
Command with_ticks(const Preload& p, long ticks)
{
    Command c;
    c.args = {EXT_MAIN_PATH};
    c.env = {"LD_PRELOAD=" + p.path, "FAKE_CLOCK_STEP=" + std::to_string(ticks),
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
#ifndef __ELF__
    GTEST_SKIP() << "the fake clock is preloaded with LD_PRELOAD, which needs an ELF system";
#endif
    const Preload p = preload();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        const Outcome r = run_command(with_ticks(p, c.ticks));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, report(c.elapsed));
        EXPECT_EQ(r.err, "");
    }
    remove_preload(p);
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
        if (!c.out.path.empty() && access(c.out.path.c_str(), W_OK) != 0) {
            std::cout << "skipped: no " << c.out.path << " here\n";
            continue;
        }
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
