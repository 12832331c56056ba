// median: the middle value of a sequence of scores.
#ifndef GUARD_MEDIAN_H
#define GUARD_MEDIAN_H

#include <vector>

// Takes its own copy, which it sorts; throws std::domain_error on an empty sequence.
double median(std::vector<double> vec);

#endif
