// Feeds arbitrary bytes to the grading as text, in a named encoding or in none: in reads of
// every size, cut into blocks of every size and graded on one to three threads. The report,
// the refusal with every line and message, the notes and the students left ungraded must be
// what reading everything at once on one thread gives; every report line and note must be
// UTF-8, checked here apart from the library's own check; and a class in plain UTF-8 must
// grade the same once this target writes it as UTF-16 with a byte-order mark, notes and all:
// an encoding that a mark tells is taken without a remark.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fails_bench/grading_options.h"
#include "report_testing.h"
#include "utf8_testing.h"

using namespace fails_bench;

namespace {

bool all_utf8(const std::vector<Told>& told)
{
    for (const Told& t : told) {
        if (!is_utf8(t.what)) {
            return false;
        }
    }
    return true;
}

// UTF-8 that the grading takes as UTF-8 by its bytes alone and that reads as the same text in
// UTF-16: no byte-order mark, no NUL (the bytes of text that looks like UTF-16 without one),
// no CR (line ends as they are), and nothing that starts as a workbook.
bool plain_utf8(const std::string& text)
{
    return is_utf8(text) && text.compare(0, 3, "\xEF\xBB\xBF") != 0 &&
           text.find_first_of(std::string("\r\0", 2)) == std::string::npos &&
           !starts_as_workbook(text);
}

void put_unit(std::string& out, std::uint32_t unit)
{
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

// Valid UTF-8 written as UTF-16LE after its byte-order mark.
std::string utf16le_with_mark(const std::string& utf8)
{
    std::string out("\xFF\xFE", 2);
    for (std::size_t i = 0; i != utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        const std::size_t size = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        std::uint32_t c = size == 1   ? b0
                          : size == 2 ? b0 & 0x1Fu
                          : size == 3 ? b0 & 0x0Fu
                                      : b0 & 0x07u;
        for (std::size_t k = 1; k != size; ++k) {
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        }
        if (c < 0x10000) {
            put_unit(out, c);
        } else {
            put_unit(out, 0xD800 + ((c - 0x10000) >> 10));
            put_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        i += size;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) {
        return 0;
    }
    const char* const encodings[] = {
        "", "", "", "UTF-8", "UTF-16", "UTF-32BE", "WINDOWS-1252", "SHIFT_JIS", "ISO-2022-JP"};
    const std::size_t chunk = 1 + data[1] % 16;
    const std::string bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

    Grading_options options;
    options.encoding = encodings[data[0] % (sizeof encodings / sizeof *encodings)];
    const Missing_marks missing[] = {Missing_marks::error, Missing_marks::zero,
                                     Missing_marks::skip};
    options.missing = missing[data[1] / 16 % 3];
    options.incomplete = Incomplete::report;
    options.block_bytes = std::size_t{1} << 20;
    options.threads = 1;
    const Grading_outcome whole = input_outcome(bytes, options.block_bytes, options);

    options.block_bytes = 1 + data[2] % 64;
    options.threads = 1 + data[2] / 64 % 3;
    if (!(input_outcome(bytes, chunk, options) == whole)) {
        std::abort();
    }
    if (!is_utf8(whole.report) || !all_utf8(whole.notes)) {
        std::abort();
    }
    if (options.encoding.empty() && plain_utf8(bytes) &&
        !(input_outcome(utf16le_with_mark(bytes), chunk, options) == whole)) {
        std::abort();
    }
    return 0;
}
