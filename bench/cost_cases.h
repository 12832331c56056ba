// The cases of the cost study: each method of methods.def, run once on a fresh copy of
// a class of records, with hooks that bracket the split alone. The benchmark suite and
// the instruction counts both run them, so that they time and count the same code.
#ifndef FAILS_BENCH_BENCH_COST_CASES_H
#define FAILS_BENCH_BENCH_COST_CASES_H

#include <algorithm>
#include <cstddef>
#include <deque>
#include <list>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "fails_bench/Student_info.h"
#include "fails_bench/fails_iters.h"
#include "fails_bench/split_fails.h"
#include "records.h"
#include "split_methods.h"

namespace cost_study {

enum class Method {
#define SPLIT_METHOD(name, label, quadratic) name,
#include "methods.def"
#undef SPLIT_METHOD
};

constexpr const char* kMethodNames[] = {
#define SPLIT_METHOD(name, label, quadratic) #name,
#include "methods.def"
#undef SPLIT_METHOD
};

// An order in which to allocate a class's list nodes so that walking the list jumps about
// memory: a fixed shuffle.
inline std::vector<std::size_t> scatter_order(std::size_t n)
{
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), std::mt19937(2026));
    return order;
}

// The class as a list whose nodes were allocated in the order given, then linked in the
// class's own order: the same list, its nodes scattered.
template <class Record>
std::list<Record> scattered_list(const std::vector<Record>& records,
                                 const std::vector<std::size_t>& order)
{
    std::list<Record> pool;
    std::vector<typename std::list<Record>::iterator> at(records.size());
    for (const std::size_t k : order) {
        at[k] = pool.insert(pool.end(), records[k]);
    }
    std::list<Record> linked;
    for (const auto& node : at) {
        linked.splice(linked.end(), pool, node);
    }
    return linked;
}

// Copies records into the method's container, calls before(), splits, calls after(), and
// only then frees the copy and the result. Returns the number of failing records.
template <class Record, class Before, class After>
std::size_t run_case(Method method, const std::vector<Record>& records,
                     const std::vector<std::size_t>& order, Before before, After after)
{
    const auto split = [&](auto students, auto how) {
        before();
        const auto fails = how(students);
        after();
        return fails.size();
    };
    using Vector = std::vector<Record>;
    using Deque = std::deque<Record>;
    using List = std::list<Record>;
    switch (method) {
        case Method::extract_fails:
            return split(Vector(records), [](Vector& s) { return fails_bench::extract_fails(s); });
        case Method::deque_front_insert:
            return split(Deque(records.begin(), records.end()),
                         [](Deque& s) { return fails_bench::extract_fails(s); });
        case Method::vector_erase:
            return split(Vector(records), [](Vector& s) { return erase_fails(s); });
        case Method::list_erase:
            return split(List(records.begin(), records.end()),
                         [](List& s) { return erase_fails(s); });
        case Method::list_erase_scattered:
            return split(scattered_list(records, order), [](List& s) { return erase_fails(s); });
        case Method::split_fails:
            return split(Vector(records), [](Vector& s) { return fails_bench::split_fails(s); });
    }
    return 0;
}

// The class as records of another kind.
template <class Record>
std::vector<Record> as_records(const std::vector<fails_bench::Student_info>& students)
{
    std::vector<Record> records;
    records.reserve(students.size());
    for (const fails_bench::Student_info& s : students) {
        records.push_back(to_record<Record>(s));
    }
    return records;
}

}  // namespace cost_study

#endif
