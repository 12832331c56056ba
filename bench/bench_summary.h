// bench_summary: the cost study's committed timings, docs/data/bench.csv, a row a case, as
// tools/fails_study writes them: CSV (RFC 4180) under a header that names the columns.
//   std::ifstream in("docs/data/bench.csv");
//   for (const Case_time& c : read_bench_summary(in)) { ... c.method, c.n, c.least_ns ... }
#ifndef FAILS_BENCH_BENCH_BENCH_SUMMARY_H
#define FAILS_BENCH_BENCH_BENCH_SUMMARY_H

#include <fast_float/fast_float.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace cost_study {

// The least process CPU time of one call of a case of the suite.
struct Case_time {
    std::string method;   // as bench/methods.def names it
    std::string passing;  // none, half or all
    std::size_t n = 0;
    double least_ns = 0;
};

// A line of the summary that cannot be read; line 1 is the header.
struct Summary_error : std::runtime_error {
    Summary_error(std::size_t at, const std::string& what) : std::runtime_error(what), line(at) {}
    std::size_t line;
};

// The fields of one CSV record written on one line: quoted fields may hold the separator
// and doubled quotes, not line breaks.
inline std::vector<std::string> csv_fields(std::string_view text, std::size_t line)
{
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i != text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                fields.back() += c;
            } else if (i + 1 != text.size() && text[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '"' && fields.back().empty()) {
            quoted = true;
        } else {
            fields.back() += c;
        }
    }
    if (quoted) {
        throw Summary_error(line, "a quoted field is not closed");
    }
    return fields;
}

// Every row of the summary read from in. The columns method, passing, n and least_ns are
// found by name; any others are ignored. Throws Summary_error for a header without one of
// them, a row of another width, or a field that is not whole a number of its kind: n a
// positive whole number, least_ns a positive time.
inline std::vector<Case_time> read_bench_summary(std::istream& in)
{
    std::string text;
    if (!std::getline(in, text)) {
        throw Summary_error(1, "no header line");
    }
    const std::vector<std::string> header = csv_fields(text, 1);
    const auto column = [&header](const char* name) {
        const auto at = std::find(header.begin(), header.end(), name);
        if (at == header.end()) {
            throw Summary_error(1, std::string("no column '") + name + "' in the header");
        }
        return static_cast<std::size_t>(at - header.begin());
    };
    const std::size_t method = column("method");
    const std::size_t passing = column("passing");
    const std::size_t n = column("n");
    const std::size_t least = column("least_ns");

    std::vector<Case_time> cases;
    for (std::size_t line = 2; std::getline(in, text); ++line) {
        const std::vector<std::string> fields = csv_fields(text, line);
        if (fields.size() != header.size()) {
            throw Summary_error(line, std::to_string(fields.size()) +
                                          " fields where the header has " +
                                          std::to_string(header.size()));
        }
        Case_time c;
        c.method = fields[method];
        c.passing = fields[passing];
        const std::string& size = fields[n];
        const auto [size_end, size_error] =
            std::from_chars(size.data(), size.data() + size.size(), c.n);
        if (size_error != std::errc() || size_end != size.data() + size.size() || c.n == 0) {
            throw Summary_error(line, "'" + size + "' is not a number of students (column n)");
        }
        const std::string& time = fields[least];
        const auto [time_end, time_error] =
            fast_float::from_chars(time.data(), time.data() + time.size(), c.least_ns);
        if (time_error != std::errc() || time_end != time.data() + time.size() ||
            !std::isfinite(c.least_ns) || c.least_ns <= 0) {
            throw Summary_error(line, "'" + time + "' is not a time (column least_ns)");
        }
        cases.push_back(std::move(c));
    }
    if (in.bad()) {
        throw std::runtime_error("cannot read the summary");
    }
    return cases;
}

}  // namespace cost_study

#endif
