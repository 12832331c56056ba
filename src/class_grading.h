// class_grading: a class read a block at a time and graded as it is read, on several
// threads, keeping only what the report of its failing students needs.
#ifndef GUARD_CLASS_GRADING_H
#define GUARD_CLASS_GRADING_H

#include <cstddef>
#include <functional>

#include "fail_report.h"

// Puts up to room bytes of the input in buf and returns how many, 0 only at its end.
// Throws std::system_error when the input cannot be read.
using Read_some = std::function<std::size_t(char* buf, std::size_t room)>;

struct Grading_options {
    std::size_t block_bytes = std::size_t{256} << 10;  // read at a time
    unsigned threads = 0;                              // 0 for one a core
};

// Reads the whole input, cut into parts at line ends, and grades the parts on as many
// threads as options say (fewer where no more can start; read_some is called by one at
// a time). Returns the failing students' report lines, each part's in name order, for
// for_each_line to merge. Memory follows the report: besides it, each thread
// holds one block and at most one line. Throws Class_file_error for the first line of the
// input that breaks the format, numbered in the whole input, or the error of a read
// that fails before that line.
Fail_report grade_class_input(const Read_some& read_some, const Grading_options& options = {});

#endif
