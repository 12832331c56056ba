// split_fails: splitting the failing students out of a class in linear time.
#ifndef GUARD_SPLIT_FAILS_H
#define GUARD_SPLIT_FAILS_H

#include <vector>

#include "Student_info.h"

// Returns the failing records in their order and leaves the passing ones in students,
// also in their order. Each record is graded once. If grading throws, students is left
// as it was on entry and the exception passes out.
std::vector<Student_info> split_fails(std::vector<Student_info>& students);

#endif
