/*
 * Explicitly instantiates the extract_fails template for a std::vector of Student_info.
 */
#include "fails_bench/fails_iters.h"

namespace fails_bench {

template std::vector<Student_info> extract_fails(std::vector<Student_info>& students);

}  // namespace fails_bench
