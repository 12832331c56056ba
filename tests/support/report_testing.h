// Helpers shared by the tests and the fuzz targets of the class-file grading: an input
// that comes in short reads, and the report worked out without it.
#ifndef FAILS_BENCH_TESTS_SUPPORT_REPORT_TESTING_H
#define FAILS_BENCH_TESTS_SUPPORT_REPORT_TESTING_H

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "fails_bench/class_file.h"
#include "fails_bench/class_grading.h"
#include "fails_bench/grade.h"

namespace fails_bench {

// Hands out text at most chunk bytes a read, then fails with errno_at_end if it is set.
struct Short_reads {
    std::string text;
    std::size_t chunk;
    int errno_at_end = 0;
    std::size_t at = 0;
    std::size_t operator()(char* buf, std::size_t room)
    {
        if (at == text.size() && errno_at_end != 0) {
            throw std::system_error(errno_at_end, std::generic_category());
        }
        const std::size_t n = std::min({room, chunk, text.size() - at});
        std::memcpy(buf, text.data() + at, n);
        at += n;
        return n;
    }
};

// The report worked out the plain way: the whole class read, graded a record at a time,
// and the failing students sorted by name, stably.
// The report of text as the library makes it, gathered whole.
// Options that read the class block bytes at a time on up to threads threads.
inline Grading_options in_blocks(std::size_t block, unsigned threads)
{
    Grading_options options;
    options.block_bytes = block;
    options.threads = threads;
    return options;
}

inline std::string graded(const std::string& text, std::size_t block, unsigned threads,
                          std::size_t chunk = std::size_t{1} << 20)
{
    std::string out;
    // The plain format, as parse_class reads it, whatever the first line looks like.
    Grading_options options = in_blocks(block, threads);
    options.input = Input_kind::plain;
    grade_class_input(
        Short_reads{text, chunk}, [&out](std::string_view line) { out += line; }, options);
    return out;
}

inline std::string expected_report(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> fails;
    for (const Student_info& s : parse_class(text)) {
        if (fgrade(s)) {
            fails.emplace_back(s.name, grade_text(s));
        }
    }
    std::stable_sort(fails.begin(), fails.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::string out;
    for (const auto& f : fails) {
        out += f.first + " " + f.second + "\n";
    }
    return out;
}

}  // namespace fails_bench

#endif
