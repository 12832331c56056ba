#include "median.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

double middle_mean(double x, double y)
{
    const double sum = x + y;
    // Two scores near the largest double overflow their sum but not their mean, whose
    // halves are then exact: summing them rounds once, to the correctly rounded mean.
    if (std::isinf(sum) && std::isfinite(x) && std::isfinite(y)) {
        return x / 2 + y / 2;
    }
    return sum / 2;
}

double median(std::vector<double> vec)
{
    using vec_sz = std::vector<double>::size_type;

    const vec_sz size = vec.size();
    if (size == 0) {
        throw std::domain_error("median of an empty vector");
    }

    std::sort(vec.begin(), vec.end());

    const vec_sz mid = size / 2;
    return size % 2 == 0 ? middle_mean(vec[mid - 1], vec[mid]) : vec[mid];
}
