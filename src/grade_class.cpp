// grade_class: reads a class file (or standard input) and reports its failing students.
#include <fcntl.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Student_info.h"
#include "class_file.h"
#include "fail_report.h"
#include "number_text.h"
#include "printable.h"
#include "split_fails.h"

namespace {

constexpr const char* kUsage =
    "Usage: grade_class [FILE]\n"
    "Reads a class from FILE, or from standard input when FILE is absent or -, and\n"
    "prints each failing student's name and grade, in name order.\n"
    "Each line of the class holds a student's name, midterm, final and one or more\n"
    "homework scores, separated by spaces or tabs; blank lines and lines starting\n"
    "with # are skipped.\n"
    "  -h, --help  show this help and exit\n";

// Writes all of text to standard output; throws std::system_error with the cause.
void write_out(const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left != 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category());
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Makes room at once for the report the whole input is expected to give, growth times
// what the first block gave: growing a large report step by step copies it and, on
// some machines, costs more in fresh memory pages than reading the class.
void reserve_report(Fail_report& report, double growth)
{
    const auto expected = [growth](std::size_t now) {
        return static_cast<std::size_t>(static_cast<double>(now) * growth * 1.05) + 64;
    };
    report.text.reserve(expected(report.text.size()));
    report.lines.reserve(expected(report.lines.size()));
}

using Block = std::pair<bool, std::vector<Student_info>>;

// Reads the next block of the class into block, first freeing the records a block and
// its failing students held before, on the thread that made them.
Block read_next(Class_reader& reader, std::vector<Student_info> block,
                std::vector<Student_info> done)
{
    done.clear();
    block.clear();
    const bool more = read_class_block(reader, block);
    return Block(more, std::move(block));
}

// Reads the class behind fd a block at a time, keeping only the failing students' report
// lines, so that memory follows the report, not the class. The next block is read on a
// second thread while this one grades the last; where no thread can be started, the
// reading is done here, in turn. Throws as read_class_block does.
void gather_fails(int fd, Fail_report& report)
{
    constexpr auto policy = std::launch::async | std::launch::deferred;
    Class_reader reader = class_reader(fd);
    const std::size_t input_size = reader.expected;
    std::future<Block> next = std::async(policy, read_next, std::ref(reader),
                                         std::vector<Student_info>(), std::vector<Student_info>());
    std::vector<Student_info> spare;
    std::vector<Student_info> done;
    bool reserved = false;
    for (;;) {
        Block block = next.get();
        if (!block.first) {
            return;
        }
        const std::size_t consumed = reader.consumed;
        next = std::async(policy, read_next, std::ref(reader), std::move(spare), std::move(done));
        done = split_fails(block.second);
        add_fails(report, done);
        spare = std::move(block.second);
        if (!reserved && input_size > 0 && consumed > 0) {
            reserve_report(report, static_cast<double>(input_size) / static_cast<double>(consumed));
            reserved = true;
        }
    }
}

void write_report(const Fail_report& report)
{
    constexpr std::size_t kFlushAt = std::size_t{64} << 10;
    std::string out;
    out.reserve(2 * kFlushAt);
    for (const Fail_line& line : report.lines) {
        out += line_text(report, line);
        if (out.size() >= kFlushAt) {
            write_out(out);
            out.clear();
        }
    }
    write_out(out);
}

int fail(const std::string& message)
{
    std::cerr << "grade_class: " << message << '\n';
    return 1;
}

int usage_error(const std::string& what)
{
    std::cerr << "grade_class: " << what << '\n' << kUsage;
    return 2;
}

int run(int argc, char* argv[])
{
    std::vector<std::string> files;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_done && (arg == "--help" || arg == "-h")) {
            try {
                write_out(kUsage);
            } catch (const std::system_error& e) {
                return fail("cannot write to standard output: " + e.code().message());
            }
            return 0;
        }
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option '" + printable(arg) + "'");
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() > 1) {
        return usage_error("more than one FILE given");
    }

    const bool from_stdin = files.empty() || files[0] == "-";
    const std::string source = from_stdin ? "standard input" : printable(files[0], 4096);
    int fd = STDIN_FILENO;
    if (from_stdin && ::isatty(STDIN_FILENO) == 1) {
        // Someone who typed the command alone would otherwise see it hang.
        std::cerr << "grade_class: reading the class from standard input; end it with Ctrl-D\n";
    }
    if (!from_stdin) {
        fd = ::open(files[0].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return fail("cannot open '" + source + "': " + std::strerror(errno));
        }
    }

    Fail_report report;
    try {
        gather_fails(fd, report);
    } catch (const Class_file_error& e) {
        return fail(source + ":" + std::to_string(e.line) + ": " + e.what());
    } catch (const std::system_error& e) {
        const std::string what = from_stdin ? source : "'" + source + "'";
        return fail("cannot read " + what + ": " + e.code().message());
    }
    if (!from_stdin) {
        ::close(fd);
    }
    sort_by_name(report);

    try {
        write_report(report);
    } catch (const std::system_error& e) {
        return fail("cannot write the report to standard output: " + e.code().message());
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
#ifdef __GLIBC__
    // Each block's records are freed before the next block is read. Left in glibc's fast
    // bins, their small blocks come back last-freed first, scattered over the heap, and
    // nearly every allocation of the next block misses the cache; without fast bins they
    // merge into whole runs, handed out in address order.
    mallopt(M_MXFAST, 0);
#endif
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
