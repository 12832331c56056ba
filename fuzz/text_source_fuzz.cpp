// Feeds arbitrary bytes to the text source, in a named encoding or in none, in reads of
// every size. What it hands out, the refusal that ends it and the notes must be what reading
// everything at once gives; every byte handed out must be UTF-8, checked here apart from the
// library's own check; and a class already in UTF-8 with LF line ends must come out as it
// went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "input_sniff.h"
#include "text_testing.h"

using namespace fails_bench;

namespace {

// RFC 3629, as plainly as it is written: the code point of each sequence decoded, then
// checked against the range its length may hold.
bool is_utf8(const std::string& text)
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

// Text that the source hands out as it is: UTF-8 with no mark, lines that end in LF or
// CRLF, and nothing that looks like UTF-16 or a workbook.
bool passes_as_is(const std::string& text)
{
    const std::size_t end = text.find_first_of("\r\n");
    const bool cr_lines = end != std::string::npos && text[end] == '\r' &&
                          (end + 1 == text.size() || text[end + 1] != '\n');
    // The other marks are not UTF-8.
    const bool marked = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const bool utf16 = text.size() >= 4 && ((b[0] != 0 && b[1] == 0 && b[2] != 0 && b[3] == 0) ||
                                            (b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] != 0));
    return is_utf8(text) && !cr_lines && !marked && !utf16 &&
           sniff(std::string_view(text).substr(0, kSniffBytes)) == Input_bytes::text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) {
        return 0;
    }
    const char* const encodings[] = {
        "", "", "", "UTF-8", "UTF-16", "UTF-32BE", "WINDOWS-1252", "SHIFT_JIS", "ISO-2022-JP"};
    const std::string encoding = encodings[data[0] % (sizeof encodings / sizeof *encodings)];
    const std::size_t chunk = 1 + data[1] % 16;
    const std::size_t room = 1 + data[2] % 64;
    const std::string bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

    const Text_read whole = read_all(bytes, encoding, std::size_t{1} << 20, std::size_t{1} << 16);
    if (!(read_all(bytes, encoding, chunk, room) == whole) || whole.overran ||
        !is_utf8(whole.text)) {
        std::abort();
    }
    if (encoding.empty() && passes_as_is(bytes) &&
        !(whole == Text_read{bytes, std::string(), {}, false})) {
        std::abort();
    }
    return 0;
}
