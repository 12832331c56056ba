// limits: what reading a workbook may cost, for each of its readers (the ZIP
// package, the XML parts, an .xlsx package's relationships, styles and shared strings, the
// sheets of each format and their CSV text) to hold to.
#ifndef FAILS_BENCH_SRC_WORKBOOK_LIMITS_H
#define FAILS_BENCH_SRC_WORKBOOK_LIMITS_H

#include <cstddef>
#include <cstdint>

namespace fails_bench {

// What a workbook may cost, so that a small hostile file is refused within bounded time
// and memory. A gradebook of a million students with ten marks each, as LibreOffice
// writes it, passes them all: its sheet inflates to 0.55 GiB (.xlsx) or 1.4 GiB (.ods), 10
// and 20 times its compressed size, and its shared strings to 50 MiB.
// The bytes inflated from all the parts read for one sheet (the sheet, its shared strings,
// styles and the package's indexes).
constexpr std::uint64_t kMaxWorkbookInflated = std::uint64_t{8} << 30;
// How many times its compressed size a part may inflate to, once it has inflated to
// kRatioCheckedAfter, counted on the bytes read so far: the most repetitive sheet we
// measured (an .ods of rows of alternating 0 and 1) inflates 155 times; a deflate stream of
// one byte repeated, 1032 times.
constexpr std::uint64_t kMaxInflateRatio = 300;
constexpr std::uint64_t kRatioCheckedAfter = std::uint64_t{16} << 20;
// The shared strings of an .xlsx, kept in memory: their text and their count. One string,
// as one cell, holds at most kMaxLineBytes (fails_bench/class_limits.h).
constexpr std::size_t kMaxSharedStringBytes = std::size_t{256} << 20;
constexpr std::size_t kMaxSharedStrings = std::size_t{1} << 24;
// The relationships of an .xlsx's workbook part, kept in memory to find the parts of the
// sheet: far more than any workbook has.
constexpr std::size_t kMaxRelations = std::size_t{1} << 16;
// The number formats and the cell formats of an .xlsx's styles, kept in memory to tell the
// cells shown as percentages: far more than any workbook has.
constexpr std::size_t kMaxNumberFormats = std::size_t{1} << 16;
constexpr std::size_t kMaxCellFormats = std::size_t{1} << 20;
// The bytes of XML the parser may hold at once that do not yet make a whole tag: the
// largest tag (a cell's start tag with its formula) is some KiB.
constexpr std::uint64_t kMaxXmlPendingBytes = std::uint64_t{1} << 20;
// The last row and column a sheet may have: LibreOffice's largest sheet; Excel's last
// column, XFD. Content beyond either is refused, and so bounds the empty lines written
// before it.
constexpr std::uint64_t kMaxSheetRows = std::uint64_t{1} << 24;
constexpr std::uint64_t kMaxSheetColumns = 16384;
// The CSV text an .ods may make by repeating a row that holds content.
constexpr std::uint64_t kMaxRepeatedRowBytes = std::uint64_t{256} << 20;
// The text a sheet's cells expand to (each cell's text as it is built, each field written,
// repeated cells and rows, empty lines): kMaxExpansionRatio times the workbook's size, and
// kExpansionAllowance besides, so that repeats and shared strings cost, as inflating does, a
// bounded multiple of the file. A sheet written out as CSV is smaller than its XML.
constexpr std::uint64_t kMaxExpansionRatio = 300;
constexpr std::uint64_t kExpansionAllowance = std::uint64_t{16} << 20;
// A workbook that comes through a pipe is held in memory whole to be read: at most this much.
// A million students with ten marks each make a workbook of some 70 MiB.
constexpr std::uint64_t kMaxPipedWorkbookBytes = std::uint64_t{512} << 20;
// A row's CSV text is at most kMaxLineBytes (fails_bench/class_limits.h), as any CSV line.

}  // namespace fails_bench

#endif
