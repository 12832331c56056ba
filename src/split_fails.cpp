/*
 * Explicitly instantiates split_fails for a vector of Student_info, so callers can link to it.
 */
#include "fails_bench/split_fails.h"

namespace fails_bench {

template std::vector<Student_info> split_fails(std::vector<Student_info>& students);

}  // namespace fails_bench
