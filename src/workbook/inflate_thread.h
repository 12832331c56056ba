// inflate_thread: a sheet's part inflated on a thread of its own, a few blocks ahead of its
// reader, into a small ring of blocks, so that inflating and reading share two cores.
#ifndef FAILS_BENCH_SRC_WORKBOOK_INFLATE_THREAD_H
#define FAILS_BENCH_SRC_WORKBOOK_INFLATE_THREAD_H

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "workbook/zip.h"

namespace fails_bench {

// A block inflated ahead is what one read_part of as much would inflate: the blocks of the
// sheet's readers, so that either way they are handed out, and checked, at the same points.
constexpr std::size_t kInflatedBlock = std::size_t{64} << 10;
// Blocks inflated ahead and not yet read: enough to ride over the reader's uneven steps,
// few enough that the ring stays at 256 KiB.
constexpr std::size_t kRingBlocks = 4;

struct Inflated_block {
    std::vector<char> bytes;  // kInflatedBlock of room
    std::size_t size = 0;     // inflated into it
    bool last = false;        // the part ended with it
    // What inflating it threw: thrown once its bytes are counted, as read_part does.
    std::exception_ptr refused;
};

// The thread's own are stream, and the block it is filling; the reader's, the block at head
// while count says it is there, and taken. The rest is guarded by mutex.
struct Inflate_ahead {
    Part_stream stream;
    std::vector<Inflated_block> ring;
    std::mutex mutex;
    std::condition_variable filled;  // a block was put in the ring
    std::condition_variable room;    // a block was taken from it, or the reader stopped
    std::size_t head = 0;            // the next block to read
    std::size_t count = 0;           // the blocks inflated and not yet read
    bool stop = false;               // the reader wants no more blocks
    std::size_t taken = 0;           // the bytes of the block at head handed out
    std::thread thread;
};

// Starts a thread inflating part's stream ahead into part.ahead. Leaves part to be inflated
// by its reader when no thread can be started or no memory had for its ring, and always in
// a WebAssembly build, whose page has one thread.
void start_inflating_ahead(Zip_part& part);

// read_part of a part inflated ahead: the next bytes of the block at head, waiting for it;
// the block's bytes counted against budget when it is first taken, and then what inflating
// it threw, thrown.
std::size_t take_inflated(Zip_part& part, Inflate_budget& budget, char* buf, std::size_t room);

}  // namespace fails_bench

#endif
