#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "csv/cell_row.h"
#include "encoding/decoder.h"
#include "exact/exact_grade.h"
#include "exact/terms.h"
#include "exact/verdict.h"
#include "fails_bench/class_grading.h"
#include "grading/faults.h"
#include "grading/line_format.h"
#include "grading/parts.h"
#include "grading/report.h"
#include "grading/source.h"
#include "grading/worker_pool.h"
#include "rule/judge.h"

namespace fails_bench {

// How the grading of one part ended: how many lines it held, the first faults in its
// lines, numbered within the part, and how many more; or what else went wrong.
struct Part_outcome {
    std::size_t lines = 0;
    Fault_list faults;
    bool refused = false;  // a fault ends the input: no part after this one is taken
    std::exception_ptr error;
    // Rows left out as no student's, each with its line numbered within the part.
    std::vector<std::pair<std::size_t, std::string>> left_out;
    std::vector<Ungraded_student> ungraded;  // with Incomplete::report
    std::size_t passed = 0;
    std::size_t failed = 0;
};

namespace {

Report_style report_style(const Grading_options& options)
{
    return {options.output, options.all, options.rule != nullptr && !options.rule->letters.empty()};
}

// What a part's report takes: its text's bytes and its lines.
struct Report_size {
    std::size_t text = 0;
    std::size_t lines = 0;
};

// What grading a class keeps from one part to the next. The input is read, and the report's
// parts and their outcomes added, only in the pool's takes, one at a time; a part and its
// outcome belong to the thread that took it until it has graded them.
struct Grading {
    Grading(const Class_source& source, const Grading_options& given, Fail_report& out)
        : options(given),
          style(report_style(given)),
          dialect(source.dialect),
          sheet_guessed(source.workbook && given.sheet.empty()),
          in(source.text, given.block_bytes),
          rows_in(source.row, given.block_bytes),
          cells(source.workbook),
          report(out)
    {
    }
    const Grading_options& options;
    Report_style style;
    std::optional<Compiled_rule> rule;  // the course's, where options give one
    const Csv_dialect& dialect;         // as the input's source hands it over
    bool sheet_guessed;                 // a workbook's sheet that no one named
    Input_parts in;
    Input_rows rows_in;  // a workbook's rows, read as cells
    bool cells;          // the input is a workbook's rows
    Fail_report& report;
    std::deque<Part_outcome> outcomes;
    // Set from the first part before any helper starts, and only read after.
    Line_format format;
    Report_size first_room;  // the room the first part's report was built in
};

// Room enough to measure a report in, a few pieces at a time.
constexpr std::size_t kMeasuringRoom = std::size_t{16} << 10;

// Reads and judges one line of a part, line its number within the part, adding the
// student's line to report if the student fails (any student, with options.all). A line
// that breaks the format, a row left out and a student who cannot be graded are kept in
// outcome, unless it is null.
// Grades a student of a course's rule, whose scores scratch.cells holds, as grade_line does.
void grade_ruled(const Grading& g, std::string_view name, std::size_t line, Report_part& report,
                 Part_outcome* outcome, Worker& w)
{
    const Compiled_rule& rule = *g.rule;
    w.grade.clear();
    const Rule_judgement j = judge_by_rule(rule, w.scratch.cells, w.rule, w.grade);
    if (!j.graded) {
        throw Ungraded_student(
            line, std::string(name), quoted(name) + ": " + why_ungraded(rule, j, w.scratch.cells),
            g.format.incomplete == Incomplete::error ? Remedy::incomplete_report : Remedy::none);
    }
    if (outcome != nullptr) {
        ++(j.passes ? outcome->passed : outcome->failed);
    }
    if (!j.passes || g.options.all) {
        const std::vector<Letter_grade>& letters = g.options.rule->letters;
        add_graded(
            report, name, w.grade,
            letters.empty() ? std::string_view() : std::string_view(letters[j.letter].letter),
            j.passes, g.style);
    }
}

// Reads and judges one line of a part, line its number within the part, adding the
// student's line to report if the student fails (any student, with options.all). A line
// that breaks the format, a row left out and a student who cannot be graded are kept in
// outcome, unless it is null.
// Reads a line as its format says, or a workbook's row from its cells, row, instead of
// line_text; under a course's rule, fills only the name of fields.
Line_kind read_line(const Grading& g, std::string_view line_text, const Cell_row* row,
                    std::size_t line, Class_line& fields, Line_scratch& scratch)
{
    const Rule* const rule = g.rule ? g.options.rule.get() : nullptr;
    if (row != nullptr) {
        return read_cell_row(g.format, rule, *row, line, fields, scratch);
    }
    return rule != nullptr ? read_rule_line(g.format, *rule, line_text, line, fields.name, scratch)
                           : g.format.read(g.format, line_text, line, fields, scratch);
}

// A workbook's row is read from its cells, row, instead of line_text.
void grade_line(const Grading& g, std::string_view line_text, const Cell_row* row, std::size_t line,
                Report_part& report, Part_outcome* outcome, Worker& w)
{
    const Line_format& format = g.format;
    Line_scratch& scratch = w.scratch;
    try {
        Class_line fields{};
        const Line_kind kind = read_line(g, line_text, row, line, fields, scratch);
        if (kind == Line_kind::student && g.rule) {
            grade_ruled(g, fields.name, line, report, outcome, w);
        } else if (kind == Line_kind::student) {
            Homework& hw = scratch.homework;
            const Grade_terms t = grade_terms(fields.midterm, fields.final, hw.scores.data(),
                                              hw.scores.data() + hw.scores.size());
            const Typed_scores typed{fields.midterm_text, fields.final_text, &hw.scores};
            const Verdict v = judge(t, w.exact, &typed);
            if (outcome != nullptr) {
                ++(v.fails ? outcome->failed : outcome->passed);
            }
            if (v.fails || g.options.all) {
                add_fail(report, fields.name, t, v, w.exact, &typed, g.style);
            }
        } else if (kind == Line_kind::left_out && outcome != nullptr) {
            outcome->left_out.emplace_back(line,
                                           quoted(fields.name) + " is left out: " + scratch.why);
        }
    } catch (const Ungraded_student& e) {
        if (format.incomplete == Incomplete::report && g.options.all && g.rule) {
            // Listed with the others, so that a report of every student leaves no one out;
            // only under a course's rule, so that a report without one reads as it always has.
            add_incomplete(report, e.name, g.style);
        }
        if (outcome != nullptr && format.incomplete == Incomplete::report) {
            outcome->ungraded.push_back(e);
        } else if (outcome != nullptr) {
            note_fault(outcome->faults, e);
        }
    } catch (const Class_file_error& e) {
        if (outcome != nullptr) {
            note_fault(outcome->faults, e);
        }
    }
}

// Counts what report holds into size, and empties it.
void count_report(Report_part& report, Report_size& size)
{
    size.text += report.text.size();
    size.lines += report.lines.size();
    report.text.clear();
    report.lines.clear();
}

// Grades every line of a part, the index-th, into report and outcome as grade_line does.
// Returns the number of lines. With measure, only counts the report into it, emptying
// report as it fills, and keeps nothing in outcome.
std::size_t grade_lines(const Grading& g, std::string_view text, std::size_t index,
                        Report_part& report, Part_outcome& outcome, Worker& w, Report_size* measure)
{
    // The header, and any lines above it or points rows under it, are in the first part.
    const std::size_t first_line = index == 0 ? g.format.first_row : 1;
    Part_outcome* const kept = measure == nullptr ? &outcome : nullptr;
    const auto each = [&](std::string_view line_text, const Cell_row* row, std::size_t line) {
        if (line >= first_line) {
            grade_line(g, line_text, row, line, report, kept, w);
        }
        if (measure != nullptr && report.text.size() >= kMeasuringRoom) {
            count_report(report, *measure);
        }
    };
    std::size_t lines = 0;
    if (g.cells) {
        const Row_part_lines part = row_part_lines(text.data());
        const char* const last = text.data() + text.size();
        for (const char* p = text.data() + kRowPartHead; p != last;) {
            const Cell_row row = take_cell_row(p);
            for (std::uint64_t copy = 0; copy != row.copies; ++copy) {
                each(std::string_view(), &row,
                     static_cast<std::size_t>(row.line + copy - part.before));
            }
        }
        lines = static_cast<std::size_t>(part.lines);
    } else {
        lines = for_each_text_line(text, [&](std::string_view line_text, std::size_t line) {
            each(line_text, nullptr, line);
        });
    }
    if (measure != nullptr) {
        count_report(report, *measure);
    }
    return lines;
}

// Frees the room of a part's report: a string assigned an empty one keeps its room.
void free_room(Report_part& part)
{
    Report_part gone;
    std::swap(gone, part);
}

// Grades a part into done, its report put in name order.
void grade_part(const Grading& g, std::string_view text, std::size_t index, Report_part& done,
                Part_outcome& outcome, Worker& w)
{
    // Built in the thread's own part, whose room is kept from part to part, then copied out
    // at its size: a part's lines cost one allocation, not a string and a vector growing by
    // doubling, whose cast-off blocks would scatter free room about the heap.
    Report_part& part = w.building;
    part.text.clear();
    part.lines.clear();
    outcome.lines = grade_lines(g, text, index, part, outcome, w, nullptr);
    finish_part(part);
    done.text = part.text;
    done.lines = part.lines;
}

// Grades a part into done as grade_part does, with the least memory: no room kept for the
// next part, the report measured first, then graded again straight into done, made at its
// size. Twice the work, once threads have run out of memory.
void grade_part_sparingly(const Grading& g, std::string_view text, std::size_t index,
                          Report_part& done, Part_outcome& outcome, Worker& w)
{
    free_room(w.building);
    Report_size size;
    grade_lines(g, text, index, w.building, outcome, w, &size);
    free_room(w.building);
    done.text.reserve(size.text);
    done.lines.reserve(size.lines);
    outcome.lines = grade_lines(g, text, index, done, outcome, w, nullptr);
    finish_part(done);
}

// Decides from the first part of the input, [first, last), how the class is written.
// A header fault that nothing else mends, in a sheet no one named: the class may well be on
// another sheet (a spreadsheet's summary sheet comes first), which is worth saying.
Class_file_error on_guessed_sheet(const Grading& g, const Class_file_error& e)
{
    if (!g.sheet_guessed || e.remedy != Remedy::none || e.setting != Setting::none) {
        return e;
    }
    return Class_file_error(e.line, e.field, e.what(), Remedy::other_sheet);
}

void read_format(Grading& g, const char* first, const char* last, Part_outcome& outcome)
{
    try {
        g.format = choose_format(std::string_view(first, static_cast<std::size_t>(last - first)),
                                 g.options, g.dialect);
    } catch (const Class_input_errors& e) {
        // A header that needs several decisions names each.
        for (const Class_file_error& fault : e.errors) {
            note_fault(outcome.faults, on_guessed_sheet(g, fault));
        }
        outcome.refused = true;
    } catch (const Class_file_error& e) {
        // Lines read under a header that cannot be read would give only false faults.
        note_fault(outcome.faults, on_guessed_sheet(g, e));
        outcome.refused = true;
    }
}

// Takes the next part of the input into buffer, for the pool.
Pool_take take_class_part(Grading& g, std::vector<char>& buffer, Pool_part& part)
{
    // Everything the part needs that can run out before any of the input is read, so that
    // running out takes nothing from it: the pool tries again, alone.
    if (buffer.size() < g.in.carry.size() + g.in.block_bytes) {
        buffer.resize(g.in.carry.size() + g.in.block_bytes + kLineRoom);
    }
    Report_part& report = g.report.parts.emplace_back();
    try {
        g.outcomes.emplace_back();
    } catch (...) {
        g.report.parts.pop_back();
        throw;
    }
    Part_outcome& outcome = g.outcomes.back();
    part.report = &report;
    part.outcome = &outcome;
    try {
        std::string first_text;
        const Part_taken taken = g.cells
                                     ? take_row_part(g.rows_in, buffer, part.index == 0, first_text)
                                     : take_part(g.in, buffer, part.index == 0, outcome.faults);
        part.size = taken.size;
        outcome.refused = taken.refused;
        if (part.index == 0 && !outcome.refused) {
            // A workbook's format is chosen from the CSV text of its first part's rows.
            if (g.cells) {
                read_format(g, first_text.data(), first_text.data() + first_text.size(), outcome);
            } else {
                read_format(g, buffer.data(), buffer.data() + part.size, outcome);
            }
        }
        if (outcome.refused) {
            return Pool_take::none;
        }
        return taken.ended ? Pool_take::last : Pool_take::more;
    } catch (...) {
        // A read that failed, or no memory for the line once input was read: kept where it
        // happened.
        outcome.error = std::current_exception();
        return Pool_take::none;
    }
}

// Grades a part for the pool, keeping what went wrong in its outcome. Returns false when
// it could not be graded: no part after it counts.
bool grade_class_part(Grading& g, const Pool_part& part, Worker& w, Grade_mode mode)
{
    Part_outcome& outcome = *part.outcome;
    const std::string_view text(w.buffer.data(), part.size);
    try {
        if (mode == Grade_mode::sparing) {
            grade_part_sparingly(g, text, part.index, *part.report, outcome, w);
        } else {
            grade_part(g, text, part.index, *part.report, outcome, w);
            if (part.index == 0) {
                // Graded before any helper starts, and read as they start.
                g.first_room = {w.building.text.capacity(), w.building.lines.capacity()};
            }
        }
    } catch (const std::bad_alloc&) {
        if (mode == Grade_mode::shared) {
            // Graded again from nothing once the other threads are gone.
            free_room(*part.report);
            outcome = Part_outcome{};
            throw;
        }
        outcome.error = std::current_exception();
    } catch (...) {
        // Out of memory, most likely: kept where it happened.
        outcome.error = std::current_exception();
    }
    return !outcome.error;
}

// What grading a class leaves besides its report.
struct Graded {
    Fail_report report;
    Class_summary summary;
};

// Tells the remarks each remark, in the order of the input: a setting that does not apply
// to the plain format, the header's remarks, then the rows left out, numbered in the whole
// input.
void tell_notes(const Grading& g, const Note_remark& remark)
{
    if (!remark) {
        return;
    }
    const Csv_dialect& d = g.dialect;
    // A class refused before its format was chosen is in no format.
    const bool chosen = !g.outcomes.empty() && !g.outcomes.front().refused;
    if (chosen && !g.format.csv && d.input.value != Input_kind::csv &&
        (d.separator.by == Told_by::caller || d.decimal.by == Told_by::caller)) {
        const Setting setting = d.separator.by == Told_by::caller        ? Setting::separator
                                : d.decimal.value == Decimal_mark::comma ? Setting::decimal_comma
                                                                         : Setting::decimal_point;
        remark({0,
                "does not apply: the class is in the plain format, with no header line naming "
                "its columns",
                setting, Remedy::none});
    }
    if (g.format.csv) {
        for (const auto& [line, note] : g.format.start.notes) {
            remark({line, note, Setting::none, Remedy::none});
        }
    }
    std::size_t lines_before = 0;
    for (const Part_outcome& outcome : g.outcomes) {
        for (const auto& [line, what] : outcome.left_out) {
            remark({lines_before + line, what, Setting::none, Remedy::none});
        }
        lines_before += outcome.lines;
    }
}

// The plain format's fields as the components take them.
void plain_columns(const Grading& g, std::vector<Component_columns>& taken)
{
    constexpr const char* kFields[] = {"the second field of each line",
                                       "the third field of each line",
                                       "the fourth field of each line and those after it"};
    for (std::size_t f = 0; f < 3; ++f) {
        const std::size_t k = g.options.rule != nullptr ? g.format.plain_components[f] : f;
        if (k != kNoComponent) {
            taken[k].columns.push_back(Taken_column{kFields[f], "100", {}, 0, {}});
        }
    }
}

// The component the i-th column of a CSV class goes to: the rule's, or without one the
// midterm, the final or the homework; kNoComponent for none.
std::size_t component_of(const Grading& g, const Csv_layout& layout, std::size_t i)
{
    const Column_role role = layout.roles[i];
    if (role == Column_role::component) {
        return layout.component_of[i];
    }
    if (g.options.rule != nullptr) {
        return kNoComponent;
    }
    return role == Column_role::midterm    ? 0
           : role == Column_role::final    ? 1
           : role == Column_role::homework ? 2
                                           : kNoComponent;
}

// The i-th column of a CSV class, with its maximum and where it was read.
Taken_column taken_column(const Csv_layout& layout, std::size_t i)
{
    Taken_column column{std::string(trim_blanks(layout.headers[i])), "100", {}, 0, {}};
    if (!layout.maxima.empty()) {
        const Column_maximum& m = layout.maxima[i];
        column.maximum = m.text;
        column.source = m.source;
        column.line = m.line;
        if (m.source == Maximum_source::maximum_column) {
            column.maximum_column = std::string(trim_blanks(layout.headers[m.column]));
        }
    }
    return column;
}

// The columns each component took, for the caller to show: under a rule its components,
// without one the midterm, the final and the homework.
std::vector<Component_columns> taken_columns(const Grading& g)
{
    std::vector<Component_columns> taken;
    if (g.outcomes.empty() || g.outcomes.front().refused) {
        return taken;
    }
    const Rule fixed = default_rule();
    const Rule& rule = g.options.rule != nullptr ? *g.options.rule : fixed;
    for (const Rule_component& component : rule.components) {
        taken.push_back(Component_columns{component.name, {}});
    }
    if (!g.format.csv) {
        plain_columns(g, taken);
        return taken;
    }
    const Csv_layout& layout = g.format.start.layout;
    for (std::size_t i = 0; i < layout.roles.size(); ++i) {
        if (const std::size_t k = component_of(g, layout, i); k != kNoComponent) {
            taken[k].columns.push_back(taken_column(layout, i));
        }
    }
    return taken;
}

Graded grade_class_report(const Read_some& read_some, int fd, const Grading_options& options)
{
    Graded graded;
    Fail_report& report = graded.report;
    const Class_source source = open_class_source(read_some, fd, options);
    Grading g(source, options, report);
    if (options.rule != nullptr) {
        g.rule = compile_rule(*options.rule);
    }
    Pool_work work;
    work.take = [&g](std::vector<char>& buffer, Pool_part& part) {
        return take_class_part(g, buffer, part);
    };
    work.grade = [&g](const Pool_part& part, Worker& w, Grade_mode mode) {
        return grade_class_part(g, part, w, mode);
    };
    work.prepare = [&g](Worker& w) {
        w.buffer.resize(g.in.block_bytes + kLineRoom);
        // A helper's room made at once, not grown by doubling from nothing: grown, its
        // cast-off blocks would be left as holes in the heap once it stops.
        w.building.text.reserve(g.first_room.text);
        w.building.lines.reserve(g.first_room.lines);
    };
    run_pool(work, pool_threads(options.threads));

    tell_notes(g, remarks_of(options));
    // The faults in the order of the input, each numbered within its part numbered again
    // within the input; a part that could not be graded ends them.
    Fault_list faults;
    std::size_t lines_before = 0;
    for (Part_outcome& outcome : g.outcomes) {
        add_faults(faults, outcome.faults, lines_before);
        for (Ungraded_student& u : outcome.ungraded) {
            u.line += lines_before;
            graded.summary.ungraded.push_back(std::move(u));
        }
        graded.summary.passed += outcome.passed;
        graded.summary.failed += outcome.failed;
        if (outcome.error) {
            try {
                std::rethrow_exception(outcome.error);
            } catch (const Class_file_error& e) {
                // Input that is not text, met by the reader, is numbered in the whole input.
                note_fault(faults, e);
            } catch (...) {
                // A failed read after faults: the faults come first in the input.
                if (faults.shown.empty()) {
                    throw;
                }
            }
            break;
        }
        lines_before += outcome.lines;
    }
    if (!faults.shown.empty()) {
        throw_faults(std::move(faults));
    }
    graded.summary.components = taken_columns(g);
    return graded;
}

}  // namespace

Class_summary grade_class_input(const Read_some& read_some, const Emit_line& emit,
                                const Grading_options& options)
{
    Graded graded = grade_class_report(read_some, -1, options);
    for_each_line(graded.report, emit, report_style(options));
    return std::move(graded.summary);
}

Class_summary grade_class_file(int fd, const Emit_line& emit, const Grading_options& options)
{
    const Read_some read_fd = [fd](char* buf, std::size_t room) {
        for (;;) {
            const ssize_t n = ::read(fd, buf, room);
            if (n >= 0) {
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) {
                throw std::system_error(errno, std::generic_category());
            }
        }
    };
    Graded graded = grade_class_report(read_fd, fd, options);
    for_each_line(graded.report, emit, report_style(options));
    return std::move(graded.summary);
}

bool known_encoding(const std::string& name)
{
    return encoding_known(name);
}

}  // namespace fails_bench
