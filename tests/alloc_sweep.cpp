// Grades a class on which exact arithmetic decides every verdict, again and again, with
// operator new failing from the N-th allocation on, for every N up to a run that needs no
// failure: each run must give the whole report or throw std::bad_alloc, never anything
// else, on one thread and on several. Run by CTest; exits non-zero on the first wrong run.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "fails_bench/class_grading.h"

namespace {

// Allocations left before operator new fails; negative for no limit. A test program's
// own replacement of operator new needs somewhere to keep it.
std::atomic<long> allocations_left{-1};
std::atomic<long> allocations_made{0};

void* allocate(std::size_t size)
{
    allocations_made.fetch_add(1);
    if (allocations_left.load() >= 0 && allocations_left.fetch_sub(1) <= 0) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

fails_bench::Grading_options options(unsigned threads)
{
    fails_bench::Grading_options o;
    o.block_bytes = 64;
    o.threads = threads;
    return o;
}

std::string report_of(const std::string& text, unsigned threads)
{
    std::size_t at = 0;
    std::string out;
    fails_bench::grade_class_input(
        [&](char* buf, std::size_t room) {
            const std::size_t n = std::min(room, text.size() - at);
            text.copy(buf, n, at);
            at += n;
            return n;
        },
        [&out](std::string_view line) { out += line; }, options(threads));
    return out;
}

}  // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t /*size*/) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t /*size*/) noexcept
{
    std::free(p);
}

int main()
{
    std::string text;
    for (int i = 0; i != 40; ++i) {
        // Within the double's error of 60: exact arithmetic decides, from the typed text.
        text += "S" + std::to_string(i % 7) + " 60 60 59.9999999999999" + std::to_string(i % 10) +
                " 60 59.99999999999999999999\n";
        text += "T" + std::to_string(i) + " 86 86 21\n";
    }
    const std::string expected = report_of(text, 1);
    if (expected.empty()) {
        std::fputs("alloc_sweep: the class has no failing student\n", stderr);
        return 1;
    }
    for (const unsigned threads : {1U, 2U, 8U}) {
        long runs = 0;
        for (long n = 0;; ++n) {
            allocations_left.store(n);
            bool failed = false;
            try {
                const std::string got = report_of(text, threads);
                if (got != expected) {
                    std::fprintf(stderr,
                                 "alloc_sweep: %u threads, allocation %ld failing: "
                                 "a report that differs\n",
                                 threads, n);
                    return 1;
                }
            } catch (const std::bad_alloc&) {
                failed = true;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "alloc_sweep: %u threads, allocation %ld failing: %s\n",
                             threads, n, e.what());
                return 1;
            }
            const bool limit_reached = allocations_left.load() < 0;
            allocations_left.store(-1);
            ++runs;
            if (!failed && !limit_reached) {
                break;  // this run needed fewer than n allocations: every point is swept
            }
        }
        std::printf("alloc_sweep: %u threads: %ld runs, each the whole report or bad_alloc\n",
                    threads, runs);
    }
    return 0;
}
