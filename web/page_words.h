// page_words: the page's words for the library's faults and remarks, as grade_class words
// them (apps/remedy_words.cpp), each setting and remedy named by the page's own control where
// grade_class names its option.
#ifndef FAILS_BENCH_WEB_PAGE_WORDS_H
#define FAILS_BENCH_WEB_PAGE_WORDS_H

#include <string>

#include "fails_bench/class_file_error.h"
#include "fails_bench/grading_options.h"

namespace grade_page {

// A fault's message as the page shows it: the setting at fault and the remedy named by the
// page's controls.
std::string worded(const fails_bench::Class_file_error& e);

// A remark as the page shows it.
std::string worded(const fails_bench::Class_note& note);

}  // namespace grade_page

#endif
