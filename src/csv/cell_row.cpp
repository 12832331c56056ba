/*
 * Packs a row as a 36-byte head followed by its packed cells, reads it back in place, and writes
 * it as CSV text. The head's offsets in put_cell_row and take_cell_row must match. A row taken
 * back points into the buffer, which must outlive it and not reallocate meanwhile.
 */
#include "csv/cell_row.h"

namespace fails_bench {

namespace {

// A row's line, copies and fields, then its cells' count, their text's bytes and their
// packed bytes.
constexpr std::size_t kRowHead = 3 * sizeof(std::uint64_t) + 3 * sizeof(std::uint32_t);

void append_field(std::string& out, std::string_view text)
{
    if (!csv_field(text).quoted) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

}  // namespace

std::size_t cell_row_bytes(std::string_view cells)
{
    return kRowHead + cells.size();
}

void put_cell_row(std::vector<char>& out, const Cell_row& row, std::string_view cells)
{
    const auto size = static_cast<std::uint32_t>(cells.size());
    char head[kRowHead];
    std::memcpy(head, &row.line, sizeof row.line);
    std::memcpy(head + 8, &row.copies, sizeof row.copies);
    std::memcpy(head + 16, &row.fields, sizeof row.fields);
    std::memcpy(head + 24, &row.cells, sizeof row.cells);
    std::memcpy(head + 28, &row.text, sizeof row.text);
    // The cells' packed size, not held in Cell_row, lets take_cell_row step to the next row
    // without walking the cells.
    std::memcpy(head + 32, &size, sizeof size);
    // Inserted, not resized and then written: nothing is zeroed first.
    out.insert(out.end(), head, head + kRowHead);
    out.insert(out.end(), cells.begin(), cells.end());
}

Cell_row take_cell_row(const char*& p)
{
    Cell_row row;
    std::uint32_t size = 0;
    std::memcpy(&row.line, p, sizeof row.line);
    std::memcpy(&row.copies, p + 8, sizeof row.copies);
    std::memcpy(&row.fields, p + 16, sizeof row.fields);
    std::memcpy(&row.cells, p + 24, sizeof row.cells);
    std::memcpy(&row.text, p + 28, sizeof row.text);
    std::memcpy(&size, p + 32, sizeof size);
    row.first = p + kRowHead;
    p = row.first + size;
    return row;
}

void append_csv_row(std::string& out, const Cell_row& row)
{
    std::uint64_t fields = 0;
    const char* p = row.first;
    for (std::uint32_t k = 0; k != row.cells; ++k) {
        const Sheet_cell cell = take_cell(p);
        // fields is the column after the last one written. Cells in columns 1 and 4 get 1 comma,
        // then 4 - 2 + 1 = 3: ',a,,,b'.
        out.append(static_cast<std::size_t>(cell.column - fields + (fields != 0 ? 1 : 0)), ',');
        append_field(out, cell.text);
        fields = std::uint64_t{cell.column} + 1;
    }
    // Pads to the row's width, which must not be below fields: the unsigned difference would wrap.
    out.append(static_cast<std::size_t>(row.fields - fields), ',');
    out += '\n';
}

}  // namespace fails_bench
