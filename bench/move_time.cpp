// The time one move of a record costs, fitted as the instruction counts fit it, and this
// machine's memmove bandwidth over the same amounts of memory. For each kind of record and
// each cache level, extract_fails splits a class of n and one of 2n records, the same share
// passing in both; (time at 2n − 2 × time at n) / (moves at 2n − 2 × moves at n) is then
// the time of one move, every cost that grows only linearly (grading, copying the failing
// records out) cancelled. Built on libstdc++ and on libc++, without Google Benchmark, whose
// packaged library only links against libstdc++. Prints CSV on standard output:
//   kind,record,library,level,n,passing,moves,bytes,sample,cpu_ns,wall_ns
// kind "split" is one call of extract_fails on n records of which `passing` pass, making
// `moves` element moves, the class `bytes` long; kind "memmove" shifts `bytes` bytes of
// memory up by one record (`moves` records), as one front insertion of n records does,
// for the flat records' classes of n and 2n.
// Times are process CPU time and wall time, in nanoseconds; a memmove too short for the
// clock is repeated and its time divided.
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench_class.h"
#include "cost_cases.h"
#include "fails_bench/Student_info.h"
#include "fails_bench/fails_iters.h"
#include "fails_bench/grade.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace cost_study;
using namespace fails_bench;

