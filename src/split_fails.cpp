#include "split_fails.h"

#include <cstddef>
#include <utility>

#include "grade.h"

std::vector<Student_info> split_fails(std::vector<Student_info>& students)
{
    // Every verdict comes first, so that a grading error (or running out of memory)
    // is met before any record has moved.
    std::vector<char> failing(students.size());
    std::vector<Student_info>::size_type fail_count = 0;
    for (std::vector<Student_info>::size_type i = 0; i != students.size(); ++i) {
        if (fgrade(students[i])) {
            failing[i] = 1;
            ++fail_count;
        }
    }

    std::vector<Student_info> fail;
    fail.reserve(fail_count);
    std::vector<Student_info>::size_type kept = 0;
    for (std::vector<Student_info>::size_type i = 0; i != students.size(); ++i) {
        if (failing[i] != 0) {
            fail.push_back(std::move(students[i]));
        } else {
            if (kept != i) {
                students[kept] = std::move(students[i]);
            }
            ++kept;
        }
    }
    students.erase(students.begin() + static_cast<std::ptrdiff_t>(kept), students.end());
    return fail;
}
