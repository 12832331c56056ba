// Runs a shell command for end-to-end tests, capturing what it prints and its status.
#ifndef GUARD_RUN_COMMAND_H
#define GUARD_RUN_COMMAND_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

struct Outcome {
    std::string out;
    std::string err;
    int status;  // exit status, or -1 when the command did not exit normally
};

inline Outcome run_command(const std::string& command)
{
    Outcome r{"", "", -1};
    char err_path[] = "/tmp/run_command_XXXXXX";
    const int fd = mkstemp(err_path);
    if (fd == -1) {
        return r;
    }
    close(fd);

    // Braces so that redirections inside the command apply before ours.
    FILE* pipe = popen(("{ " + command + "; } 2>" + err_path).c_str(), "r");
    if (pipe != nullptr) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) {
            r.out.append(buf, n);
        }
        const int status = pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ifstream err(err_path, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    std::remove(err_path);
    return r;
}

#endif
