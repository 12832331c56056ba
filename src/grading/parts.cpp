#include "grading/parts.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "csv/cell_row.h"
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

// The line ends of the input's start, for where its first part ends.
struct First_lines {
    std::size_t scanned = 0;
    std::uint64_t within = 0;    // line ends within the first kFirstPartBytes bytes
    std::size_t within_cut = 0;  // just past the last of them
    std::uint64_t all = 0;       // line ends scanned
    std::size_t header_cut = 0;  // just past the (kHeaderLines + 1)-th
    std::size_t last_cut = 0;    // just past the last scanned
};

void see_lines(First_lines& f, const char* data, std::size_t size)
{
    for (; f.scanned != size; ++f.scanned) {
        if (data[f.scanned] != '\n') {
            continue;
        }
        ++f.all;
        f.last_cut = f.scanned + 1;
        if (f.scanned < kFirstPartBytes) {
            ++f.within;
            f.within_cut = f.scanned + 1;
        }
        if (f.all == static_cast<std::uint64_t>(kHeaderLines) + 1) {
            f.header_cut = f.scanned + 1;
        }
    }
}

// Where the first part ends, just past a line end, once size bytes of the input are seen and
// ended says whether more follow; 0 while that cannot be told yet, or no line has ended.
std::size_t first_cut(const First_lines& f, std::size_t size, bool ended)
{
    if (size < kFirstPartBytes && !ended) {
        return 0;
    }
    if (f.within > static_cast<std::uint64_t>(kHeaderLines) || (ended && size <= kFirstPartBytes)) {
        return f.within_cut;
    }
    if (f.header_cut != 0) {
        return f.header_cut;
    }
    return ended ? f.last_cut : 0;
}

// The row packed at p.
Cell_row row_at(const char* p)
{
    return take_cell_row(p);
}

// Appends the next row to out: the first carried, or one read; false at the rows' end, or
// where a read failed, its failure kept.
bool next_row(Input_rows& in, std::vector<char>& out)
{
    if (!in.carry.empty()) {
        const char* p = in.carry.data();
        take_cell_row(p);
        const auto size = static_cast<std::size_t>(p - in.carry.data());
        out.insert(out.end(), in.carry.begin(),
                   in.carry.begin() + static_cast<std::ptrdiff_t>(size));
        in.carry.erase(in.carry.begin(), in.carry.begin() + static_cast<std::ptrdiff_t>(size));
        return true;
    }
    if (in.input_ended) {
        return false;
    }
    try {
        if (in.read_row(out)) {
            return true;
        }
    } catch (...) {
        in.read_error = std::current_exception();
    }
    in.input_ended = true;
    return false;
}

void put_part_lines(std::vector<char>& buffer, const Row_part_lines& lines)
{
    std::memcpy(buffer.data(), &lines.before, sizeof lines.before);
    std::memcpy(buffer.data() + sizeof lines.before, &lines.lines, sizeof lines.lines);
}

// The rows read for the first part rendered as CSV text, a line at a time, as far as the
// blocks the text's reader would have read.
struct First_text {
    std::string& text;
    std::vector<char> rows;    // the rows read, packed
    std::size_t row = 0;       // where the row being rendered is in rows
    bool rendering = false;    // a row is being rendered
    std::uint64_t blank = 0;   // empty lines still to write before it
    std::uint64_t copies = 0;  // its lines written
    std::uint64_t lines = 0;   // lines written
    bool ended = false;        // no row is left
};

void render_until(Input_rows& in, First_text& t, std::size_t limit)
{
    while (t.text.size() < limit) {
        if (!t.rendering) {
            t.row = t.rows.size();
            if (!next_row(in, t.rows)) {
                t.ended = true;
                return;
            }
            t.rendering = true;
            t.blank = row_at(t.rows.data() + t.row).line - t.lines - 1;
            t.copies = 0;
        }
        const Cell_row row = row_at(t.rows.data() + t.row);
        if (t.blank != 0) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(t.blank, limit - t.text.size()));
            t.text.append(n, '\n');
            t.blank -= n;
            t.lines += n;
        } else if (t.copies != row.copies) {
            append_csv_row(t.text, row);
            ++t.copies;
            ++t.lines;
        } else {
            t.rendering = false;
        }
    }
}

