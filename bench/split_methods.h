// split_methods: other ways to split the failing students out of a class, kept to set the
// cost of extract_fails and split_fails beside theirs. Each returns the failing students
// in their order and leaves the passing ones in students.
#ifndef GUARD_SPLIT_METHODS_H
#define GUARD_SPLIT_METHODS_H

#include <deque>
#include <list>
#include <vector>

#include "Student_info.h"

// extract_fails' own loop, step for step, on a deque, where inserting at the front costs
// the same at any size. The passing students are left in reverse order.
std::deque<Student_info> extract_fails_deque(std::deque<Student_info>& students);

// Walks a list once, copying each failing student out and erasing its node.
std::list<Student_info> extract_fails_list(std::list<Student_info>& students);

// Walks the vector once, copying each failing student out and erasing it where it stands,
// which moves every student behind it.
std::vector<Student_info> extract_fails_erase(std::vector<Student_info>& students);

#endif
