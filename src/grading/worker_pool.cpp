#include "grading/worker_pool.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace fails_bench {

namespace {

// The size of a helper's stack; the sanitizers need more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kHelperStack = std::size_t{8} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kHelperStack = std::size_t{8} << 20;
#else
constexpr std::size_t kHelperStack = std::size_t{256} << 10;
#endif
#else
constexpr std::size_t kHelperStack = std::size_t{256} << 10;
#endif

// A helper thread, on a stack of its own making: a grading thread recurses no deeper than a
// sort, and the default stack of several MiB, kept mapped by the C library after the thread
// ends, is address space that a limit on it counts.
struct Helper {
    pthread_t thread;
    void* stack;
    std::size_t stack_bytes;
};

// A part that a helper gave back when it ran out of memory, its text as it was taken.
struct Returned_part {
    Pool_part part;
    std::vector<char> text;
};

// What the threads share; every member is guarded by mutex.
struct Pool {
    Pool(const Pool_work& given, unsigned most_threads) : work(given), max_threads(most_threads) {}
    const Pool_work& work;
    unsigned max_threads;  // the caller's among them
    std::mutex mutex;
    std::condition_variable stopped;  // a helper stopped
    std::vector<Helper> helpers;      // started and not yet joined
    unsigned running = 0;             // helpers not yet stopped
    // Out of memory with helpers running: they take no more parts and stop, and no more
    // start; the caller grades on alone, sparingly, once it has joined them.
    bool shrink = false;
    std::vector<Returned_part> returned;  // room for one a helper, made when it starts
    std::size_t taken = 0;                // parts taken
    bool ended = false;                   // no part follows the last taken
    // No part after one that a grade said ends the input is taken.
    std::size_t stop_after = std::numeric_limits<std::size_t>::max();
};

bool no_more_parts(const Pool& pool)
{
    return pool.ended || pool.taken > pool.stop_after;
}

void grade_as_helper(Pool& pool, Worker& w);

// What a helper thread starts with: it owns w, and frees it before it says it has stopped.
struct Helper_start {
    Pool* pool;
    std::unique_ptr<Worker> w;
};

void* run_helper(void* arg)
{
    Pool* pool = nullptr;
    {
        const std::unique_ptr<Helper_start> start(static_cast<Helper_start*>(arg));
        pool = start->pool;
        grade_as_helper(*pool, *start->w);
    }
    const std::lock_guard<std::mutex> lock(pool->mutex);
    --pool->running;
    pool->stopped.notify_all();
    return nullptr;
}

// Maps a helper's stack, with a guard page below it; nullptr when there is no room.
void* map_stack(std::size_t bytes)
{
    void* const p =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    mprotect(p, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), PROT_NONE);
    return p;
}

// Starts one more helper, if the pool allows one and it can be had; with pool.mutex held.
// A thread, stack or Worker that cannot be had leaves the work to those running.
void start_helper(Pool& pool)
{
    if (pool.shrink || pool.helpers.size() + 1 >= pool.max_threads) {
        return;
    }
    try {
        auto start =
            std::make_unique<Helper_start>(Helper_start{&pool, std::make_unique<Worker>()});
        pool.work.prepare(*start->w);
        pool.helpers.reserve(pool.helpers.size() + 1);
        pool.returned.reserve(pool.helpers.size() + 1);
        Helper helper{{}, map_stack(kHelperStack), kHelperStack};
        if (helper.stack == nullptr) {
            throw std::bad_alloc();
        }
        pthread_attr_t attr;
        int started = pthread_attr_init(&attr);
        if (started == 0) {
#ifndef __EMSCRIPTEN__
            // Never reached in a page, which has one thread (cores()) and whose C library has
            // no pthread_attr_setstack: its pthread_create says no thread can be had.
            started = pthread_attr_setstack(&attr, helper.stack, helper.stack_bytes);
#endif
            if (started == 0) {
                started = pthread_create(&helper.thread, &attr, run_helper, start.get());
            }
            pthread_attr_destroy(&attr);
        }
        if (started != 0) {
            munmap(helper.stack, helper.stack_bytes);
            throw std::bad_alloc();
        }
        static_cast<void>(start.release());  // the thread owns it now
        pool.helpers.push_back(helper);
        ++pool.running;
    } catch (const std::exception&) {
        pool.max_threads = static_cast<unsigned>(pool.helpers.size()) + 1;
    }
}

// Waits, with lock on pool.mutex, until every helper has stopped, each having freed its
// Worker, then joins them and unmaps their stacks.
void join_helpers(Pool& pool, std::unique_lock<std::mutex>& lock)
{
    pool.stopped.wait(lock, [&pool] { return pool.running == 0; });
    for (const Helper& h : pool.helpers) {
        pthread_join(h.thread, nullptr);
        munmap(h.stack, h.stack_bytes);
    }
    pool.helpers.clear();
}

// Takes the next part of the input into buffer, with pool.mutex held, and starts one more
// helper while more input may follow. Returns false when there was no part to grade.
// Throws std::bad_alloc, having taken nothing.
bool take_new_part(Pool& pool, std::vector<char>& buffer, Pool_part& part)
{
    part = Pool_part{};
    part.index = pool.taken;
    const Pool_take took = pool.work.take(buffer, part);
    ++pool.taken;
    if (took != Pool_take::more) {
        pool.ended = true;
        return took == Pool_take::last;
    }
    if (part.index != 0) {
        start_helper(pool);
    }
    return true;
}