// Puts the rows read for the first part that lie within its lines after the part's head, and
// carries the rest, a row's copies past the part as a row of their own.
void split_first_rows(Input_rows& in, const First_text& t, std::uint64_t lines,
                      std::vector<char>& buffer)
{
    std::vector<char> carry;
    for (const char* p = t.rows.data(); p != t.rows.data() + t.rows.size();) {
        const char* const at = p;
        Cell_row row = take_cell_row(p);
        const std::string_view cells(row.first, static_cast<std::size_t>(p - row.first));
        if (row.line > lines) {
            carry.insert(carry.end(), at, p);
            continue;
        }
        if (row.line + row.copies - 1 <= lines) {
            buffer.insert(buffer.end(), at, p);
            continue;
        }
        Cell_row rest = row;
        row.copies = lines - row.line + 1;
        put_cell_row(buffer, row, cells);
        rest.line = lines + 1;
        rest.copies -= row.copies;
        put_cell_row(carry, rest, cells);
    }
    carry.insert(carry.end(), in.carry.begin(), in.carry.end());
    in.carry = std::move(carry);
}

Part_taken take_first_rows(Input_rows& in, std::vector<char>& buffer, std::string& first_text)
{
    first_text.clear();
    First_text t{first_text, {}, 0, false, 0, 0, 0, false};
    First_lines lines;
    for (std::size_t limit = kFirstPartBytes;; limit = t.text.size() + 1) {
        // The first part's bytes, then a line at a time until a decision.
        render_until(in, t, limit);
        see_lines(lines, t.text.data(), t.text.size());
        const std::size_t cut = first_cut(lines, t.text.size(), t.ended);
        if (cut != 0) {
            const auto covered = static_cast<std::uint64_t>(std::count(
                t.text.begin(), t.text.begin() + static_cast<std::ptrdiff_t>(cut), '\n'));
            first_text.resize(cut);
            split_first_rows(in, t, covered, buffer);
            in.lines = covered;
            put_part_lines(buffer, Row_part_lines{0, covered});
            const bool ended = t.ended && cut == t.text.size();
            return Part_taken{buffer.size(), ended && in.carry.empty() && !in.read_error, false};
        }
        if (t.ended) {
            if (in.read_error) {
                std::rethrow_exception(in.read_error);
            }
            put_part_lines(buffer, Row_part_lines{0, 0});
            return Part_taken{buffer.size(), true, false};
        }
    }
}

}  // namespace

Row_part_lines row_part_lines(const char* part)
{
    Row_part_lines lines;
    std::memcpy(&lines.before, part, sizeof lines.before);
    std::memcpy(&lines.lines, part + sizeof lines.before, sizeof lines.lines);
    return lines;
}

Part_taken take_row_part(Input_rows& in, std::vector<char>& buffer, bool first,
                         std::string& first_text)
{
    if (in.carry.empty() && in.read_error) {
        std::rethrow_exception(in.read_error);
    }
    buffer.resize(kRowPartHead);
    if (first) {
        return take_first_rows(in, buffer, first_text);
    }
    std::uint64_t end = in.lines;
    while (buffer.size() - kRowPartHead < in.block_bytes) {
        const std::size_t at = buffer.size();
        if (!next_row(in, buffer)) {
            break;
        }
        const Cell_row row = row_at(buffer.data() + at);
        end = row.line + row.copies - 1;
    }
    if (buffer.size() == kRowPartHead && in.read_error) {
        std::rethrow_exception(in.read_error);
    }
    put_part_lines(buffer, Row_part_lines{in.lines, end - in.lines});
    in.lines = end;
    return Part_taken{buffer.size(), in.input_ended && in.carry.empty() && !in.read_error, false};
}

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
    First_lines lines;
    for (;;) {
        const std::size_t got = fill_block(in, buffer.data() + held);
        const char* const newline = last_newline(buffer.data() + held, buffer.data() + held + got);
        held += got;
        if (newline != nullptr) {
            cut = static_cast<std::size_t>(newline - buffer.data()) + 1;
        }
        // One byte over the limit may be a CR still waiting for its LF.
        const std::size_t open = held - cut;
        const bool too_long = open > 1 && !line_fits(open - 1);
        std::size_t at = cut;
        if (first) {
            see_lines(lines, buffer.data(), held);
            at = first_cut(lines, held, in.input_ended);
        }
        if (at == 0 && too_long) {
            at = cut;
        }
        if (at != 0) {
            in.carry.assign(buffer.data() + at, held - at);
            return Part_taken{at, false, false};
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
