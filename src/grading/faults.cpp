/*
 * Merges a part's faults through the same capped insertion as single ones, so parts added in input
 * order keep the earliest.
 */
#include "grading/faults.h"

#include <utility>

namespace fails_bench {

void note_fault(Fault_list& faults, const Class_file_error& e, std::size_t line)
{
    if (faults.shown.size() < kMaxReportedErrors) {
        faults.shown.emplace_back(line, e.field, e.what(), e.remedy, e.setting);
    } else {
        ++faults.more;
    }
}

void add_faults(Fault_list& faults, const Fault_list& part, std::size_t lines_before)
{
    for (const Class_file_error& e : part.shown) {
        note_fault(faults, e, lines_before + e.line);
    }
    // Already past the part's own cap, so only their count remains.
    faults.more += part.more;
}

void throw_faults(Fault_list&& faults)
{
    throw Class_input_errors(std::move(faults.shown), faults.more);
}

}  // namespace fails_bench
