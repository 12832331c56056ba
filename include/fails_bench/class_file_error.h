// class_file_error: how reading a class refuses it, line by line; shared by every reader of
// class files. The program that reads a class formats these in the GNU form
// "program: FILE:LINE: message":
//
//   try {
//       students = fails_bench::parse_class(text);
//   } catch (const fails_bench::Class_file_error& e) {
//       std::cerr << "grade_file: " << path << ":" << e.line << ": " << e.what() << '\n';
//   }
#ifndef FAILS_BENCH_CLASS_FILE_ERROR_H
#define FAILS_BENCH_CLASS_FILE_ERROR_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// kMaxReportedErrors bounds Class_input_errors::errors.
#include "fails_bench/class_limits.h"
#include "fails_bench/cxx_stdlib.h"
#include "fails_bench/remedy.h"

namespace fails_bench {

// A line that breaks the format. what() says what is wrong, quoting the offending field
// made printable; line counts from 1, and field holds that field's raw bytes (empty
// when the fault is not in one field). remedy says what the caller could change to mend
// it, and setting which setting's value is at fault, or which the remedy is about
// (remedy.h); what() names neither.
struct Class_file_error : std::runtime_error {
    Class_file_error(std::size_t at_line, std::string bad_field, const std::string& what,
                     Remedy how = Remedy::none, Setting about = Setting::none)
        : std::runtime_error(what),
          line(at_line),
          field(std::move(bad_field)),
          remedy(how),
          setting(about)
    {
    }
    std::size_t line;
    std::string field;
    Remedy remedy;
    Setting setting;
};

// A student's line that is well formed but cannot be graded: an exam left empty or
// excused, or no homework left. name is the student's, as read; what() says why.
struct Ungraded_student : Class_file_error {
    Ungraded_student(std::size_t at_line, std::string student, const std::string& what,
                     Remedy how = Remedy::none)
        : Class_file_error(at_line, student, what, how), name(std::move(student))
    {
    }
    std::string name;
};

// Every fault of a class read whole: the first kMaxReportedErrors of them in the order of
// the input, and how many more there were. As a Class_file_error it is the first of them,
// so that code that reports one fault reports that one.
struct Class_input_errors : Class_file_error {
    Class_input_errors(std::vector<Class_file_error> faults, std::size_t more_faults)
        : Class_file_error(faults.front()), errors(std::move(faults)), more(more_faults)
    {
    }
    std::vector<Class_file_error> errors;  // never empty
    std::size_t more;                      // faults after those in errors
};

}  // namespace fails_bench

#endif
