// median: the middle value of a sequence of scores.
#ifndef FAILS_BENCH_MEDIAN_H
#define FAILS_BENCH_MEDIAN_H

#include <vector>

#include "fails_bench/cxx_stdlib.h"

namespace fails_bench {

// The middle score, or the mean of the middle pair of an even count; takes its own copy,
// which it sorts. Throws std::domain_error "median of an empty vector" when vec is empty.
double median(std::vector<double> vec);

}  // namespace fails_bench

#endif
