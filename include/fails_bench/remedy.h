// remedy: what a fault or a remark of the grading is about in the caller's terms: the
// setting of Grading_options whose value it concerns, and the change that would mend it.
// The library's messages say what is wrong; a program words the remedy with its own
// options:
//
//   } catch (const fails_bench::Class_file_error& e) {
//       std::cerr << e.what();
//       if (e.remedy == fails_bench::Remedy::missing_marks) {
//           std::cerr << " (count it as 0 with -z)";
//       }
//   }
#ifndef FAILS_BENCH_REMEDY_H
#define FAILS_BENCH_REMEDY_H

#include "fails_bench/cxx_stdlib.h"

namespace fails_bench {

// A setting of Grading_options.
enum class Setting : unsigned char {
    none,
    input_plain,  // input set to Input_kind::plain
    separator,
    decimal_comma,
    decimal_point,
    encoding,
    sheet,
    name_column,
    midterm_column,
    final_column,
    homework_columns,
    component_columns,  // the columns of a rule's component, by its name
    rule,               // the course's rule
};

// A change of the caller's that mends a fault, or that would have a remark come out
// otherwise.
enum class Remedy : unsigned char {
    none,
    csv_form,           // the class written as CSV, whose names may hold spaces
    name_encoding,      // the input's encoding named (encoding)
    one_encoding,       // the class saved in one encoding, or its encoding named
    other_encoding,     // another encoding named reads the text otherwise
    other_sheet,        // another sheet named (sheet)
    decimal_point,      // a decimal point told: '70.5' is 70.5 (decimal_point)
    decimal_comma,      // a decimal comma told: '70,5' is 70.5 (decimal_comma)
    decimal_mark,       // either decimal mark told
    missing_marks,      // an empty mark counted as 0, or left out (missing)
    incomplete_report,  // the others graded, and such students named (incomplete)
    mark_choices,       // missing_marks and incomplete_report, both to decide
    choose_column,      // the column of the setting's role named (a *_column setting)
    score_columns,      // the midterm, final or homework columns named
    homework_columns,   // the homework columns named, and no others taken
    leave_out_column,   // the homework columns named, this one left out
    one_role,           // each role's columns named
    hidden_sheet,       // a hidden sheet named (sheet), which is read only when named
    separator,          // the separator told (separator)
    course_rule,        // the course's rule given, which takes each column out of its maximum
};

}  // namespace fails_bench

#endif
