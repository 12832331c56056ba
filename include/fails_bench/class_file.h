// class_file: reading a class from its text format, one student per line.
//
// Each line holds a name, the midterm, the final and one or more homework scores,
// separated by spaces or tabs. Lines end with LF or CRLF; a UTF-8 byte-order mark at
// the very start is ignored; blank lines and lines whose first non-blank character is
// '#' are skipped. The name is the first field, whatever it looks like, and holds no
// control character. Every other field is a whole, finite decimal number.
//
//   std::vector<fails_bench::Student_info> students =
//       fails_bench::parse_class("Ann 90 80 70 60\nBob 40 50 30\n");  // Ann, then Bob
#ifndef FAILS_BENCH_CLASS_FILE_H
#define FAILS_BENCH_CLASS_FILE_H

#include <string>
#include <string_view>
#include <vector>

#include "fails_bench/Student_info.h"
#include "fails_bench/class_file_error.h"
#include "fails_bench/cxx_stdlib.h"

namespace fails_bench {

// Reads a whole class held in memory, one record a student in the order of the text.
// Throws Class_file_error for the first line that breaks the format.
std::vector<Student_info> parse_class(std::string_view text);
// The same, appending the records to students, whose room is then reused.
void parse_class(std::string_view text, std::vector<Student_info>& students);

}  // namespace fails_bench

#endif
