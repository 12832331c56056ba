// Student_info: one student's record, its ordering by name, and reading it from text.
#ifndef GUARD_STUDENT_INFO_H
#define GUARD_STUDENT_INFO_H

#include <string>
#include <vector>

struct Student_info {
    std::string name;
    double midterm;
    double final;
    std::vector<double> homework;
};

// True when x's name orders before y's, comparing bytes as unsigned.
bool compare(const Student_info& x, const Student_info& y);

#endif
