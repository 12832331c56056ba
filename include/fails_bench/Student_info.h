// Student_info: one student's record, its ordering by name, and reading it from text.
#ifndef FAILS_BENCH_STUDENT_INFO_H
#define FAILS_BENCH_STUDENT_INFO_H

#include <istream>
#include <string>
#include <vector>

namespace fails_bench {

struct Student_info {
    std::string name;
    double midterm;
    double final;
    std::vector<double> homework;
};

// True when x's name orders before y's, comparing bytes as unsigned.
bool compare(const Student_info& x, const Student_info& y);

// Reads one record: a name, the midterm and final scores, then every homework score
// that follows. The stream fails when no whole record could be read; on a clean end
// of input s keeps the values it had.
std::istream& read(std::istream& is, Student_info& s);

// Reads homework scores up to the first token that is not a number, which stays in
// the stream, then clears the stream's state. Leaves hw untouched if the stream has
// already failed.
std::istream& read_hw(std::istream& in, std::vector<double>& hw);

}  // namespace fails_bench

#endif
