#include "grading/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace fails_bench;

namespace {

constexpr long kUnlimited = 1L << 40;

// An input of parts, each its number as text, graded into results; a budget of memory,
// in units, that a grade holds while it runs and a take while it reads, running out as
// the C library's allocator would.
struct Fake_work {
    std::size_t parts = 0;
    long grade_needs = 1;
    long take_needs = 0;
    std::size_t fails_at = static_cast<std::size_t>(-1);  // a grade that says the rest do not count
    std::atomic<long> budget{kUnlimited};

    std::vector<std::string> results;
    std::vector<std::atomic<int>> graded;  // each part's completed grades
    std::atomic<std::size_t> takes{0};
    std::atomic<int> grading{0};  // grades running now
    std::atomic<bool> sparing_seen{false};
    std::atomic<int> failed_shared{0};
    std::mutex mutex;
    std::set<std::thread::id> threads;

    explicit Fake_work(std::size_t n) : parts(n), results(n), graded(n) {}

    void hold(long units)
    {
        if (budget.fetch_sub(units) < units) {
            budget.fetch_add(units);
            throw std::bad_alloc();
        }
    }
    void release(long units) { budget.fetch_add(units); }

    Pool_take take(std::vector<char>& buffer, Pool_part& part)
    {
        hold(take_needs);  // before reading anything
        release(take_needs);
        ++takes;
        if (part.index == parts) {
            return Pool_take::none;
        }
        const std::string text = std::to_string(part.index);
        buffer.assign(text.begin(), text.end());
        part.size = text.size();
        return part.index + 1 == parts ? Pool_take::last : Pool_take::more;
    }

    bool grade(const Pool_part& part, Worker& w, Grade_mode mode)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        const int now = ++grading;
        if (mode == Grade_mode::sparing) {
            sparing_seen = true;
        }
        if (mode != Grade_mode::shared) {
            EXPECT_EQ(now, 1) << "graded alone while another thread graded";
        } else {
            EXPECT_FALSE(sparing_seen) << "a helper graded after the pool shrank";
        }
        try {
            hold(grade_needs);
        } catch (const std::bad_alloc&) {
            --grading;
            if (mode == Grade_mode::shared) {
                ++failed_shared;
                throw;
            }
            return false;  // kept: no part after it counts
        }
        // Long enough for the other threads to want memory meanwhile.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        results[part.index] = std::string(w.buffer.data(), part.size);
        ++graded[part.index];
        release(grade_needs);
        --grading;
        return part.index != fails_at;
    }

    Pool_work pool_work()
    {
        Pool_work work;
        work.take = [this](std::vector<char>& buffer, Pool_part& part) {
            return take(buffer, part);
        };
        work.grade = [this](const Pool_part& part, Worker& w, Grade_mode mode) {
            return grade(part, w, mode);
        };
        work.prepare = [](Worker& w) { w.buffer.resize(16); };
        return work;
    }

    // Every part graded once, with its own text.
    void expect_every_part_graded()
    {
        for (std::size_t i = 0; i != parts; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(graded[i].load(), 1);
            EXPECT_EQ(results[i], std::to_string(i));
        }
    }
};

TEST(WorkerPool, EveryPartGradedOnceWhateverTheThreads)
{
    for (const std::size_t parts : {1U, 2U, 3U, 50U}) {
        for (const unsigned threads : {1U, 2U, 3U, 8U, 64U}) {
            SCOPED_TRACE(std::to_string(parts) + " parts, " + std::to_string(threads) + " threads");
            Fake_work work(parts);
            run_pool(work.pool_work(), threads);
            work.expect_every_part_graded();
            // A helper starts only for a part still to be read.
            EXPECT_LE(work.threads.size(), std::min<std::size_t>(threads, parts));
            EXPECT_EQ(work.takes.load(), parts);
            EXPECT_FALSE(work.sparing_seen);
        }
    }
}

TEST(WorkerPool, NothingToTakeGradesNothing)
{
    Fake_work work(0);
    run_pool(work.pool_work(), 8);
    EXPECT_EQ(work.takes.load(), 1U);
    EXPECT_TRUE(work.threads.empty());
}

TEST(WorkerPool, OutOfMemoryWithHelpersIsGradedAgainAloneOnceTheyAreGone)
{
    // Memory for one grade at a time: whichever threads run out, every part is graded,
    // and what is graded after that is graded alone and sparingly.
    for (int run = 0; run != 20; ++run) {
        for (const unsigned threads : {2U, 8U}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, run " + std::to_string(run));
            Fake_work work(40);
            work.budget = work.grade_needs;
            run_pool(work.pool_work(), threads);
            work.expect_every_part_graded();
            EXPECT_EQ(work.sparing_seen.load(), work.failed_shared.load() != 0);
        }
    }
}

TEST(WorkerPool, TakeOutOfMemoryWithHelpersIsTakenAgainAlone)
{
    // A take needs memory that a running grade holds: a helper that cannot take stops, and
    // the parts left are taken and graded alone.
    for (int run = 0; run != 20; ++run) {
        SCOPED_TRACE(run);
        Fake_work work(40);
        work.take_needs = 1;
        work.budget = work.grade_needs;
        run_pool(work.pool_work(), 8);
        work.expect_every_part_graded();
    }
}

TEST(WorkerPool, OutOfMemoryAloneIsKeptAndEndsTheTaking)
{
    Fake_work grading(10);
    grading.budget = 0;
    run_pool(grading.pool_work(), 1);
    EXPECT_EQ(grading.takes.load(), 1U);
    EXPECT_EQ(grading.graded[0].load(), 0);

    Fake_work taking(10);
    taking.take_needs = 1;
    taking.budget = 0;
    EXPECT_THROW(run_pool(taking.pool_work(), 4), std::bad_alloc);
    EXPECT_EQ(taking.takes.load(), 0U);
}

TEST(WorkerPool, NoPartTakenAfterOneThatEndsTheInput)
{
    Fake_work one(20);
    one.fails_at = 3;
    run_pool(one.pool_work(), 1);
    EXPECT_EQ(one.takes.load(), 4U);

    // Parts that other threads had already taken are graded too.
    for (const unsigned threads : {2U, 8U}) {
        SCOPED_TRACE(threads);
        Fake_work several(20);
        several.fails_at = 3;
        run_pool(several.pool_work(), threads);
        for (std::size_t i = 0; i <= 3; ++i) {
            EXPECT_EQ(several.graded[i].load(), 1);
        }
    }
}

TEST(WorkerPool, ThreadsNeverMoreThanTheCores)
{
    const unsigned cores = pool_threads(0);
    EXPECT_GE(cores, 1U);
    EXPECT_EQ(pool_threads(1), 1U);
    EXPECT_EQ(pool_threads(2), std::min(2U, cores));
    EXPECT_EQ(pool_threads(9999), cores);
}

}  // namespace
