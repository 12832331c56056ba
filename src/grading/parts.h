// parts: a class's input cut into parts of whole lines, or a workbook's rows into parts of
// whole rows, a block or more at a time, so that each part can be graded on a thread of its
// own while the next is read.
#ifndef FAILS_BENCH_SRC_GRADING_PARTS_H
#define FAILS_BENCH_SRC_GRADING_PARTS_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "fails_bench/grading_options.h"
#include "grading/faults.h"

namespace fails_bench {

// Room in a thread's buffer, beyond a block, for the unfinished line carried over from the
// block before: made with the buffer, so that a thread seldom grows it while it grades.
constexpr std::size_t kLineRoom = std::size_t{4} << 10;

// The first part holds the whole lines within the input's first kFirstPartBytes bytes, and at
// least kHeaderLines + 1 lines where there are as many: the header is looked for among them
// (after a title and blank lines), with the points rows under it, and the decimal mark told
// from them, the same however small the blocks the input is read in.
constexpr std::size_t kFirstPartBytes = std::size_t{256} << 10;
constexpr std::ptrdiff_t kHeaderLines = 14;

// What cutting the input keeps from one part to the next.
struct Input_parts {
    Input_parts(const Read_some& read, std::size_t block)
        : read_some(read), block_bytes(block == 0 ? 1 : block)
    {
    }
    const Read_some& read_some;
    std::size_t block_bytes;        // read at a time
    std::string carry;              // the unfinished line after the last part taken
    bool input_ended = false;       // read_some has said so, or failed: it is not asked again
    std::exception_ptr read_error;  // how read_some failed, once the lines before are taken
};

// How taking a part went.
struct Part_taken {
    std::size_t size = 0;  // of the part, in the buffer
    bool ended = false;    // no part follows
    bool refused = false;  // a fault, noted, ends the input here
};

// Appends the next row of a workbook's sheet, packed as csv/cell_row.h says, to out;
// false at the sheet's end.
using Read_row = std::function<bool(std::vector<char>& out)>;

// What cutting a workbook's rows into parts keeps from one part to the next.
struct Input_rows {
    Input_rows(const Read_row& read, std::size_t block)
        : read_row(read), block_bytes(block == 0 ? 1 : block)
    {
    }
    const Read_row& read_row;
    std::size_t block_bytes;        // of packed rows in a part, at least
    std::vector<char> carry;        // rows read and not yet in a part, packed
    std::uint64_t lines = 0;        // the sheet's lines the parts taken cover
    bool input_ended = false;       // read_row has said so, or failed: it is not asked again
    std::exception_ptr read_error;  // how read_row failed, once the rows before are taken
};

// The bytes before a part's rows: the lines before the part, and the lines it covers.
constexpr std::size_t kRowPartHead = 2 * sizeof(std::uint64_t);

struct Row_part_lines {
    std::uint64_t before = 0;
    std::uint64_t lines = 0;
};

Row_part_lines row_part_lines(const char* part);

// Takes the next part of a workbook's rows into buffer, its size in the Part_taken: the lines
// before and the lines it covers, then its rows, at least a block of them. The first part
// covers the lines that the CSV text of the same rows would have in its first part, cut from
// its blocks as take_part cuts text, and first_text gets that text, for the format to be
// chosen from exactly as from the text; a row whose copies run past it goes on in the next.
// Rethrows a read's failure once the rows before it are taken, and std::bad_alloc.
Part_taken take_row_part(Input_rows& in, std::vector<char>& buffer, bool first,
                         std::string& first_text);

// Reads into buffer, after the carried unfinished line, blocks of input until one holds a
// line end, and keeps what follows the last line end for the next part; first says the
// part starts the input. A line too long is noted in faults and refuses the input. Rethrows a
// read's failure once the lines before it are taken, and std::bad_alloc.
Part_taken take_part(Input_parts& in, std::vector<char>& buffer, bool first, Fault_list& faults);

}  // namespace fails_bench

#endif
