// fails_iters: splitting the failing students out of a class.
#ifndef GUARD_FAILS_ITERS_H
#define GUARD_FAILS_ITERS_H

#include <vector>

#include "Student_info.h"

// Returns the failing records in their original order and leaves the passing
// ones in students, in reverse order. If grading throws, students is left as it
// was on entry and the exception passes out.
std::vector<Student_info> extract_fails(std::vector<Student_info>& students);

#endif
