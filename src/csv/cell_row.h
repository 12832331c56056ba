// cell_row: a sheet's row as the grading takes it, cells and not CSV text: its line, how many
// lines it stands on, its width, and each cell's column and text, packed end to end in a
// buffer that the reader fills and a grading thread reads.
//
//   std::vector<char> part;
//   put_cell_row(part, row, cells);               // the reader, a row at a time
//   for (const char* p = part.data(); p != part.data() + part.size();) {
//       const Cell_row row = take_cell_row(p);    // a grading thread
//       const char* c = row.first;
//       for (std::uint32_t k = 0; k != row.cells; ++k) {
//           const Sheet_cell cell = take_cell(c);
//       }
//   }
#ifndef FAILS_BENCH_SRC_CSV_CELL_ROW_H
#define FAILS_BENCH_SRC_CSV_CELL_ROW_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace fails_bench {

// A cell with content: its column, from 0, and its text as the cell shows it (workbook.h).
struct Sheet_cell {
    std::uint32_t column = 0;
    std::string_view text;
};

// A row with content.
struct Cell_row {
    std::uint64_t line = 0;       // the sheet's row, from 1
    std::uint64_t copies = 1;     // the rows it stands for, on lines from line on
    std::uint64_t fields = 0;     // its cells and the empty ones up to the widest row so far
    std::uint32_t cells = 0;      // cells with content, in the order of their columns
    std::uint32_t text = 0;       // the bytes of their text
    const char* first = nullptr;  // the first of them, packed
};

// Packs a cell's column and text after the cells in cells, which hold used bytes: the
// vector grows by doubling and is never cleared, so that a row's cells cost no allocation.
inline void put_cell(std::vector<char>& cells, std::size_t& used, std::uint32_t column,
                     std::string_view text)
{
    const auto size = static_cast<std::uint32_t>(text.size());
    const std::size_t need = used + 2 * sizeof(std::uint32_t) + text.size();
    if (cells.size() < need) {
        cells.resize(need < 2 * cells.size() ? 2 * cells.size() : need);
    }
    char* p = cells.data() + used;
    std::memcpy(p, &column, sizeof column);
    std::memcpy(p + sizeof column, &size, sizeof size);
    std::memcpy(p + 2 * sizeof size, text.data(), text.size());
    used = need;
}

// The cell at p, which is left at the next.
inline Sheet_cell take_cell(const char*& p)
{
    Sheet_cell cell;
    std::uint32_t size = 0;
    std::memcpy(&cell.column, p, sizeof cell.column);
    std::memcpy(&size, p + sizeof cell.column, sizeof size);
    cell.text = std::string_view(p + 2 * sizeof size, size);
    p += 2 * sizeof size + size;
    return cell;
}

// Appends a row, its cells packed by put_cell, to out.
void put_cell_row(std::vector<char>& out, const Cell_row& row, std::string_view cells);

// The row at p, which is left at the next.
Cell_row take_cell_row(const char*& p);

// The bytes a row of these cells takes, packed.
std::size_t cell_row_bytes(std::string_view cells);

// Appends the CSV text of one of the row's lines, ending in LF, to out: ',' between fields; a
// field quoted when it holds ',', '"', CR or LF, or begins or ends with a space or a tab, its
// quotes doubled; empty fields up to the row's width.
void append_csv_row(std::string& out, const Cell_row& row);

// A field as CSV text writes it: whether it is quoted, its size as written, quotes
// included, and whether it holds a CR or LF. Every cell of a sheet is measured so, for the
// limit on a row's text: one look at each byte.
struct Csv_field {
    bool quoted = false;
    bool line_breaks = false;
    std::size_t size = 0;
};

struct Csv_field_bytes {
    enum : unsigned char { quoting = 1, line_break = 2 };
    unsigned char of[256] = {};
    constexpr Csv_field_bytes()
    {
        of[static_cast<unsigned char>(',')] = quoting;
        of[static_cast<unsigned char>('"')] = quoting;
        of[static_cast<unsigned char>('\r')] = quoting | line_break;
        of[static_cast<unsigned char>('\n')] = quoting | line_break;
    }
};

inline Csv_field csv_field(std::string_view text)
{
    static constexpr Csv_field_bytes kBytes{};
    unsigned char seen = 0;
    for (const char c : text) {
        seen |= kBytes.of[static_cast<unsigned char>(c)];
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    Csv_field field;
    field.quoted = seen != 0 || (!text.empty() && (blank(text.front()) || blank(text.back())));
    field.line_breaks = (seen & Csv_field_bytes::line_break) != 0;
    field.size = text.size() + (field.quoted ? 2 : 0);
    if (seen != 0) {
        for (const char c : text) {
            field.size += c == '"' ? 1 : 0;
        }
    }
    return field;
}

}  // namespace fails_bench

#endif
