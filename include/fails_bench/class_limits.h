// class_limits: the bounds every reader of class files keeps to, so that memory follows the
// records kept rather than the worst line of the input, and a broken file's report stays
// readable.
//
//   if (line.size() > fails_bench::kMaxLineBytes) { /* refused: too long */ }
#ifndef FAILS_BENCH_CLASS_LIMITS_H
#define FAILS_BENCH_CLASS_LIMITS_H

#include <cstddef>

#include "fails_bench/cxx_stdlib.h"

namespace fails_bench {

// The longest line accepted, not counting its line end.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// How many of a class's faults an error reports line by line; the rest are counted.
constexpr std::size_t kMaxReportedErrors = 20;

}  // namespace fails_bench

#endif
