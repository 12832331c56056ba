// split_methods: the ways of splitting the failing students out of a class that the cost
// study sets beside extract_fails and split_fails, written once for any kind of record
// that fgrade grades. Each returns the failing records in their order and leaves the
// passing ones in students.
#ifndef GUARD_SPLIT_METHODS_H
#define GUARD_SPLIT_METHODS_H

#include <cstddef>
#include <utility>
#include <vector>

#include "grade.h"

// extract_fails' own loop, step for step, on any sequence: on a vector it is
// extract_fails for other records, and on a deque, where inserting at the front moves
// nothing, the same calls cost the same at any size. The passing records are left in
// reverse order.
template <class Seq>
Seq front_insertion(Seq& students)
{
    Seq fail;
    const typename Seq::size_type entry_size = students.size();
    typename Seq::size_type counter = 0;
    while (counter != students.size()) {
        if (fgrade(students[counter])) {
            fail.push_back(students[counter]);
        } else {
            // Both containers copy the argument before anything moves.
            students.insert(students.begin(), students[counter]);
            ++counter;
        }
        ++counter;
    }
    students.resize(entry_size - fail.size());
    return fail;
}

// Walks the sequence once, copying each failing record out and erasing it where it
// stands: on a vector that moves every record behind it, on a list nothing.
template <class Seq>
Seq erase_fails(Seq& students)
{
    Seq fail;
    auto iter = students.begin();
    while (iter != students.end()) {
        if (fgrade(*iter)) {
            fail.push_back(*iter);
            iter = students.erase(iter);
        } else {
            ++iter;
        }
    }
    return fail;
}

// split_fails' loop for any record: every verdict first, then one pass that moves the
// failing records out and closes the gaps, both parts in their order.
template <class Record>
std::vector<Record> split_linear(std::vector<Record>& students)
{
    std::vector<char> failing(students.size());
    std::size_t fail_count = 0;
    for (std::size_t i = 0; i != students.size(); ++i) {
        failing[i] = fgrade(students[i]) ? 1 : 0;
        fail_count += static_cast<std::size_t>(failing[i]);
    }
    std::vector<Record> fail;
    fail.reserve(fail_count);
    std::size_t kept = 0;
    for (std::size_t i = 0; i != students.size(); ++i) {
        if (failing[i] != 0) {
            fail.push_back(std::move(students[i]));
        } else {
            if (kept != i) {
                students[kept] = std::move(students[i]);
            }
            ++kept;
        }
    }
    students.erase(students.begin() + static_cast<std::ptrdiff_t>(kept), students.end());
    return fail;
}

#endif
