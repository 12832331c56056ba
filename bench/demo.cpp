// The cost study's finding on this machine in seconds: extract_fails on a vector, the same
// loop on a deque and split_fails, every student passing, at three doubling class sizes,
// each time set beside the time at half the size. Front insertion takes about four times
// as long when the class doubles, the others twice. Given the committed bench.json, it
// also prints the same ratios from there.
//   demo [docs/data/bench.json]
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench_class.h"
#include "fails_bench/Student_info.h"
#include "fails_bench/fails_iters.h"
#include "fails_bench/split_fails.h"
#include "keep_heap.h"
#include "fails_bench/printable.h"

using namespace cost_study;

namespace {

// Past the sizes where the linear methods' classes outgrow the L2 cache, which makes a
// doubling cost them more than twice the time; small enough that front insertion at the
// largest takes a second or two.
constexpr std::size_t kSizes[] = {4096, 8192, 16384};
// The cases are timed in rounds, each round a sample of every case, so that a slow spell of
// a shared machine falls on one sample of many cases rather than on every sample of one; the
// sizes of a method follow each other within a round, so that a ratio's two times are taken
// side by side. A case costing a second or more takes no further rounds.
constexpr int kRounds = 3;
// Samples a visit takes of a case whose sample (calls filling a few milliseconds) is cheap.
constexpr int kCheapSamples = 5;
constexpr double kCheapSampleSeconds = 0.05;
constexpr double kCaseSeconds = 1.0;

struct Method {
    const char* name;  // as the suite names it
    const char* label;
};
constexpr Method kMethods[] = {{"extract_fails", "extract_fails (vector)"},
                               {"deque_front_insert", "the same loop on a deque"},
                               {"split_fails", "split_fails"}};

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One sample of a split's process CPU time: as many calls as fill a few milliseconds, each on
// a fresh copy made just before its clock starts and freed after it stops, as the benchmark
// suite times them. calls starts at 1 and is raised after the first sample of a fast case.
template <class Seq, class Split>
double sample_split(const std::vector<Student_info>& students, Split split, std::size_t& calls)
{
    double total = 0;
    for (std::size_t call = 0; call != calls; ++call) {
        Seq copy(students.begin(), students.end());
        const double start = cpu_seconds();
        const Seq fails = split(copy);
        total += cpu_seconds() - start;
        if (!fails.empty()) {
            std::fputs("demo: a passing student was split out\n", stderr);
            std::exit(1);
        }
    }
    const double each = total / static_cast<double>(calls);
    if (calls == 1 && each < 2e-3) {
        calls = static_cast<std::size_t>(2e-3 / std::max(each, 1e-7)) + 1;
    }
    return total;
}

// The least time of one split of a case, and what its samples have cost so far.
struct Case {
    int method = 0;
    std::size_t calls = 1;
    double best = 0;
    double spent = 0;
};

double sample_method(Case& c, const std::vector<Student_info>& students)
{
    using Vector = std::vector<Student_info>;
    using Deque = std::deque<Student_info>;
    switch (c.method) {
        case 0:
            return sample_split<Vector>(
                students, [](Vector& s) { return extract_fails(s); }, c.calls);
        case 1:
            return sample_split<Deque>(
                students, [](Deque& s) { return extract_fails(s); }, c.calls);
        default:
            return sample_split<Vector>(
                students, [](Vector& s) { return split_fails(s); }, c.calls);
    }
}

// A visit of one round: one sample, or several where a sample is cheap.
void visit(Case& c, const std::vector<Student_info>& students)
{
    if (c.spent >= kCaseSeconds) {
        return;
    }
    const double single = c.best > 0 ? c.best * static_cast<double>(c.calls) : 0;
    const int samples = single > 0 && single < kCheapSampleSeconds ? kCheapSamples : 1;
    for (int i = 0; i != samples; ++i) {
        const std::size_t calls = c.calls;
        const double total = sample_method(c, students);
        c.spent += total;
        const double each = total / static_cast<double>(calls);
        c.best = c.best == 0 ? each : std::min(c.best, each);
    }
}

std::string show_time(double seconds)
{
    char text[32];
    if (seconds >= 1) {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    } else if (seconds >= 1e-3) {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.0f us", seconds * 1e6);
    }
    return text;
}

using Committed = std::map<std::pair<std::string, std::size_t>, double>;

// A path as typed, safe to show on a terminal.
std::string shown(const char* path)
{
    return printable(path, 4096);
}

// The least CPU time of each case in a bench.json that tools/run_bench wrote, by suite
// name and size: read line by line, each benchmark's "name" before its "cpu_time" and
// "time_unit", as Google Benchmark and run_bench write them. False, with a line on standard
// error, where the file cannot be read or a number in it is not one.
bool committed_times(const char* path, Committed& best)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "demo: cannot read %s\n", shown(path).c_str());
        return false;
    }
    std::string line;
    std::string name;
    double cpu = -1;
    const auto value = [](const std::string& text, const std::string& key) {
        const std::size_t at = text.find("\"" + key + "\": ");
        return at == std::string::npos ? std::string() : text.substr(at + key.size() + 4);
    };
    for (long number = 1; std::getline(in, line); ++number) {
        try {
            if (std::string v = value(line, "name"); !v.empty()) {
                name = v.substr(1, v.find('"', 1) - 1);
                cpu = -1;
            } else if (std::string c = value(line, "cpu_time"); !c.empty()) {
                cpu = std::stod(c);
            } else if (std::string u = value(line, "time_unit"); !u.empty() && cpu >= 0) {
                const double scale = u.rfind("\"ns", 0) == 0   ? 1e-9
                                     : u.rfind("\"us", 0) == 0 ? 1e-6
                                     : u.rfind("\"ms", 0) == 0 ? 1e-3
                                                               : 1.0;
                // BM_<method>/all_pass/<n>[/process_time]
                const std::string prefix = "BM_";
                const std::size_t slash = name.find("/all_pass/");
                if (name.rfind(prefix, 0) == 0 && slash != std::string::npos) {
                    const std::string method = name.substr(3, slash - 3);
                    const std::size_t n = std::stoul(name.substr(slash + 10));
                    const auto key = std::make_pair(method, n);
                    const double t = cpu * scale;
                    const auto at = best.find(key);
                    if (at == best.end() || t < at->second) {
                        best[key] = t;
                    }
                }
                cpu = -1;
            }
        } catch (const std::logic_error&) {
            // std::stod and std::stoul: no number where one belongs, or one out of range.
            std::fprintf(stderr,
                         "demo: %s, line %ld: not a number where a time or a size belongs\n",
                         shown(path).c_str(), number);
            return false;
        }
    }
    if (in.bad()) {
        std::fprintf(stderr, "demo: cannot read %s\n", shown(path).c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fputs("usage: demo [bench.json]\n", stderr);
        return 2;
    }
    // Read first, so that a bad path fails at once rather than after the timing.
    Committed committed;
    if (argc == 2 && !committed_times(argv[1], committed)) {
        return 1;
    }
    keep_freed_memory();
    std::printf(
        "Process CPU time of one split, every student passing (the least of its samples,\n"
        "taken in %d rounds over every case), and its ratio to the time at half the size:\n"
        "x4 is quadratic, x2 linear.\n\n",
        kRounds);
    std::fflush(stdout);

    constexpr std::size_t kCount = std::size(kSizes);
    std::vector<std::vector<Student_info>> classes;
    for (const std::size_t n : kSizes) {
        classes.push_back(make_class(n, 1.0));
    }
    Case cases[3][kCount];
    for (int m = 0; m != 3; ++m) {
        for (std::size_t i = 0; i != kCount; ++i) {
            cases[m][i].method = m;
        }
    }
    for (int round = 0; round != kRounds; ++round) {
        for (int m = 0; m != 3; ++m) {
            for (std::size_t i = 0; i != kCount; ++i) {
                visit(cases[m][i], classes[i]);
            }
        }
    }

    std::printf("%9s", "students");
    for (const Method& m : kMethods) {
        std::printf("  %-26s", m.label);
    }
    std::printf("\n");
    std::vector<double> ratios[3];
    for (std::size_t i = 0; i != kCount; ++i) {
        std::printf("%9zu", kSizes[i]);
        for (int m = 0; m != 3; ++m) {
            const double t = cases[m][i].best;
            char cell[64];
            if (i > 0) {
                const double ratio = t / cases[m][i - 1].best;
                ratios[m].push_back(ratio);
                std::snprintf(cell, sizeof cell, "%s  x%.1f", show_time(t).c_str(), ratio);
            } else {
                std::snprintf(cell, sizeof cell, "%s", show_time(t).c_str());
            }
            std::printf("  %-26s", cell);
        }
        std::printf("\n");
    }

    if (argc == 2) {
        std::printf("\nThe same ratios in %s (make bench on the project's machine):\n",
                    shown(argv[1]).c_str());
        for (int m = 0; m != 3; ++m) {
            std::printf("  %-26s", kMethods[m].label);
            for (std::size_t i = 1; i != std::size(kSizes); ++i) {
                const auto a = committed.find({kMethods[m].name, kSizes[i - 1]});
                const auto b = committed.find({kMethods[m].name, kSizes[i]});
                if (a == committed.end() || b == committed.end()) {
                    std::printf("  -    ");
                } else {
                    std::printf("  x%.1f (here x%.1f)", b->second / a->second, ratios[m][i - 1]);
                }
            }
            std::printf("\n");
        }
    }
    return 0;
}
