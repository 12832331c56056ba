// grade_class: reads a class file (or standard input) and reports its failing students.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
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
    "with # are skipped.\n";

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

// The size of the rest of the file behind fd, or 0 when it is not a regular file.
std::size_t regular_file_size(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return 0;
    }
    const off_t at = lseek(fd, 0, SEEK_CUR);
    return at >= 0 && at < st.st_size ? static_cast<std::size_t>(st.st_size - at) : 0;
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

void write_report(const Fail_report& report)
{
    constexpr std::size_t kFlushAt = std::size_t{64} << 10;
    std::string out;
    out.reserve(kFlushAt + kMaxLineBytes + kGradeTextSize + 2);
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
        if (!options_done && arg == "--help") {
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
    if (!from_stdin) {
        fd = ::open(files[0].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return fail("cannot open '" + source + "': " + std::strerror(errno));
        }
    }

    // The class is read a block at a time, and only each failing student's report line
    // is kept: memory follows the report, not the class.
    Fail_report report;
    try {
        Class_reader reader = class_reader(fd);
        const std::size_t input_size = regular_file_size(fd);
        std::vector<Student_info> block;
        bool reserved = false;
        while (read_class_block(reader, block)) {
            add_fails(report, split_fails(block));
            block.clear();
            if (!reserved && input_size > 0 && reader.consumed > 0) {
                reserve_report(report, static_cast<double>(input_size) /
                                           static_cast<double>(reader.consumed));
                reserved = true;
            }
        }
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
    }
}
