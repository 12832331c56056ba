// The cost study's finding on this machine in seconds: every method of methods.def splits
// classes of three doubling sizes, half of the students passing, and each time is set beside
// the time at half the size: about x4 for a quadratic case, x2 for a linear one. It then
// checks what should hold on any machine: that each method grows as methods.def says, from a
// small class of 256 up, and that at the largest size every quadratic method takes longer
// than every linear one. Given the committed bench.csv, it prints the same times from there.
// Exits 1 where a check fails.
//   demo [docs/data/bench.csv]
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_class.h"
#include "bench_summary.h"
#include "cost_cases.h"
#include "fails_bench/Student_info.h"
#include "fails_bench/printable.h"
#include "keep_heap.h"

using namespace cost_study;
using namespace fails_bench;

namespace {

struct Method_info {
    Method method;
    const char* name;
    const char* label;
    const char* quadratic;  // the shares of passing students for which it is
};
constexpr Method_info kMethods[] = {
#define SPLIT_METHOD(name, label, quadratic) {Method::name, #name, label, quadratic},
#include "methods.def"
#undef SPLIT_METHOD
};
constexpr std::size_t kMethodCount = std::size(kMethods);

// Half of the students pass, so that both quadratic methods of methods.def show.
constexpr const char* kShare = "half";
constexpr double kPassing = 0.5;

bool is_quadratic(const Method_info& m)
{
    return std::string_view(m.quadratic).find(kShare) != std::string_view::npos;
}

// Three doublings past the sizes where the linear methods' classes outgrow a 1 MiB L2 cache,
// which makes a doubling cost them more than twice the time; small enough that front
// insertion at the largest takes half a second. The growth is judged from the smallest size,
// six doublings below the largest, as make compare judges it (tools/fails_study/claims.py):
// over one or two doublings, a cache's edge or a busy spell can pass for quadratic growth.
constexpr std::size_t kSizes[] = {256, 4096, 8192, 16384};
constexpr std::size_t kSizeCount = std::size(kSizes);
// The cases are timed in rounds, each round a sample of every case, so that a slow spell of
// a shared machine falls on one sample of many cases rather than on every sample of one. A
// case costing a second or more takes no further rounds.
constexpr int kRounds = 3;
// Samples a visit takes of a case whose sample (calls filling a few milliseconds) is cheap.
constexpr int kCheapSamples = 5;
constexpr double kCheapSampleSeconds = 0.05;
constexpr double kCaseSeconds = 1.0;
// A growth per doubling above the geometric midpoint of x2 and x4 is quadratic.
const double kQuadraticGrowth = std::sqrt(8.0);

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The least time of one split of a case, and what its samples have cost so far.
struct Case {
    std::size_t calls = 1;
    double best = 0;
    double spent = 0;
};

// One sample of a split's process CPU time: as many calls as fill a few milliseconds, each on
// a fresh copy of the class, timed as the benchmark suite times them (cost_cases.h). calls
// starts at 1 and is raised after the first sample of a fast case. Returns the sample's time.
double sample(Case& c, Method method, const std::vector<Student_info>& students,
              const std::vector<std::size_t>& order)
{
    const std::size_t failing =
        students.size() - static_cast<std::size_t>(kPassing * static_cast<double>(students.size()));
    double total = 0;
    const std::size_t calls = c.calls;
    for (std::size_t call = 0; call != calls; ++call) {
        double start = 0;
        const std::size_t fails = run_case(
            method, students, order, [&] { start = cpu_seconds(); },
            [&] { total += cpu_seconds() - start; });
        if (fails != failing) {
            std::fprintf(stderr, "demo: %s split out %zu students of %zu, not the %zu failing\n",
                         kMethodNames[static_cast<int>(method)], fails, students.size(), failing);
            std::exit(1);
        }
    }
    const double each = total / static_cast<double>(calls);
    c.best = c.best == 0 ? each : std::min(c.best, each);
    c.spent += total;
    if (calls == 1 && each < 2e-3) {
        c.calls = static_cast<std::size_t>(2e-3 / std::max(each, 1e-7)) + 1;
    }
    return total;
}

// A visit of one round: one sample, or several where a sample is cheap.
void visit(Case& c, Method method, const std::vector<Student_info>& students,
           const std::vector<std::size_t>& order)
{
    if (c.spent >= kCaseSeconds) {
        return;
    }
    const double single = c.best * static_cast<double>(c.calls);
    const int samples = single > 0 && single < kCheapSampleSeconds ? kCheapSamples : 1;
    for (int i = 0; i != samples; ++i) {
        sample(c, method, students, order);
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

// The least seconds of a call by method and size, at kShare passing.
using Times = std::map<std::pair<std::string, std::size_t>, double>;

// The committed times of kShare, or false with a line on standard error.
bool committed_times(const char* path, Times& out)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "demo: cannot read %s\n", printable(path, 4096).c_str());
        return false;
    }
    try {
        for (const Case_time& c : read_bench_summary(in)) {
            if (c.passing == kShare) {
                out[{c.method, c.n}] = c.least_ns * 1e-9;
            }
        }
    } catch (const Summary_error& e) {
        std::fprintf(stderr, "demo: %s:%zu: %s\n", printable(path, 4096).c_str(), e.line,
                     printable(e.what(), 4096).c_str());
        return false;
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "demo: %s: %s\n", printable(path, 4096).c_str(), e.what());
        return false;
    }
    return true;
}