// Grades the part a helper took; returns false when the helper is to stop.
bool grade_taken(Pool& pool, Worker& w, const Pool_part& part)
{
    bool more = true;
    try {
        more = pool.work.grade(part, w, Grade_mode::shared);
    } catch (const std::bad_alloc&) {
        // Given back, for the caller to grade sparingly once every helper is gone.
        const std::lock_guard<std::mutex> lock(pool.mutex);
        pool.shrink = true;
        pool.returned.push_back(Returned_part{part, std::move(w.buffer)});
        return false;
    }
    if (!more) {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        pool.stop_after = std::min(pool.stop_after, part.index);
    }
    return true;
}

// A helper's work: take the next part, grade it, and so on, until there are no more or
// memory runs out.
void grade_as_helper(Pool& pool, Worker& w)
{
    for (;;) {
        Pool_part part;
        {
            const std::lock_guard<std::mutex> lock(pool.mutex);
            if (pool.shrink || no_more_parts(pool)) {
                return;
            }
            try {
                if (!take_new_part(pool, w.buffer, part)) {
                    return;
                }
            } catch (const std::bad_alloc&) {
                pool.shrink = true;
                return;
            }
        }
        if (!grade_taken(pool, w, part)) {
            return;
        }
    }
}

// How the caller's thread is to grade, with pool.mutex held.
Grade_mode caller_mode(const Pool& pool)
{
    if (pool.shrink) {
        return Grade_mode::sparing;  // the helpers have been joined
    }
    return pool.helpers.empty() ? Grade_mode::alone : Grade_mode::shared;
}

// Takes the last part given back into buffer, with pool.mutex held. Returns false, the
// part dropped, when it comes after one that ended the input.
bool take_returned(Pool& pool, std::vector<char>& buffer, Pool_part& part)
{
    Returned_part& back = pool.returned.back();
    const bool needed = back.part.index <= pool.stop_after;
    if (needed) {
        part = back.part;
        buffer.swap(back.text);
    }
    pool.returned.pop_back();
    return needed;
}

// Takes the next part of the input for the caller's thread, with pool.mutex held, mode
// saying how it grades. Returns false when there was none, or when memory ran out with
// helpers running, which are then to stop. Throws std::bad_alloc when a take fails alone.
bool caller_takes_new(Pool& pool, std::vector<char>& buffer, Pool_part& part, Grade_mode& mode)
{
    try {
        if (take_new_part(pool, buffer, part)) {
            mode = caller_mode(pool);
            return true;
        }
    } catch (const std::bad_alloc&) {
        if (mode != Grade_mode::shared) {
            throw;
        }
        pool.shrink = true;
    }
    return false;
}

// Takes the next part for the caller's thread into buffer: once memory has run out, only
// after every helper has been joined, and then the parts they gave back first. At the end
// of the input, waits for the helpers, which may still give parts back. Returns false when
// every part has been graded and every helper joined; mode says how to grade the part
// taken. Throws std::bad_alloc when a take fails alone.
bool next_part(Pool& pool, std::vector<char>& buffer, Pool_part& part, Grade_mode& mode)
{
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        if (pool.shrink) {
            join_helpers(pool, lock);
        }
        mode = caller_mode(pool);
        if (!pool.returned.empty()) {
            if (take_returned(pool, buffer, part)) {
                return true;
            }
        } else if (!no_more_parts(pool)) {
            if (caller_takes_new(pool, buffer, part, mode)) {
                return true;
            }
        } else if (pool.running == 0) {
            join_helpers(pool, lock);
            return false;
        } else {
            pool.stopped.wait(lock, [&pool] { return pool.running == 0 || pool.shrink; });
        }
    }
}

// The caller's work: take the next part, grade it, and so on; grade again sparingly a part
// that ran out of memory while helpers ran, once they have been joined.
void grade_as_caller(Pool& pool, Worker& w)
{
    Pool_part part;
    Grade_mode mode = Grade_mode::alone;
    while (next_part(pool, w.buffer, part, mode)) {
        bool more = true;
        try {
            more = pool.work.grade(part, w, mode);
        } catch (const std::bad_alloc&) {
            if (mode != Grade_mode::shared) {
                throw;
            }
            {
                std::unique_lock<std::mutex> lock(pool.mutex);
                pool.shrink = true;
                join_helpers(pool, lock);
            }
            more = pool.work.grade(part, w, Grade_mode::sparing);
        }
        if (!more) {
            const std::lock_guard<std::mutex> lock(pool.mutex);
            pool.stop_after = std::min(pool.stop_after, part.index);
        }
    }
}

// The cores this process may run on, at least one.
unsigned cores()
{
#ifdef __EMSCRIPTEN__
    // A page opened from disk cannot have the cross-origin isolation that threads in a
    // browser need: the caller's thread grades alone, and no helper is ever started.
    return 1;
#else
#ifdef CPU_COUNT
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    return std::max(1U, std::thread::hardware_concurrency());
#endif
}

}  // namespace

unsigned pool_threads(unsigned asked)
{
    const unsigned usable = cores();
    return asked == 0 ? usable : std::min(asked, usable);
}

void run_pool(const Pool_work& work, unsigned threads)
{
    Pool pool(work, std::max(1U, threads));
    try {
        auto w = std::make_unique<Worker>();
        work.prepare(*w);
        grade_as_caller(pool, *w);
    } catch (...) {
        // No helper outlives the pool it works for.
        std::unique_lock<std::mutex> lock(pool.mutex);
        pool.shrink = true;
        join_helpers(pool, lock);
        throw;
    }
}

}  // namespace fails_bench
