// class_grading: a class read a block at a time and graded as it is read, on several
// threads, keeping only what the report of its failing students needs.
#ifndef FAILS_BENCH_CLASS_GRADING_H
#define FAILS_BENCH_CLASS_GRADING_H

#include <cstddef>
#include <functional>
#include <string_view>

namespace fails_bench {

// Puts up to room bytes of the input in buf and returns how many, 0 only at its end.
// Throws std::system_error when the input cannot be read.
using Read_some = std::function<std::size_t(char* buf, std::size_t room)>;

// Called with each line of the report, its LF included.
using Emit_line = std::function<void(std::string_view line)>;

struct Grading_options {
    std::size_t block_bytes = std::size_t{256} << 10;  // read at a time
    unsigned threads = 0;                              // 0 for one a core
};

// Reads the whole class file (the format of class_file.h) through read_some, grades it,
// then calls emit with the report line of each failing student, "name grade", in name
// order (students of the same name in the order of the input). The grade is exact: the
// grade worked in decimal from the scores, rounded half-even to 12 significant digits,
// with more digits where 12 would make a failing grade read 60. Nothing is emitted unless
// the whole input was read and graded: throws Class_file_error for the first line that
// breaks the format, numbered in the whole input, or the error of a read that fails
// before it.
void grade_class_input(const Read_some& read_some, const Emit_line& emit,
                       const Grading_options& options = {});

}  // namespace fails_bench

#endif