namespace {

#ifdef _LIBCPP_VERSION
const char* const kLibrary = "libc++";
#else
const char* const kLibrary = "libstdc++";
#endif

double now_ns(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

struct Times {
    double cpu_ns;
    double wall_ns;
};

// Runs work `calls` times between two readings of each clock; the time of one call.
Times time_calls(const std::function<void()>& work, int calls)
{
    const double cpu0 = now_ns(CLOCK_PROCESS_CPUTIME_ID);
    const double wall0 = now_ns(CLOCK_MONOTONIC);
    for (int i = 0; i != calls; ++i) {
        work();
    }
    const double wall1 = now_ns(CLOCK_MONOTONIC);
    const double cpu1 = now_ns(CLOCK_PROCESS_CPUTIME_ID);
    return {(cpu1 - cpu0) / calls, (wall1 - wall0) / calls};
}

// A level of the memory hierarchy: the class's records at 2n take at most `bytes`, and one
// student in `share_den` passes (fewer where the class is large, so that a call stays
// within a few seconds while the moves still outnumber every linear cost). A sample
// makes `calls` calls, each timed on its own: the short calls of the small classes need
// more of them for their least time to settle.
struct Level {
    const char* name;
    std::size_t bytes;
    std::size_t share_den;
    int calls;
};
constexpr Level kLevels[] = {{"L1", std::size_t{24} << 10, 1, 16},
                             {"L2", std::size_t{256} << 10, 4, 4},
                             {"LLC", std::size_t{8} << 20, 512, 1},
                             {"memory", std::size_t{128} << 20, 65536, 1}};

struct Case {
    std::string record;
    const Level* level;
    std::size_t n;
    std::function<Times()> time_split;  // one call, on a fresh copy
    std::size_t passing;
    unsigned long long moves;
    std::size_t bytes;
};

unsigned long long front_insert_moves(std::size_t n, std::size_t passing)
{
    const unsigned long long p = passing;
    return p * n + p * (p - 1) / 2;
}

// The classes made so far, by size and share: each is made once for every kind of record.
std::map<std::pair<std::size_t, std::size_t>, std::vector<Student_info>>& made_classes()
{
    static std::map<std::pair<std::size_t, std::size_t>, std::vector<Student_info>> made;
    return made;
}

const std::vector<Student_info>& shared_class(std::size_t n, std::size_t share_den)
{
    auto& made = made_classes();
    auto at = made.find({n, share_den});
    if (at == made.end()) {
        at = made.emplace(std::make_pair(n, share_den),
                          make_class(n, 1.0 / static_cast<double>(share_den)))
                 .first;
    }
    return at->second;
}

// The largest power of two n whose class of 2n records of `size` bytes fits the level.
std::size_t level_n(const Level& level, std::size_t size)
{
    std::size_t n = 1;
    while (2 * (2 * n) * size <= level.bytes) {
        n *= 2;
    }
    return n;
}

template <class Record>
void add_cases(std::vector<Case>& cases, const char* record)
{
    for (const Level& level : kLevels) {
        const std::size_t n = level_n(level, sizeof(Record));
        // A copy of a copies-only record allocates: half the share passing keeps its
        // calls as short as the others'.
        const bool copies = std::is_same_v<Record, Copy_only> && level.share_den > 1;
        const std::size_t share_den = level.share_den * (copies ? 2 : 1);
        for (const std::size_t size : {n, 2 * n}) {
            auto records = std::make_shared<std::vector<Record>>(
                as_records<Record>(shared_class(size, share_den)));
            std::size_t passing = 0;
            for (const Record& r : *records) {
                if (!fgrade(r)) {
                    ++passing;
                }
            }
            const auto time_split = [records] {
                std::vector<Record> copy(*records);
                std::vector<Record> fails;
                const Times t = time_calls([&] { fails = extract_fails(copy); }, 1);
                if (fails.size() + copy.size() != records->size()) {
                    std::abort();
                }
                return t;
            };
            cases.push_back({record, &level, size, time_split, passing,
                             front_insert_moves(size, passing), size * sizeof(Record)});
        }
    }
}

void print_row(const char* kind, const std::string& record, const char* level, std::size_t n,
               std::size_t passing, unsigned long long moves, std::size_t bytes, int sample,
               Times t)
{
    std::printf("%s,%s,%s,%s,%zu,%zu,%llu,%zu,%d,%.0f,%.0f\n", kind, record.c_str(), kLibrary,
                level, n, passing, moves, bytes, sample, t.cpu_ns, t.wall_ns);
}

// Shifts `bytes` of memory up by `record` bytes, as inserting at the front of a vector of
// flat records does; once untimed first, so that the bytes are where the level holds them
// and not wherever the splits before left them.
Times time_memmove(std::vector<unsigned char>& buffer, std::size_t bytes, std::size_t record)
{
    const auto shift = [&] {
        std::memmove(buffer.data() + record, buffer.data(), bytes);
        asm volatile("" : : "r"(buffer.data()) : "memory");
    };
    shift();
    return time_calls(shift,
                      static_cast<int>(std::max<std::size_t>(2, (std::size_t{16} << 20) / bytes)));
}

int usage()
{
    std::fputs("usage: move_time [--samples N]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int samples = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc) {
            samples = std::atoi(argv[++i]);
        } else {
            return usage();
        }
    }
    if (samples < 1) {
        return usage();
    }
#ifdef __GLIBC__
    // Freed memory stays in the process, so that a call does not pay page faults for
    // memory the previous call handed back (see keep_heap.h).
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    std::vector<Case> cases;
    add_cases<Student_info>(cases, "student");
    add_cases<Copy_only>(cases, "copy_only");
    add_cases<Flat72>(cases, "flat72");
    add_cases<Flat32>(cases, "flat32");
    // Every kind of record has been made from the classes: they need not stay.
    made_classes().clear();

    std::vector<unsigned char> buffer((std::size_t{128} << 20) + 128, 1);
    std::printf("kind,record,library,level,n,passing,moves,bytes,sample,cpu_ns,wall_ns\n");
    std::mt19937 rng(7);
    std::vector<std::size_t> order(cases.size());
    for (int sample = 0; sample != samples; ++sample) {
        // Every case once a sample, in a fresh order: a slow spell of the machine spreads
        // over all the cases.
        for (std::size_t i = 0; i != order.size(); ++i) {
            order[i] = i;
        }
        std::shuffle(order.begin(), order.end(), rng);
        for (const std::size_t i : order) {
            const Case& c = cases[i];
            for (int call = 0; call != c.level->calls; ++call) {
                print_row("split", c.record, c.level->name, c.n, c.passing, c.moves, c.bytes,
                          sample, c.time_split());
            }
        }
        // The flat records' classes of n and 2n, as the splits above hold them: the
        // difference of the two times is memmove's time for the bytes of n records, its
        // cost for each call cancelled as the fit of a move cancels it.
        for (const Level& level : kLevels) {
            for (const auto& [record, size] :
                 {std::pair<const char*, std::size_t>{"flat72", 72}, {"flat32", 32}}) {
                const std::size_t n = level_n(level, size);
                for (const std::size_t records : {n, 2 * n}) {
                    print_row("memmove", record, level.name, records, 0, records, records * size,
                              sample, time_memmove(buffer, records * size, size));
                }
            }
        }
        std::fflush(stdout);
    }
    return 0;
}
