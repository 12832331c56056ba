// Helpers shared by the tests, the fuzz targets and the benchmark's own test: building
// records and comparing them whole.
#ifndef FAILS_BENCH_TESTS_SUPPORT_STUDENT_TESTING_H
#define FAILS_BENCH_TESTS_SUPPORT_STUDENT_TESTING_H

#include <istream>
#include <locale>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fails_bench/Student_info.h"

namespace fails_bench {

inline Student_info student(std::string name, double midterm, double final,
                            std::vector<double> homework)
{
    return Student_info{std::move(name), midterm, final, std::move(homework)};
}

// A student who passes, one who fails and one who cannot be graded; homework of
// different lengths makes a lost or mixed-up field show.
inline Student_info passing(const std::string& name)
{
    return student(name, 90, 80, {70, 100});
}
inline Student_info failing(const std::string& name)
{
    return student(name, 40, 50, {30});
}
inline Student_info idle(const std::string& name)
{
    return student(name, 90, 90, {});
}

// A locale's punctuation that writes 1.234,5 for 1234.5, digits grouped as groups says.
struct Comma_decimal : std::numpunct<char> {
    explicit Comma_decimal(std::string groups) : groups_(std::move(groups)) {}
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return groups_; }
    std::string groups_;
};

inline bool operator==(const Student_info& x, const Student_info& y)
{
    return x.name == y.name && x.midterm == y.midterm && x.final == y.final &&
           x.homework == y.homework;
}

// The records read from in, up to the first read that fails.
inline std::vector<Student_info> read_all(std::istream& in)
{
    std::vector<Student_info> records;
    Student_info s;
    while (read(in, s)) {
        records.push_back(s);
    }
    return records;
}

#ifdef __GLIBCXX__
// The reader as it stands on the standard extractions, which libstdc++ implements as
// the reader must behave everywhere.
inline std::vector<Student_info> read_all_with_extractions(std::istream& in)
{
    std::vector<Student_info> records;
    Student_info s;
    for (;;) {
        in >> s.name >> s.midterm >> s.final;
        if (in) {
            s.homework.clear();
            double x = 0;
            while (in >> x) {
                s.homework.push_back(x);
            }
            in.clear();
        }
        if (!in) {
            return records;
        }
        records.push_back(s);
    }
}
#endif

// Lets GoogleTest print a record in a failure message.
inline void PrintTo(const Student_info& s, std::ostream* os)
{
    *os << '{' << s.name << ' ' << s.midterm << ' ' << s.final << " [";
    for (std::vector<double>::size_type i = 0; i != s.homework.size(); ++i) {
        *os << (i == 0 ? "" : " ") << s.homework[i];
    }
    *os << "]}";
}

}  // namespace fails_bench

#endif
