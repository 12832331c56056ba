// How the cost of extract_fails grows with the size of the class and the share of
// passing students, beside other ways of doing the same split: the library's linear
// split_fails, the same front-insertion loop on a deque, a list walked once with erase,
// and erasing each failing student from the vector where it stands.
#include <benchmark/benchmark.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <unistd.h>

#include <cstddef>
#include <deque>
#include <list>
#include <string>
#include <vector>

#include "Student_info.h"
#include "bench_class.h"
#include "fails_iters.h"
#include "split_fails.h"
#include "split_methods.h"

namespace {

// Times split(students) on a fresh copy of the class in each iteration. The copy is
// made, and the previous one and its result freed, while the timer is paused; the copy
// has no spare capacity, as a class handed to the routine would have.
template <class Seq, class Split>
void time_split(benchmark::State& state, double pass_share, Split split)
{
    const std::vector<Student_info> records =
        make_class(static_cast<std::size_t>(state.range(0)), pass_share);
    const Seq master(records.begin(), records.end());
    Seq students;
    Seq fails;
    for (auto _ : state) {
        state.PauseTiming();
        Seq().swap(students);
        Seq().swap(fails);
        students = master;
        state.ResumeTiming();

        fails = split(students);
        benchmark::DoNotOptimize(&students);
        benchmark::DoNotOptimize(&fails);
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(state.range(0));

    // How much memory a student of the class takes, to mark where a class outgrows each
    // cache: the record, its homework and a long name, each block with malloc's 16 bytes.
    double bytes = 0;
    for (const Student_info& s : records) {
        bytes +=
            sizeof(Student_info) + 16 + static_cast<double>(s.homework.capacity() * sizeof(double));
        if (s.name.capacity() > 15) {
            bytes += static_cast<double>(s.name.capacity() + 1) + 16;
        }
    }
    state.counters["bytes_per_student"] = bytes / static_cast<double>(records.size());
}

using Vector = std::vector<Student_info>;
using Deque = std::deque<Student_info>;
using List = std::list<Student_info>;

void BM_ExtractFails(benchmark::State& state, double pass_share)
{
    time_split<Vector>(state, pass_share, extract_fails);
}

void BM_SplitFails(benchmark::State& state, double pass_share)
{
    time_split<Vector>(state, pass_share, split_fails);
}

void BM_DequeFrontInsert(benchmark::State& state, double pass_share)
{
    time_split<Deque>(state, pass_share, extract_fails_deque);
}

void BM_ListErase(benchmark::State& state, double pass_share)
{
    time_split<List>(state, pass_share, extract_fails_list);
}

void BM_VectorErase(benchmark::State& state, double pass_share)
{
    time_split<Vector>(state, pass_share, extract_fails_erase);
}

// Linear methods run up to about a million students; quadratic ones until a call takes
// about a second.
void linear(benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier(2)->Range(256, 1 << 20)->Unit(benchmark::kMicrosecond)->Complexity();
}

void quadratic(benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier(2)->Range(256, 1 << 14)->Unit(benchmark::kMicrosecond)->Complexity();
}

}  // namespace

// Front insertion costs only when students pass; erasing in place only when they fail.
BENCHMARK_CAPTURE(BM_ExtractFails, none_pass, 0.0)->Apply(linear);
BENCHMARK_CAPTURE(BM_ExtractFails, half_pass, 0.5)->Apply(quadratic);
BENCHMARK_CAPTURE(BM_ExtractFails, all_pass, 1.0)->Apply(quadratic);
BENCHMARK_CAPTURE(BM_SplitFails, none_pass, 0.0)->Apply(linear);
BENCHMARK_CAPTURE(BM_SplitFails, half_pass, 0.5)->Apply(linear);
BENCHMARK_CAPTURE(BM_SplitFails, all_pass, 1.0)->Apply(linear);
BENCHMARK_CAPTURE(BM_DequeFrontInsert, none_pass, 0.0)->Apply(linear);
BENCHMARK_CAPTURE(BM_DequeFrontInsert, half_pass, 0.5)->Apply(linear);
BENCHMARK_CAPTURE(BM_DequeFrontInsert, all_pass, 1.0)->Apply(linear);
BENCHMARK_CAPTURE(BM_ListErase, none_pass, 0.0)->Apply(linear);
BENCHMARK_CAPTURE(BM_ListErase, half_pass, 0.5)->Apply(linear);
BENCHMARK_CAPTURE(BM_ListErase, all_pass, 1.0)->Apply(linear);
BENCHMARK_CAPTURE(BM_VectorErase, none_pass, 0.0)->Apply(quadratic);
BENCHMARK_CAPTURE(BM_VectorErase, half_pass, 0.5)->Apply(quadratic);
BENCHMARK_CAPTURE(BM_VectorErase, all_pass, 1.0)->Apply(linear);

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Every iteration frees the previous copy of the class while the timer is paused.
    // Left to itself, glibc returns that memory to the kernel, and the timed region then
    // pays a page fault for each page it takes back: about 34 a call for 2048 students,
    // tripling the time measured, and several times the split itself for a million. So
    // no block is mapped on its own (a class of a million is larger than any threshold
    // glibc allows) and freed memory stays in the process, which leaves that setup cost
    // out of the timing.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // Small blocks freed en masse (a class's homework) otherwise wait in glibc's fast
    // bins, which hand them back last-freed first, scattered over the heap; the next
    // reading of a class then misses the cache on nearly every allocation. Without fast
    // bins they merge back into whole runs, handed out in address order.
    mallopt(M_MXFAST, 0);
#endif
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
