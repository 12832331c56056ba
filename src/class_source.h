// class_source: a class's input, whatever it came as, handed out as the UTF-8 text its
// readers take: text in any encoding, or a workbook's sheet as CSV.
#ifndef FAILS_BENCH_SRC_CLASS_SOURCE_H
#define FAILS_BENCH_SRC_CLASS_SOURCE_H

#include <memory>

#include "fails_bench/grading_options.h"

namespace fails_bench {

// What reading a class's input keeps from one read to the next.
struct Class_source_state;

struct Class_source {
    std::shared_ptr<Class_source_state> state;
    Read_some text;  // the class as UTF-8 text, as Read_some gives it
};

// The text of the class that read_some reads, as options say it is encoded. read_some must
// outlive the source.
Class_source open_class_source(const Read_some& read_some, const Grading_options& options);

}  // namespace fails_bench

#endif
