// grading_options: how a class is read and its report written, and the callbacks that carry
// the class in and the report out; shared by the grading (class_grading.h) and the readers it
// drives, which take the options without the grading.
//
//   fails_bench::Grading_options options;
//   options.input = fails_bench::Input_kind::csv;
//   options.separator = ';';
//   options.output = fails_bench::Report_form::csv;
//   options.note = [](std::size_t line, std::string_view note) {
//       std::cerr << "class.csv:" << line << ": " << note << '\n';
//   };
#ifndef FAILS_BENCH_GRADING_OPTIONS_H
#define FAILS_BENCH_GRADING_OPTIONS_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fails_bench/cxx_stdlib.h"
#include "fails_bench/remedy.h"

namespace fails_bench {

struct Rule;

// Puts up to room bytes of the input in buf and returns how many, 0 only at its end.
// Throws std::system_error when the input cannot be read.
using Read_some = std::function<std::size_t(char* buf, std::size_t room)>;

// Called with each line of the report, its LF included.
using Emit_line = std::function<void(std::string_view line)>;

// Called with each remark on how the class was read, without an LF, and the line of the
// input it is about (0 for none): the encoding taken where no byte-order mark said it, the
// columns taken where a header did not name a role exactly, the rows left out as no
// student's. Remarks never change the report; they tell a teacher what it rests on.
// The text says what was taken, and names no setting; remark gives it with the setting it
// concerns and the remedy (remedy.h).
using Note_line = std::function<void(std::size_t line, std::string_view note)>;

// A remark as Note_line has it, with what it concerns in the caller's terms: the setting
// given that does not apply, or that the remark is about, and the change that would have
// the input read otherwise.
struct Class_note {
    std::size_t line = 0;
    std::string_view text;
    Setting setting = Setting::none;
    Remedy remedy = Remedy::none;
};
using Note_remark = std::function<void(const Class_note& note)>;

// How the class is written.
enum class Input_kind {
    detect,  // CSV when the first line is a header naming the columns, the plain format else
    plain,   // the plain format of class_file.h, whatever the first line holds
    csv,     // CSV (RFC 4180) under a header line that names the columns
};

// What an empty homework cell of a CSV class counts as.
enum class Missing_marks {
    error,  // nothing: the line is refused, naming the cell's column
    zero,   // a score of 0
    skip,   // no score: left out of the median; a student left with none is refused
};

// What becomes of a student who cannot be graded: an exam left empty or excused, or no
// homework left once the missing and excused marks are left out.
enum class Incomplete {
    error,   // the line is refused like any bad line: nothing is reported
    report,  // the others are graded and reported; such students are returned by name
};

// How the report's lines are written.
enum class Report_form {
    text,  // "name grade", the name as it is
    csv,   // RFC 4180 under the header "name,grade", the name quoted where it needs to be
};

struct Grading_options {
    std::size_t block_bytes = std::size_t{256} << 10;  // read at a time
    unsigned threads = 0;                              // 0 for one a core
    Input_kind input = Input_kind::detect;             // plain unless a header says CSV
    char separator = 0;  // CSV's ',', ';' or '\t'; 0 to find it from the header line
    // CSV scores are written 70,5, or 70.5; neither: told by the score cells, and where
    // they do not tell, a comma when ';' separates and a point otherwise.
    bool decimal_comma = false;
    bool decimal_point = false;
    Missing_marks missing = Missing_marks::error;  // what an empty homework cell means
    Incomplete incomplete = Incomplete::error;     // what a student who cannot be graded is
    // Headers that take a role where the rules that match titles cannot: each is the
    // header as written or a shell pattern (fnmatch, case ignored) over it. Empty: the
    // rules choose. Homework columns given here are the homework, and no others.
    std::string name_column;
    std::string midterm_column;
    std::string final_column;
    std::vector<std::string> homework_columns;
    // The course's rule (rule.h), whose components take columns by their names and are out
    // of the maxima the gradebook states; null for the default rule, which refuses a column
    // out of another maximum than 100. The rule's own empty setting is the caller's to put
    // in missing.
    std::shared_ptr<const Rule> rule{};
    // Headers that a rule's component takes, by the component's name, as homework_columns
    // are given; the midterm, final and homework are those settings' own.
    struct Component_column {
        std::string component;
        std::string pattern;
    };
    std::vector<Component_column> component_columns{};
    Report_form output = Report_form::text;  // the report's form
    bool all = false;  // every student in the report, each with the word pass or fail after
    // The input's character encoding, as iconv names it ("UTF-8", "UTF-16",
    // "WINDOWS-1252", ...); empty to tell it from a byte-order mark or from the bytes.
    std::string encoding{};
    // The sheet of a workbook (.xlsx, .ods) to read; empty for the first.
    std::string sheet{};
    Note_line note{};      // remarks on how the class was read; none are made when empty
    Note_remark remark{};  // the same remarks, with what each concerns; called instead of note
};

}  // namespace fails_bench

#endif
