// fail_report: the failing students' report lines, gathered a batch at a time and put
// in name order.
#ifndef GUARD_FAIL_REPORT_H
#define GUARD_FAIL_REPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Student_info.h"

// One line of the report, which starts at text[offset] and runs to its LF; the name is
// the part before its first space. key holds the name's first eight bytes, which order
// most lines without reaching into the text.
struct Fail_line {
    std::uint64_t key;
    std::size_t offset;
};

struct Fail_report {
    std::string text;
    std::vector<Fail_line> lines;
};

// The line, with its LF, and the name in it.
std::string_view line_text(const Fail_report& report, const Fail_line& line);
std::string_view line_name(const Fail_report& report, const Fail_line& line);

// Adds a line "name grade" for each record of fails, in their order. The grade reads as
// its exact decimal value and never as a passing one. Throws std::domain_error for a
// record with no homework.
void add_fails(Fail_report& report, const std::vector<Student_info>& fails);

// Puts the lines in name order, as compare orders records; lines with the same name keep
// the order they were added in.
void sort_by_name(Fail_report& report);

#endif
