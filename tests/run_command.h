// Runs a program for end-to-end tests, without a shell, capturing what it prints and
// its exit status.
#ifndef FAILS_BENCH_TESTS_RUN_COMMAND_H
#define FAILS_BENCH_TESTS_RUN_COMMAND_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct Outcome {
    std::string out;
    std::string err;
    int status;  // exit status, or -1 when the program did not exit normally
};

// Where a standard stream of the program goes: a file opened for it, or nothing at all
// (a closed descriptor). An empty path for stdout means it is captured.
struct Stream {
    std::string path;
    bool closed = false;
};

struct Command {
    std::vector<std::string> args;  // the program, then its arguments
    std::vector<std::string> env;   // NAME=value settings added to the environment
    Stream in{"/dev/null"};
    Stream out;
};

namespace run_command_detail {

inline std::string temp_file()
{
    char path[] = "/tmp/run_command_XXXXXX";
    const int fd = mkstemp(path);
    if (fd == -1) {
        return "";
    }
    close(fd);
    return path;
}

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// In the child: puts the file at path (or nothing) on descriptor target.
inline void redirect(const Stream& s, int target, int flags)
{
    if (s.closed) {
        close(target);
        return;
    }
    const int fd = open(s.path.c_str(), flags, 0600);
    if (fd == -1 || dup2(fd, target) == -1) {
        _exit(127);
    }
    close(fd);
}

}  // namespace run_command_detail

inline Outcome run_command(const Command& c)
{
    using namespace run_command_detail;
    Outcome r{"", "", -1};
    const std::string out_path = c.out.path.empty() && !c.out.closed ? temp_file() : "";
    const std::string err_path = temp_file();
    if (err_path.empty()) {
        return r;
    }
    Stream out = c.out;
    if (!out_path.empty()) {
        out.path = out_path;
    }

    std::vector<char*> argv;
    for (const std::string& a : c.args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : c.env) {
            putenv(const_cast<char*>(e.c_str()));
        }
        redirect(c.in, STDIN_FILENO, O_RDONLY);
        redirect(out, STDOUT_FILENO, O_WRONLY | O_TRUNC | O_CREAT);
        redirect(Stream{err_path}, STDERR_FILENO, O_WRONLY | O_TRUNC);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (!out_path.empty()) {
        r.out = slurp(out_path);
        std::remove(out_path.c_str());
    }
    r.err = slurp(err_path);
    std::remove(err_path.c_str());
    return r;
}

// Runs the program with text on its standard input.
inline Outcome run_with_input(Command c, const std::string& text)
{
    const std::string path = run_command_detail::temp_file();
    std::ofstream(path, std::ios::binary) << text;
    c.in = Stream{path};
    Outcome r = run_command(c);
    std::remove(path.c_str());
    return r;
}

#endif
