// remedy_words: grade_class's words for the library's faults and remarks, each naming the
// option of grade_class's own that sets what the library calls a setting or a remedy.
#ifndef FAILS_BENCH_APPS_REMEDY_WORDS_H
#define FAILS_BENCH_APPS_REMEDY_WORDS_H

#include <string>

#include "fails_bench/class_file_error.h"
#include "fails_bench/grading_options.h"

namespace grade_class {

// A fault's message as grade_class writes it: the setting at fault and the remedy named by
// the options that make them.
std::string worded(const fails_bench::Class_file_error& e);

// A remark as grade_class writes it.
std::string worded(const fails_bench::Class_note& note);

}  // namespace grade_class

#endif
