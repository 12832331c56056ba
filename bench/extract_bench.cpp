// How the cost of extract_fails grows with the size of the class and the share of
// passing students, beside two ordinary ways of doing the same split.
#include <benchmark/benchmark.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "Student_info.h"
#include "fails_iters.h"
#include "grade.h"

namespace {

// A sorted class of n students with distinct names of varied length (a third of them
// too long for the short-string buffer), one to ten homework scores each, and the
// given share of passing students scattered among the failing ones.
std::vector<Student_info> make_class(std::size_t n, double pass_share)
{
    static const char* const firsts[] = {"Al", "Bea",       "Chidi", "Dmitri", "Esperanza",
                                         "Fu", "Gwendolyn", "Hal",   "Ines",   "Jo"};
    static const char* const lasts[] = {"Oppenheimer", "Ng",        "Castellanos-Rivera",
                                        "Li",          "Abernathy", "Okonkwo"};

    std::mt19937 rng(12345);
    std::vector<bool> passes(n, false);
    std::fill_n(passes.begin(), static_cast<std::size_t>(pass_share * static_cast<double>(n)),
                true);
    std::shuffle(passes.begin(), passes.end(), rng);

    // Passing scores keep every grade at 60 or above, failing ones below 60.
    std::uniform_real_distribution<double> high(60, 100);
    std::uniform_real_distribution<double> low(0, 59);
    std::uniform_int_distribution<int> homework_count(1, 10);

    std::vector<Student_info> students;
    for (std::size_t i = 0; i != n; ++i) {
        std::uniform_real_distribution<double>& score = passes[i] ? high : low;
        Student_info s;
        s.name = firsts[i % 10];
        if (i % 3 == 0) {
            s.name += std::string("_") + lasts[i % 6];
        }
        s.name += "_" + std::to_string(i);
        s.midterm = score(rng);
        s.final = score(rng);
        for (int h = homework_count(rng); h != 0; --h) {
            s.homework.push_back(score(rng));
        }
        students.push_back(s);
    }
    std::sort(students.begin(), students.end(), compare);
    return students;
}

bool passes(const Student_info& s)
{
    return !fgrade(s);
}

// Times split(students, fails) on a fresh copy of the class in each iteration. The
// copy is made, and the previous one freed, while the timer is paused; the copy has
// no spare capacity, as a class handed to the routine would have.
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
        students = master;
        fails = Seq();
        state.ResumeTiming();

        split(students, fails);
        benchmark::DoNotOptimize(&students);
        benchmark::DoNotOptimize(&fails);
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(state.range(0));
}

using Class = std::vector<Student_info>;

void BM_ExtractFails(benchmark::State& state, double pass_share)
{
    time_split<Class>(state, pass_share,
                      [](Class& students, Class& fails) { fails = extract_fails(students); });
}

// Passing students to the front in their order, then the failing tail moved out.
void BM_StablePartition(benchmark::State& state, double pass_share)
{
    time_split<Class>(state, pass_share, [](Class& students, Class& fails) {
        const auto mid = std::stable_partition(students.begin(), students.end(), passes);
        fails.assign(std::make_move_iterator(mid), std::make_move_iterator(students.end()));
        students.erase(mid, students.end());
    });
}

// A list walked once: each failing student is moved out and its node erased.
void BM_ListErase(benchmark::State& state, double pass_share)
{
    using List = std::list<Student_info>;
    time_split<List>(state, pass_share, [](List& students, List& fails) {
        for (auto it = students.begin(); it != students.end();) {
            if (fgrade(*it)) {
                fails.push_back(std::move(*it));
                it = students.erase(it);
            } else {
                ++it;
            }
        }
    });
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier(2)->Range(256, 8192)->Unit(benchmark::kMicrosecond)->Complexity();
}

}  // namespace

BENCHMARK_CAPTURE(BM_ExtractFails, none_pass, 0.0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ExtractFails, half_pass, 0.5)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ExtractFails, all_pass, 1.0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_StablePartition, none_pass, 0.0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_StablePartition, half_pass, 0.5)->Apply(sizes);
BENCHMARK_CAPTURE(BM_StablePartition, all_pass, 1.0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ListErase, none_pass, 0.0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ListErase, half_pass, 0.5)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ListErase, all_pass, 1.0)->Apply(sizes);

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Every iteration frees the previous copy of the class while the timer is paused.
    // Left to itself, glibc returns that memory to the kernel, and the timed region then
    // pays a page fault for each page it takes back: about 34 a call for 2048 students,
    // tripling the time measured. Keeping freed memory in the process leaves that
    // setup cost out of the timing.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // Small blocks freed en masse (a class's homework) otherwise wait in glibc's fast
    // bins, which hand them back last-freed first, scattered over the heap; the next
    // reading of a class then misses the cache on nearly every allocation. Without fast
    // bins they merge back into whole runs, handed out in address order.
    mallopt(M_MXFAST, 0);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
