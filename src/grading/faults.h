// faults: the faults of a class, in the order of the input, kept line by line up to
// the one cap on how many are reported and counted past it, so that a class of nothing but
// faults takes no more room than one of twenty.
#ifndef FAILS_BENCH_SRC_GRADING_FAULTS_H
#define FAILS_BENCH_SRC_GRADING_FAULTS_H

#include <cstddef>
#include <vector>

#include "fails_bench/class_file_error.h"
#include "fails_bench/class_limits.h"

namespace fails_bench {

struct Fault_list {
    std::vector<Class_file_error> shown;  // at most kMaxReportedErrors
    std::size_t more = 0;                 // faults past those
};

// Keeps e, numbered at line, or counts it past the cap.
void note_fault(Fault_list& faults, const Class_file_error& e, std::size_t line);

inline void note_fault(Fault_list& faults, const Class_file_error& e)
{
    note_fault(faults, e, e.line);
}

// Adds the faults of a part, numbered within it, to those of the input, the part starting
// after lines_before lines.
void add_faults(Fault_list& faults, const Fault_list& part, std::size_t lines_before);

// Throws Class_input_errors for faults, which must not be empty.
[[noreturn]] void throw_faults(Fault_list&& faults);

}  // namespace fails_bench

#endif
