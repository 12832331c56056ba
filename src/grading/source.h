// source: a class's input, whatever it came as, handed out as what its readers take: UTF-8
// text from text in any encoding; a workbook's sheet as rows of cells, or as CSV. A ZIP is
// never read as text, and a legacy binary workbook is refused.
#ifndef FAILS_BENCH_SRC_GRADING_SOURCE_H
#define FAILS_BENCH_SRC_GRADING_SOURCE_H

#include <memory>
#include <string>

#include "csv/dialect.h"
#include "fails_bench/grading_options.h"
#include "grading/parts.h"

namespace fails_bench {

// What reading a class's input keeps from one read to the next.
struct Class_source_state;

struct Class_source {
    std::shared_ptr<Class_source_state> state;
    Read_some text;         // the class as UTF-8 text, as Read_some gives it
    Read_row row;           // a workbook's rows as cells, the same rows as its text
    Csv_dialect dialect;    // how that text is written: the caller's, or the input's own
    bool workbook = false;  // a workbook's sheet, as CSV under its header
    std::string sheet;      // the sheet read, for a workbook
};

// Opens the class that read_some reads, or, where fd is a regular file, the file open on
// fd, which a workbook is read from in place: reads its first bytes to tell a workbook
// from text. read_some must outlive the source. Tells options' remarks which sheet is read
// and which of the options do not apply to the input. Throws Class_file_error (line 0) for
// a workbook that cannot be read, std::system_error for a read that fails.
Class_source open_class_source(const Read_some& read_some, int fd, const Grading_options& options);

// Where options' remarks go: to remark, with what each concerns, or as text alone to note;
// empty when neither is set.
Note_remark remarks_of(const Grading_options& options);

}  // namespace fails_bench

#endif
