// split_methods: the way of splitting the failing students out of a class that the cost
// study sets beside the library's extract_fails and split_fails, written for any kind of
// record that fgrade grades. It returns the failing records in their order and leaves the
// passing ones in students.
#ifndef FAILS_BENCH_BENCH_SPLIT_METHODS_H
#define FAILS_BENCH_BENCH_SPLIT_METHODS_H

#include "fails_bench/grade.h"

namespace cost_study {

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

}  // namespace cost_study

#endif
