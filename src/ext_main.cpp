#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <vector>

#include "fails_bench/Student_info.h"
#include "fails_bench/fails_iters.h"
#include "fails_bench/grade.h"

namespace {

using fails_bench::Student_info;

// Reports a failed write of the report; returns the exit status for it.
int report_write_error(int saved_errno)
{
    std::cerr << "ext_main: cannot write the report to standard output";
    if (saved_errno != 0) {
        std::cerr << ": " << std::strerror(saved_errno);
    }
    std::cerr << '\n';
    return 1;
}

}  // namespace

int main()
{
    std::vector<Student_info> vs;

    Student_info temp;
    temp.name = "Test";
    temp.midterm = 60;
    temp.final = 50;
    temp.homework.push_back(50);

    for (int i = 0; i != 1000; ++i) {
        vs.push_back(temp);
    }

    std::sort(vs.begin(), vs.end(), fails_bench::compare);

    const std::clock_t time1 = std::clock();
    const std::vector<Student_info> fails = fails_bench::extract_fails(vs);
    const std::clock_t time2 = std::clock();

    // errno is cleared before each write so that a failure is reported with its own cause.
    for (std::vector<Student_info>::size_type i = 0; i != fails.size(); ++i) {
        const double g = fails_bench::grade(fails[i]);
        errno = 0;
        std::cout << fails[i].name << " " << g << std::endl;
        if (!std::cout) {
            return report_write_error(errno);
        }
    }

    errno = 0;
    std::cout << static_cast<long>(time2 - time1) / 1000 << std::endl;
    if (!std::cout) {
        return report_write_error(errno);
    }
    return 0;
}
