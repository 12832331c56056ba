// grade_class: reads a class file (or standard input) and reports its failing students.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "fails_bench/class_file.h"
#include "fails_bench/class_grading.h"
#include "printable.h"

namespace {

using fails_bench::Class_file_error;
using fails_bench::Grading_options;
using fails_bench::printable;

constexpr const char* kUsage =
    "Usage: grade_class [FILE]\n"
    "Reads a class from FILE, or from standard input when FILE is absent or -, and\n"
    "prints each failing student's name and grade, in name order.\n"
    "Each line of the class holds a student's name, midterm, final and one or more\n"
    "homework scores, separated by spaces or tabs; blank lines and lines starting\n"
    "with # are skipped.\n"
    "  -h, --help     show this help and exit\n"
    "  --threads N    grade on N threads (default: one a core)\n";

// Writes all of [p, p + size) to standard output; throws std::system_error with the cause.
void write_out(const char* p, std::size_t size)
{
    // write may take fewer bytes than asked, so each round carries on from the first byte not yet
    // written; a size of 0 makes no call at all.
    while (size != 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size);
        if (n < 0) {
            // A signal came before any byte was written, so p and size still hold and the same
            // call is made again.
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category());
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A failed write of the report, told apart from a failed read of the class.
struct Write_error {
    // Held as a member, not a base: Write_error is no std::exception, so only a handler naming it
    // catches it, and run must do so because main's handlers would not.
    std::system_error error;
};

// Gathers the report's lines and writes them a large block at a time.
struct Report_writer {
    // Compared after a line is appended, so out can pass 64 KiB by up to one line's length; run
    // reserves twice this to make regrowth rare.
    static constexpr std::size_t kFlushAt = std::size_t{64} << 10;
    std::string out;
};

// Runs inside grade_class_input, where a failed read also throws std::system_error; rewrapping the
// write's error lets run name the right stream. Whatever stays below the threshold waits for run's
// last write.
void add_line(Report_writer& w, std::string_view line)
{
    w.out += line;
    if (w.out.size() >= Report_writer::kFlushAt) {
        try {
            write_out(w.out.data(), w.out.size());
        } catch (const std::system_error& e) {
            throw Write_error{e};
        }
        w.out.clear();
    }
}

// Returns 0 at end of input, and may return less than room before it, as a pipe or terminal often
// does.
std::size_t read_fd(int fd, char* buf, std::size_t room)
{
    for (;;) {
        const ssize_t n = ::read(fd, buf, room);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category());
        }
    }
}

// Returns status 1, for failures while running; usage_error returns 2, so a script can tell them
// apart.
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

struct Command_line {
    bool help = false;
    std::string error;  // a usage error, when not empty
    std::vector<std::string> files;
    Grading_options options;
};

// Stops at the first error or help request, so "--help --bogus" shows the help while "--bogus
// --help" is a usage error.
Command_line parse_command_line(int argc, char* argv[])
{
    Command_line c;
    bool options_done = false;
    for (int i = 1; i < argc && c.error.empty() && !c.help; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is an operand, and after "--" so is everything else, which lets a file name
        // start with a dash.
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            c.files.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help" || arg == "-h") {
            c.help = true;
        } else if (arg == "--threads") {
            // Stepping i takes the value out of the loop's sight; a missing one becomes "" and
            // fails the digit test.
            const std::string n = i + 1 < argc ? argv[++i] : "";
            // Four digits at most keep std::stoul from overflowing, and digits alone rule out
            // signs and spaces: "0008" gives 8, "00008" is refused.
            const bool digits = !n.empty() && n.size() <= 4 &&
                                n.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stoul(n) == 0) {
                c.error = "--threads needs a number of threads from 1 to 9999";
            } else {
                c.options.threads = static_cast<unsigned>(std::stoul(n));
            }
        } else {
            c.error = "unknown option '" + printable(arg) + "'";
        }
    }
    if (c.error.empty() && !c.help && c.files.size() > 1) {
        c.error = "more than one FILE given";
    }
    return c;
}

int run(const Command_line& c)
{
    // "-" means standard input even after "--"; a file of that name needs a path such as "./-".
    const bool from_stdin = c.files.empty() || c.files[0] == "-";
    const std::string source = from_stdin ? "standard input" : printable(c.files[0], 4096);
    int fd = STDIN_FILENO;
    if (from_stdin && ::isatty(STDIN_FILENO) == 1) {
        // Someone who typed the command alone would otherwise see it hang.
        std::cerr << "grade_class: reading the class from standard input; end it with Ctrl-D\n";
    }
    if (!from_stdin) {
        fd = ::open(c.files[0].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return fail("cannot open '" + source + "': " + std::strerror(errno));
        }
    }

    Report_writer writer;
    writer.out.reserve(2 * Report_writer::kFlushAt);
    // Each handler here returns before the last write, so lines still buffered when grading fails
    // are not printed.
    try {
        fails_bench::grade_class_input(
            [fd](char* buf, std::size_t room) { return read_fd(fd, buf, room); },
            [&writer](std::string_view line) { add_line(writer, line); }, c.options);
    } catch (const Class_file_error& e) {
        return fail(source + ":" + std::to_string(e.line) + ": " + e.what());
    } catch (const Write_error& e) {
        return fail("cannot write the report to standard output: " + e.error.code().message());
    } catch (const std::system_error& e) {
        const std::string what = from_stdin ? source : "'" + source + "'";
        return fail("cannot read " + what + ": " + e.code().message());
    }
    if (!from_stdin) {
        ::close(fd);
    }
    try {
        // Fewer than kFlushAt bytes remain, since add_line empties the buffer on reaching it.
        write_out(writer.out.data(), writer.out.size());
    } catch (const std::system_error& e) {
        return fail("cannot write the report to standard output: " + e.code().message());
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    try {
        const Command_line c = parse_command_line(argc, argv);
        if (!c.error.empty()) {
            return usage_error(c.error);
        }
        if (c.help) {
            try {
                write_out(kUsage, std::strlen(kUsage));
            } catch (const std::system_error& e) {
                return fail("cannot write to standard output: " + e.code().message());
            }
            return 0;
        }
        // Reached only with neither an error nor a help request, so run can rely on at most one
        // file.
        return run(c);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
