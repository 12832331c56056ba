// How the cost of extract_fails grows with the size of the class and the share of
// passing students, beside the other ways of doing the same split in methods.def: the
// library's linear split_fails, the same front-insertion loop on a deque, a list walked
// once with erase (its nodes in walk order, and scattered), and erasing each failing
// student from the vector where it stands.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <list>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench_class.h"
#include "cost_cases.h"
#include "fails_bench/Student_info.h"
#include "keep_heap.h"

using namespace cost_study;
using namespace fails_bench;

namespace {

struct Share {
    const char* name;
    const char* word;  // as methods.def names it
    double passing;
};
constexpr Share kShares[] = {
    {"none_pass", "none", 0.0}, {"half_pass", "half", 0.5}, {"all_pass", "all", 1.0}};

// The class of n students with the given share passing, made once a process: every method
// splits the same classes, and making a large one takes longer than splitting it.
const std::vector<Student_info>& shared_class(std::size_t n, double passing)
{
    static std::map<std::pair<std::size_t, double>, std::vector<Student_info>> made;
    auto at = made.find({n, passing});
    if (at == made.end()) {
        at = made.emplace(std::make_pair(n, passing), make_class(n, passing)).first;
    }
    return at->second;
}

// Page faults the process has taken so far, minor and major.
long page_faults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Makes sure the heap holds at least `bytes` of free memory the process has already
// touched, before each case. Freed memory stays in the process (see main), so the splits
// that follow take their blocks from pages that are mapped already, whatever case ran
// before in this process: otherwise a case paid a page fault for each new page it used
// only when it happened to be the first to need that much memory, and its time hung on
// the random order of the cases. --cold_heap leaves this out, to show what it removes.
bool g_cold_heap = false;

void warm_heap(std::size_t bytes)
{
    if (g_cold_heap) {
        return;
    }
    void* block = std::malloc(bytes);
    if (block != nullptr) {
        std::memset(block, 1, bytes);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}

// The class as the records a case splits: Student_info's own vector needs no copy.
template <class Record>
const std::vector<Record>& records_of(const std::vector<Student_info>& students,
                                      std::vector<Record>& converted)
{
    if constexpr (std::is_same_v<Record, Student_info>) {
        return students;
    } else {
        converted = as_records<Record>(students);
        return converted;
    }
}

// How much memory a student of the class takes, to mark where a class outgrows each
// cache: the record, its homework and a long name, each block with malloc's 16 bytes.
double bytes_per_student(const std::vector<Student_info>& students)
{
    double bytes = 0;
    for (const Student_info& s : students) {
        bytes +=
            sizeof(Student_info) + 16 + static_cast<double>(s.homework.capacity() * sizeof(double));
        if (s.name.capacity() > 15) {
            bytes += static_cast<double>(s.name.capacity() + 1) + 16;
        }
    }
    return bytes / static_cast<double>(students.size());
}

// Times one method on a fresh copy of the class in each iteration. The copy is made, and
// the previous copy and result freed, while the timer is paused; a vector's copy has no
// spare capacity, as a class handed to the routine would have, and a scattered list's
// nodes are allocated in shuffled order each time. The page faults of the timed region
// are counted beside the time.
template <class Record>
void time_case(benchmark::State& state, Method method, double passing)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<Student_info>& students = shared_class(n, passing);
    std::vector<Record> converted;
    const std::vector<Record>& records = records_of(students, converted);
    const std::vector<std::size_t> order =
        method == Method::list_erase_scattered ? scatter_order(n) : std::vector<std::size_t>();
    const double per_student = bytes_per_student(students);
    // Room for a copy of the class, the result, and the copies that front insertion makes.
    warm_heap(static_cast<std::size_t>(4 * per_student * static_cast<double>(n)));
    long faults = 0;
    long faults_before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t fails = run_case(
            method, records, order,
            [&] {
                faults_before = page_faults();
                state.ResumeTiming();
            },
            [&] {
                state.PauseTiming();
                faults += page_faults() - faults_before;
            });
        benchmark::DoNotOptimize(fails);
        state.ResumeTiming();
    }
    state.counters["bytes_per_student"] = per_student;
    state.counters["page_faults"] =
        benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

// The study's figure for a case: the least of its repetitions, which other work on a shared
// machine disturbed least. Google Benchmark prints it beside its mean and median.
double least(const std::vector<double>& times)
{
    return times.empty() ? 0 : *std::min_element(times.begin(), times.end());
}

// The processor's model as Linux names it, or "" where it does not.
std::string processor()
{
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
            return line.substr(line.find_first_not_of(" \t", line.find(':') + 1));
        }
    }
    return "";
}

