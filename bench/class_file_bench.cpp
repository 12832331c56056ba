// How fast the class-file reader reads, beside a floor that only finds the same fields
// and converts the scores with the same number parser, keeping nothing.
#include <benchmark/benchmark.h>
#include <fast_float/fast_float.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fails_bench/class_file.h"

using namespace fails_bench;

namespace {

// A generated class of n students: names of 3 to 12 letters, scores with up to two
// decimals, 1 to 10 homework scores each.
std::string make_class_text(std::size_t n)
{
    std::mt19937 rng(2026);
    std::uniform_int_distribution<int> letter(0, 51);
    std::uniform_int_distribution<int> name_size(3, 12);
    std::uniform_int_distribution<int> homework(1, 10);
    std::uniform_int_distribution<int> hundredths(0, 10000);
    std::uniform_int_distribution<int> decimals(0, 2);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text;
    char buf[16];
    for (std::size_t i = 0; i != n; ++i) {
        for (int k = name_size(rng); k != 0; --k) {
            text += letters[letter(rng)];
        }
        for (int k = homework(rng) + 2; k != 0; --k) {
            const int d = decimals(rng);
            const int h = hundredths(rng);
            const int shown = d == 0 ? h / 100 : d == 1 ? h / 10 : h;
            std::snprintf(buf, sizeof buf, " %.*f", d,
                          shown / (d == 0   ? 1.0
                                   : d == 1 ? 10.0
                                            : 100.0));
            text += buf;
        }
        text += '\n';
    }
    return text;
}

const std::string& class_text()
{
    static const std::string text = make_class_text(1000000);
    return text;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The least any reader of the format must do: cut lines and fields, and convert every
// field after the name. It checks nothing and keeps only a sum.
double floor_scan(std::string_view text)
{
    double sum = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        const auto* newline =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* const line_end = newline != nullptr ? newline : end;
        bool name = true;
        while (p != line_end) {
            while (p != line_end && is_blank(*p)) {
                ++p;
            }
            const char* const start = p;
            while (p != line_end && !is_blank(*p)) {
                ++p;
            }
            if (start == p) {
                break;
            }
            if (name) {
                name = false;
                continue;
            }
            double x = 0;
            fast_float::from_chars(start, p, x);
            sum += x;
        }
        p = newline != nullptr ? newline + 1 : end;
    }
    return sum;
}

void BM_ParseFloor(benchmark::State& state)
{
    const std::string& text = class_text();
    for (auto _ : state) {
        benchmark::DoNotOptimize(floor_scan(text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// The records go into one vector whose room is kept from one iteration to the next, as
// a reader filling a class a block at a time keeps it: the time is the reader's, not
// the kernel's handing out fresh pages. Freeing the last iteration's records is not
// reading, and is left out of the time; so is a first reading that makes the room.
void BM_ParseClass(benchmark::State& state)
{
    const std::string& text = class_text();
    std::vector<Student_info> students;
    parse_class(text, students);
    for (auto _ : state) {
        state.PauseTiming();
        students.clear();
        state.ResumeTiming();
        parse_class(text, students);
        benchmark::DoNotOptimize(students.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_ParseFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseClass)->Unit(benchmark::kMillisecond);
