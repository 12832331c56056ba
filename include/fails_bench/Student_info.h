// Student_info: one student's record, its ordering by name, and reading it from text.
//
//   std::vector<fails_bench::Student_info> students;
//   fails_bench::Student_info s;
//   while (fails_bench::read(std::cin, s)) {
//       students.push_back(s);
//   }
//   std::sort(students.begin(), students.end(), fails_bench::compare);
#ifndef FAILS_BENCH_STUDENT_INFO_H
#define FAILS_BENCH_STUDENT_INFO_H

#include <istream>
#include <string>
#include <vector>

#include "fails_bench/cxx_stdlib.h"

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
// that follows, as the standard extractions (>>) read them under the stream's locale. The
// stream fails when no whole record could be read. At a clean end of input s keeps the
// values it had; a partial record overwrites the fields it reached: the name, and each
// exam score read or refused before the stream failed, a score that is not a number
// storing 0 and one out of range the largest double of its sign ("Ann 90" sets the name
// and the midterm, "Ann x 80 70" the name and a midterm of 0). The homework is replaced
// only when both exam scores were read.
std::istream& read(std::istream& is, Student_info& s);

// Reads homework scores up to the first token that is not a number, which stays in
// the stream, then clears the stream's state. Leaves hw untouched if the stream has
// already failed.
std::istream& read_hw(std::istream& in, std::vector<double>& hw);

}  // namespace fails_bench

#endif