// Every method of methods.def on each share of passing students: linear cases up to about
// a million students, quadratic ones until a call takes about a second.
void register_cases()
{
    struct Entry {
        Method method;
        const char* quadratic;  // the shares for which it is
    };
    const Entry methods[] = {
#define SPLIT_METHOD(name, label, quadratic) {Method::name, quadratic},
#include "methods.def"
#undef SPLIT_METHOD
    };
    for (const Entry& m : methods) {
        for (const Share& share : kShares) {
            const bool quadratic = std::string(m.quadratic).find(share.word) != std::string::npos;
            const std::string name =
                std::string("BM_") + kMethodNames[static_cast<int>(m.method)] + "/" + share.name;
            benchmark::RegisterBenchmark(name.c_str(), time_case<Student_info>, m.method,
                                         share.passing)
                ->RangeMultiplier(2)
                ->Range(256, quadratic ? 1 << 14 : 1 << 20)
                ->Unit(benchmark::kMicrosecond)
                ->MeasureProcessCPUTime()
                ->ComputeStatistics("min", least);
        }
    }
    // The cost of one move of each kind of record, in time: extract_fails' loop with every
    // student passing, at n and 2n.
    const auto record_case = [](const char* name, auto time) {
        benchmark::RegisterBenchmark(name, time, Method::extract_fails, 1.0)
            ->Arg(1024)
            ->Arg(2048)
            ->Unit(benchmark::kMicrosecond)
            ->MeasureProcessCPUTime()
            ->ComputeStatistics("min", least);
    };
    record_case("BM_record_student/all_pass", time_case<Student_info>);
    record_case("BM_record_copy_only/all_pass", time_case<Copy_only>);
    record_case("BM_record_flat72/all_pass", time_case<Flat72>);
    record_case("BM_record_flat32/all_pass", time_case<Flat32>);
}

}  // namespace

int main(int argc, char** argv)
{
    keep_freed_memory();
#ifdef _SC_LEVEL1_DCACHE_SIZE
    // Where the machine does not show its caches to Google Benchmark (some virtual
    // machines have no /sys/devices/system/cpu/*/cache), record what the C library reads
    // from the processor, so that the plots can mark where a class outgrows each.
    const struct {
        const char* key;
        int name;
    } caches[] = {{"L1d_cache_bytes", _SC_LEVEL1_DCACHE_SIZE},
                  {"L2_cache_bytes", _SC_LEVEL2_CACHE_SIZE},
                  {"L3_cache_bytes", _SC_LEVEL3_CACHE_SIZE}};
    for (const auto& c : caches) {
        const long bytes = sysconf(c.name);
        if (bytes > 0) {
            benchmark::AddCustomContext(c.key, std::to_string(bytes));
        }
    }
#endif
    // Which machine made the figures, and at what priority the suite ran (make bench asks
    // for nice -20, which only root gets).
    if (const std::string name = processor(); !name.empty()) {
        benchmark::AddCustomContext("processor", name);
    }
    benchmark::AddCustomContext("nice", std::to_string(getpriority(PRIO_PROCESS, 0)));
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cold_heap") == 0) {
            g_cold_heap = true;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            --i;
        }
    }
    register_cases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // A filter that matches nothing is a mistake, not an empty success.
    if (benchmark::RunSpecifiedBenchmarks() == 0) {
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
