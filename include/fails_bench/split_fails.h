// split_fails: splitting the failing students out of a class in linear time.
//
//   std::vector<fails_bench::Student_info> students = fails_bench::parse_class(text);
//   std::vector<fails_bench::Student_info> fails = fails_bench::split_fails(students);
//   // students now holds the passing records; both keep the order of the class
#ifndef FAILS_BENCH_SPLIT_FAILS_H
#define FAILS_BENCH_SPLIT_FAILS_H

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "fails_bench/Student_info.h"
#include "fails_bench/cxx_stdlib.h"
#include "fails_bench/grade.h"

namespace fails_bench {

// Returns the failing records in their order and leaves the passing ones in students,
// also in their order. Each record is graded once and moved at most once. Works on any
// random-access sequence of any record that fgrade grades. If grading throws, students
// is left as it was on entry and the exception passes out.
template <class Seq>
Seq split_fails(Seq& students)
{
    using size_type = typename Seq::size_type;
    // Every verdict comes first, so that a grading error (or running out of memory)
    // is met before any record has moved.
    std::vector<char> failing(students.size());
    size_type fail_count = 0;
    for (size_type i = 0; i != students.size(); ++i) {
        if (fgrade(students[i])) {
            failing[i] = 1;
            ++fail_count;
        }
    }

    Seq fail;
    if constexpr (std::is_same_v<
                      Seq, std::vector<typename Seq::value_type, typename Seq::allocator_type>>) {
        fail.reserve(fail_count);
    }
    size_type kept = 0;
    for (size_type i = 0; i != students.size(); ++i) {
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

extern template std::vector<Student_info> split_fails(std::vector<Student_info>& students);

}  // namespace fails_bench

#endif
