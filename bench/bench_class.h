// The classes the benchmark suite and the instruction counts split.
#ifndef FAILS_BENCH_BENCH_BENCH_CLASS_H
#define FAILS_BENCH_BENCH_BENCH_CLASS_H

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "fails_bench/Student_info.h"

namespace cost_study {

// A sorted class of n students with distinct names of varied length (a third of them
// too long for the short-string buffer), one to ten homework scores each, and the
// given share of passing students scattered among the failing ones.
inline std::vector<fails_bench::Student_info> make_class(std::size_t n, double pass_share)
{
    static const char* const firsts[] = {"Al", "Bea",       "Chidi", "Dmitri", "Esperanza",
                                         "Fu", "Gwendolyn", "Hal",   "Ines",   "Jo"};
    static const char* const lasts[] = {"Oppenheimer", "Ng",        "Castellanos-Rivera",
                                        "Li",          "Abernathy", "Okonkwo"};

    std::mt19937 rng(12345);
    std::vector<bool> passes(n, false);
    std::fill_n(passes.begin(), static_cast<std::size_t>(pass_share * static_cast<double>(n)),
                true);
    std::shuffle(passes.begin(), passes.end(), rng);

    // Passing scores keep every grade at 60 or above, failing ones below 60.
    std::uniform_real_distribution<double> high(60, 100);
    std::uniform_real_distribution<double> low(0, 59);
    std::uniform_int_distribution<int> homework_count(1, 10);

    std::vector<fails_bench::Student_info> students;
    students.reserve(n);
    for (std::size_t i = 0; i != n; ++i) {
        std::uniform_real_distribution<double>& score = passes[i] ? high : low;
        fails_bench::Student_info s;
        s.name = firsts[i % 10];
        if (i % 3 == 0) {
            s.name += std::string("_") + lasts[i % 6];
        }
        s.name += "_" + std::to_string(i);
        s.midterm = score(rng);
        s.final = score(rng);
        for (int h = homework_count(rng); h != 0; --h) {
            s.homework.push_back(score(rng));
        }
        students.push_back(std::move(s));
    }
    std::sort(students.begin(), students.end(), fails_bench::compare);
    return students;
}

}  // namespace cost_study

#endif
