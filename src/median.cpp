/*
 * Finds the median by sorting, then indexing the middle.
 */
#include "fails_bench/median.h"

#include <algorithm>
#include <stdexcept>

#include "exact/terms.h"

namespace fails_bench {

double median(std::vector<double> vec)
{
    using vec_sz = std::vector<double>::size_type;

    const vec_sz size = vec.size();
    // Without this, mid - 1 would wrap for size 0.
    if (size == 0) {
        throw std::domain_error("median of an empty vector");
    }

    std::sort(vec.begin(), vec.end());

    // Size 4 averages elements 1 and 2; size 5 takes element 2.
    const vec_sz mid = size / 2;
    return size % 2 == 0 ? middle_mean(vec[mid - 1], vec[mid]) : vec[mid];
}

}  // namespace fails_bench
