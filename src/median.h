// median: the middle value of a sequence of scores.
#ifndef GUARD_MEDIAN_H
#define GUARD_MEDIAN_H

#include <vector>

// Takes its own copy, which it sorts; throws std::domain_error on an empty sequence.
double median(std::vector<double> vec);

// The mean of the two middle scores x and y of an even count, as median takes it: their
// sum halved, or, where that sum overflows, the halves summed.
double middle_mean(double x, double y);

#endif
