#include "workbook/inflate_thread.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

namespace fails_bench {

namespace {

#ifndef __EMSCRIPTEN__
// Inflates blocks into the ring while there is room in it, until the part ends, inflating
// fails, or the reader stops. Nothing it does throws past it: a block's refusal is the
// block's, for the reader to meet where it reaches it.
void inflate_ahead(Inflate_ahead* a) noexcept
{
    for (;;) {
        std::size_t at = 0;
        {
            std::unique_lock<std::mutex> hold(a->mutex);
            a->room.wait(hold, [a] { return a->stop || a->count != a->ring.size(); });
            if (a->stop) {
                return;
            }
            at = (a->head + a->count) % a->ring.size();
        }
        Inflated_block& block = a->ring[at];
        block.size = 0;
        block.last = false;
        block.refused = nullptr;
        try {
            block.size = inflate_stream(a->stream, block.bytes.data(), block.bytes.size());
            block.last = a->stream.ended;
            check_inflated(a->stream, block.bytes.data(), block.size);
        } catch (...) {
            block.refused = std::current_exception();
        }
        const bool last = block.last || block.refused;
        {
            const std::lock_guard<std::mutex> hold(a->mutex);
            if (a->stop) {
                return;
            }
            ++a->count;
        }
        a->filled.notify_one();
        if (last) {
            return;
        }
    }
}
#endif

// The block at head is read: its place goes back to the thread.
void release_head(Inflate_ahead& a)
{
    {
        const std::lock_guard<std::mutex> hold(a.mutex);
        a.head = (a.head + 1) % a.ring.size();
        --a.count;
        a.taken = 0;
    }
    a.room.notify_one();
}

}  // namespace

void Inflate_ahead_stop::operator()(Inflate_ahead* ahead) const noexcept
{
    if (ahead->thread.joinable()) {
        {
            const std::lock_guard<std::mutex> hold(ahead->mutex);
            ahead->stop = true;
        }
        ahead->room.notify_one();
        ahead->thread.join();
    }
    delete ahead;
}

void start_inflating_ahead(Zip_part& part)
{
#ifndef __EMSCRIPTEN__
    std::unique_ptr<Inflate_ahead, Inflate_ahead_stop> ahead;
    try {
        ahead.reset(new Inflate_ahead);
        ahead->ring.resize(kRingBlocks);
        for (Inflated_block& block : ahead->ring) {
            block.bytes.resize(kInflatedBlock);
        }
    } catch (const std::bad_alloc&) {
        // Inflated by its reader, as when it is alone.
        return;
    }
    ahead->stream = std::move(part.stream);
    try {
        ahead->thread = std::thread(inflate_ahead, ahead.get());
    } catch (const std::system_error&) {
        part.stream = std::move(ahead->stream);
        return;
    } catch (const std::bad_alloc&) {
        part.stream = std::move(ahead->stream);
        return;
    }
    part.ahead = std::move(ahead);
#else
    static_cast<void>(part);
#endif
}

std::size_t take_inflated(Zip_part& part, Inflate_budget& budget, char* buf, std::size_t room)
{
    if (part.refused) {
        std::rethrow_exception(part.refused);
    }
    Inflate_ahead& a = *part.ahead;
    if (a.taken == 0) {
        {
            std::unique_lock<std::mutex> hold(a.mutex);
            a.filled.wait(hold, [&a] { return a.count != 0; });
        }
        // Counted and checked once, when it is first taken, as read_part would have counted
        // and checked it.
        const Inflated_block& block = a.ring[a.head];
        try {
            count_inflated(part, budget, block.size);
            if (block.refused) {
                std::rethrow_exception(block.refused);
            }
        } catch (...) {
            part.refused = std::current_exception();
            throw;
        }
    }
    const Inflated_block& block = a.ring[a.head];
    const std::size_t n = std::min(room, block.size - a.taken);
    if (n != 0) {
        std::memcpy(buf, block.bytes.data() + a.taken, n);
    }
    a.taken += n;
    if (a.taken == block.size) {
        part.ended = block.last;
        release_head(a);
    }
    return n;
}

}  // namespace fails_bench
