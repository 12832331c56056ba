// The kinds of record the cost study splits, beside Student_info itself: the same fields
// with copies only, as code written before move semantics runs, and two trivially copyable
// records that carry a fixed-size name and scores. Each is graded by the library's rule.
#ifndef FAILS_BENCH_BENCH_RECORDS_H
#define FAILS_BENCH_BENCH_RECORDS_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "fails_bench/Student_info.h"
#include "fails_bench/grade.h"
#include "fails_bench/median.h"

namespace cost_study {

// Student_info's fields with copy operations only: declaring them takes the moves away,
// so that every move of the record is a copy of its name and homework.
struct Copy_only {
    Copy_only() = default;
    Copy_only(const Copy_only&) = default;
    Copy_only& operator=(const Copy_only&) = default;
    ~Copy_only() = default;
    std::string name;
    double midterm = 0;
    double final = 0;
    std::vector<double> homework;
};

// 72 bytes: the homework's middle pair (or its middle score twice), which gives the same
// median, so the same grade, as the whole homework.
struct Flat72 {
    char name[36];
    unsigned count;
    double midterm;
    double final;
    double homework[2];
};

// 32 bytes: a short name and the homework's median.
struct Flat32 {
    char name[8];
    double midterm;
    double final;
    double homework;
};

static_assert(sizeof(Flat72) == 72 && sizeof(Flat32) == 32, "record sizes");
static_assert(std::is_trivially_copyable<Flat72>::value &&
                  std::is_trivially_copyable<Flat32>::value,
              "flat records move as bytes");

inline bool fgrade(const Copy_only& s)
{
    std::vector<double> hw = s.homework;
    return fails_bench::fgrade(s.midterm, s.final, hw.data(), hw.data() + hw.size());
}

inline bool fgrade(const Flat72& s)
{
    double hw[2] = {s.homework[0], s.homework[1]};
    return fails_bench::fgrade(s.midterm, s.final, hw, hw + 2);
}

inline bool fgrade(const Flat32& s)
{
    double hw = s.homework;
    return fails_bench::fgrade(s.midterm, s.final, &hw, &hw + 1);
}

// Converts a student of the benchmark classes to each kind of record.
template <class Record>
Record to_record(const fails_bench::Student_info& s);

template <>
inline fails_bench::Student_info to_record<fails_bench::Student_info>(
    const fails_bench::Student_info& s)
{
    return s;
}

template <>
inline Copy_only to_record<Copy_only>(const fails_bench::Student_info& s)
{
    Copy_only r;
    r.name = s.name;
    r.midterm = s.midterm;
    r.final = s.final;
    r.homework = s.homework;
    return r;
}

template <>
inline Flat72 to_record<Flat72>(const fails_bench::Student_info& s)
{
    if (s.homework.empty()) {
        throw std::domain_error("student has done no homework");
    }
    std::vector<double> hw = s.homework;
    std::sort(hw.begin(), hw.end());
    Flat72 r{};
    std::memcpy(r.name, s.name.data(), std::min(s.name.size(), sizeof r.name));
    r.count = 2;
    r.midterm = s.midterm;
    r.final = s.final;
    // The middle pair of an even count; the middle score twice of an odd one.
    r.homework[0] = hw[(hw.size() - 1) / 2];
    r.homework[1] = hw[hw.size() / 2];
    return r;
}

template <>
inline Flat32 to_record<Flat32>(const fails_bench::Student_info& s)
{
    Flat32 r{};
    std::memcpy(r.name, s.name.data(), std::min(s.name.size(), sizeof r.name));
    r.midterm = s.midterm;
    r.final = s.final;
    r.homework = fails_bench::median(s.homework);
    return r;
}

}  // namespace cost_study

#endif
