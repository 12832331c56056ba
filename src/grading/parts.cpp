#include "grading/parts.h"

#include <algorithm>
#include <iterator>

#include "text/line_frame.h"

namespace fails_bench {

namespace {

// Reads a whole block into dest, however short the reads, so that parts are worth a
// thread; less only at the end of the input or where a read failed. Returns its size.
std::size_t fill_block(Input_parts& in, char* dest)
{
    std::size_t got = 0;
    while (got != in.block_bytes && !in.input_ended) {
        try {
            const std::size_t n = in.read_some(dest + got, in.block_bytes - got);
            in.input_ended = n == 0;
            got += n;
        } catch (...) {
            // The whole lines read before the failure come first in the input.
            in.read_error = std::current_exception();
            in.input_ended = true;
        }
    }
    return got;
}

// The last LF in [first, last), or nullptr.
const char* last_newline(const char* first, const char* last)
{
    const auto at =
        std::find(std::make_reverse_iterator(last), std::make_reverse_iterator(first), '\n');
    return at.base() == first ? nullptr : at.base() - 1;
}

}  // namespace

Part_taken take_part(Input_parts& in, std::vector<char>& buffer, bool first, Fault_list& faults)
{
    if (in.read_error) {
        std::rethrow_exception(in.read_error);
    }
    std::size_t held = in.carry.size();
    if (buffer.size() < held + in.block_bytes) {
        buffer.resize(held + in.block_bytes + kLineRoom);
    }
    std::copy(in.carry.begin(), in.carry.end(), buffer.begin());
    in.carry.clear();
    std::size_t cut = 0;  // just past the last LF held, 0 for none
    std::ptrdiff_t lines = 0;
    for (;;) {
        const std::size_t got = fill_block(in, buffer.data() + held);
        const char* const newline = last_newline(buffer.data() + held, buffer.data() + held + got);
        if (first) {
            lines += std::count(buffer.data() + held, buffer.data() + held + got, '\n');
        }
        held += got;
        if (newline != nullptr) {
            cut = static_cast<std::size_t>(newline - buffer.data()) + 1;
        }
        // One byte over the limit may be a CR still waiting for its LF.
        const std::size_t open = held - cut;
        const bool too_long = open > 1 && !line_fits(open - 1);
        // The first part holds the lines a header may stand among and the points rows
        // under it, however small the blocks.
        const bool enough = !first || in.input_ended || lines > kHeaderLines;
        if (cut != 0 && (enough || too_long)) {
            in.carry.assign(buffer.data() + cut, held - cut);
            return Part_taken{cut, false, false};
        }
        if (cut == 0) {
            if (too_long) {
                note_fault(faults, line_too_long(1));
                return Part_taken{0, true, true};
            }
            if (in.input_ended) {
                // An unfinished line before a failed read may have been cut short: not
                // graded.
                if (in.read_error) {
                    std::rethrow_exception(in.read_error);
                }
                return Part_taken{held, true, false};
            }
        }
        buffer.resize(held + in.block_bytes);
    }
}

}  // namespace fails_bench