// The geometric mean of the growth per doubling from the first size to the last, or 0 where
// a time is missing.
double growth(const Times& times, const std::string& method)
{
    const auto first = times.find({method, kSizes[0]});
    const auto last = times.find({method, kSizes[kSizeCount - 1]});
    if (first == times.end() || last == times.end()) {
        return 0;
    }
    const double doublings =
        std::log2(static_cast<double>(kSizes[kSizeCount - 1]) / static_cast<double>(kSizes[0]));
    return std::pow(last->second / first->second, 1.0 / doublings);
}

// Prints a method's time at each size with the ratio to the size before.
void print_row(const Times& times, const Method_info& m)
{
    std::printf("  %-42s", m.label);
    for (std::size_t i = 0; i != kSizeCount; ++i) {
        const auto t = times.find({m.name, kSizes[i]});
        // A ratio only to a class of half the size.
        const auto before = i == 0 || kSizes[i - 1] * 2 != kSizes[i]
                                ? times.end()
                                : times.find({m.name, kSizes[i - 1]});
        std::string cell = t == times.end() ? "-" : show_time(t->second);
        if (t != times.end() && before != times.end()) {
            char ratio[16];
            std::snprintf(ratio, sizeof ratio, " x%.1f", t->second / before->second);
            cell += ratio;
        }
        std::printf(i + 1 == kSizeCount ? "  %s" : "  %-16s", cell.c_str());
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fputs("usage: demo [bench.csv]\n", stderr);
        return 2;
    }
    // Read first, so that a bad path fails at once rather than after the timing.
    Times committed;
    if (argc == 2 && !committed_times(argv[1], committed)) {
        return 1;
    }
    keep_freed_memory();
    std::printf(
        "Process CPU time of one split, half of the students passing (the least of its\n"
        "samples, taken in %d rounds over every case), and its ratio to the time at half the\n"
        "size: x4 is quadratic, x2 linear.\n\n",
        kRounds);
    std::fflush(stdout);

    std::vector<std::vector<Student_info>> classes;
    std::vector<std::vector<std::size_t>> orders;
    for (const std::size_t n : kSizes) {
        classes.push_back(make_class(n, kPassing));
        orders.push_back(scatter_order(n));
    }
    Case cases[kMethodCount][kSizeCount];
    for (int round = 0; round != kRounds; ++round) {
        for (std::size_t m = 0; m != kMethodCount; ++m) {
            for (std::size_t i = 0; i != kSizeCount; ++i) {
                visit(cases[m][i], kMethods[m].method, classes[i], orders[i]);
            }
        }
    }
    Times here;
    for (std::size_t m = 0; m != kMethodCount; ++m) {
        for (std::size_t i = 0; i != kSizeCount; ++i) {
            here[{kMethods[m].name, kSizes[i]}] = cases[m][i].best;
        }
    }

    std::printf("  %-42s", "students");
    for (std::size_t i = 0; i != kSizeCount; ++i) {
        std::printf(i + 1 == kSizeCount ? "  %zu" : "  %-16zu", kSizes[i]);
    }
    std::printf("\n");
    for (const Method_info& m : kMethods) {
        print_row(here, m);
    }
    if (argc == 2) {
        std::printf("\nThe same in %s (make bench on the committed machine):\n",
                    printable(argv[1], 4096).c_str());
        for (const Method_info& m : kMethods) {
            print_row(committed, m);
        }
    }

    std::printf("\nWhat should hold on any machine, checked here:\n");
    int failed = 0;
    double slowest_linear = 0;
    double fastest_quadratic = 0;
    for (const Method_info& m : kMethods) {
        const double g = growth(here, m.name);
        const bool holds = (g > kQuadraticGrowth) == is_quadratic(m);
        failed += holds ? 0 : 1;
        std::printf("  %-42s  grows as %s  x%.2f a doubling from %zu  %s\n", m.label,
                    is_quadratic(m) ? "n²" : "n ", g, kSizes[0], holds ? "holds" : "DOES NOT HOLD");
        const double t = here[{m.name, kSizes[kSizeCount - 1]}];
        if (is_quadratic(m)) {
            fastest_quadratic = fastest_quadratic == 0 ? t : std::min(fastest_quadratic, t);
        } else {
            slowest_linear = std::max(slowest_linear, t);
        }
    }
    const bool ordered = fastest_quadratic > slowest_linear;
    failed += ordered ? 0 : 1;
    std::printf(
        "  at %zu students every quadratic method slower than every linear one:\n"
        "    %s against %s  %s\n",
        kSizes[kSizeCount - 1], show_time(fastest_quadratic).c_str(),
        show_time(slowest_linear).c_str(), ordered ? "holds" : "DOES NOT HOLD");
    std::printf("\nThe times, and the ratios between methods, are this machine's; %s.\n",
                failed == 0 ? "the growth and the order\nhold here, as they should on any machine"
                            : "a check that should hold\non any machine failed here");
    return failed == 0 ? 0 : 1;
}
