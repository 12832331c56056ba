// fails_iters: splitting the failing students out of a class by inserting each passing one
// at the front, the deliberately costly way the benchmark times. split_fails.h does the same
// split in linear time.
//
//   std::vector<fails_bench::Student_info> fails = fails_bench::extract_fails(students);
//   // students now holds the passing records, in reverse order
#ifndef FAILS_BENCH_FAILS_ITERS_H
#define FAILS_BENCH_FAILS_ITERS_H

#include <cstddef>
#include <vector>

#include "fails_bench/Student_info.h"
#include "fails_bench/cxx_stdlib.h"
#include "fails_bench/grade.h"

namespace fails_bench {

// Returns the failing records in their original order and leaves the passing ones in
// students, in reverse order. Works on any sequence with insert at the front, push_back,
// erase and resize, of any record that fgrade grades. If grading or a copy throws,
// students is left as it was on entry and the exception passes out, as long as moving a
// record does not throw.
template <class Seq>
Seq extract_fails(Seq& students)
{
    Seq fail;
    const typename Seq::size_type entry_size = students.size();

    try {
        typename Seq::size_type counter = 0;
        while (counter != students.size()) {
            if (fgrade(students[counter])) {
                fail.push_back(students[counter]);
            } else {
                // Inserting at the front is the deliberate cost this routine exists to
                // show. vector and deque copy the argument before anything moves, so
                // passing an element of the same sequence is safe.
                students.insert(students.begin(), students[counter]);
                ++counter;
            }
            ++counter;
        }
    } catch (...) {
        // Everything in front of the entry records is a copy inserted above, and each
        // insert either completes or has no effect: dropping those copies restores the
        // class exactly as the caller gave it.
        students.erase(students.begin(), students.begin() + static_cast<std::ptrdiff_t>(
                                                                students.size() - entry_size));
        throw;
    }

    students.resize(entry_size - fail.size());
    return fail;
}

// The benchmark's own instance, compiled once into the library.
extern template std::vector<Student_info> extract_fails(std::vector<Student_info>& students);

}  // namespace fails_bench

#endif
