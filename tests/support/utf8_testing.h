// Helpers shared by the fuzz targets that read text through the grading: UTF-8 told apart
// from the library's own check of it.
#ifndef FAILS_BENCH_TESTS_SUPPORT_UTF8_TESTING_H
#define FAILS_BENCH_TESTS_SUPPORT_UTF8_TESTING_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fails_bench {

// RFC 3629, as plainly as it is written: the code point of each sequence decoded, then
// checked against the range its length may hold.
inline bool is_utf8(std::string_view text)
{
    for (std::size_t i = 0; i != text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t size = 0;
        std::uint32_t c = 0;
        if (b0 < 0x80) {
            size = 1;
            c = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            size = 2;
            c = b0 & 0x1Fu;
        } else if ((b0 & 0xF0) == 0xE0) {
            size = 3;
            c = b0 & 0x0Fu;
        } else if ((b0 & 0xF8) == 0xF0) {
            size = 4;
            c = b0 & 0x07u;
        } else {
            return false;
        }
        if (text.size() - i < size) {
            return false;
        }
        for (std::size_t k = 1; k != size; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) {
                return false;
            }
            c = c << 6 | (b & 0x3Fu);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[size] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        i += size;
    }
    return true;
}

// True when text starts as a workbook does, which is never read as text: a ZIP's local file
// header (.xlsx, .ods) or an OLE2 compound file's mark (.xls).
inline bool starts_as_workbook(std::string_view text)
{
    constexpr std::string_view zip("PK\x03\x04", 4);
    constexpr std::string_view ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    return text.substr(0, zip.size()) == zip || text.substr(0, ole2.size()) == ole2;
}

}  // namespace fails_bench

#endif
