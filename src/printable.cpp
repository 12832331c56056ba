#include "printable.h"

namespace fails_bench {

namespace {

// U+202A to U+202E and U+2066 to U+2069 in UTF-8: the bidirectional embeddings, overrides
// and isolates, which reorder the text around them on a terminal.
bool is_bidi_control(unsigned char b0, unsigned char b1, unsigned char b2)
{
    return b0 == 0xE2 &&
           ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9));
}

// The length of the valid UTF-8 sequence of a printable character that starts text,
// or 0 when its first byte must be escaped.
std::size_t printable_sequence(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) {
        return b0 >= 0x20 && b0 != 0x7F && b0 != '\\' ? 1 : 0;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;   // the bounds of the second byte, which rule out
    unsigned char high = 0xBF;  // overlong forms, surrogates and code points past U+10FFFF
    if (b0 == 0xC2) {
        length = 2;
        low = 0xA0;  // U+0080 to U+009F are control characters
    } else if (b0 >= 0xC3 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 == 0xE0) {
        length = 3;
        low = 0xA0;
    } else if (b0 == 0xED) {
        length = 3;
        high = 0x9F;
    } else if (b0 >= 0xE1 && b0 <= 0xEF) {
        length = 3;
    } else if (b0 == 0xF0) {
        length = 4;
        low = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3) {
        length = 4;
    } else if (b0 == 0xF4) {
        length = 4;
        high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    if (length == 3 && is_bidi_control(b0, byte(1), byte(2))) {
        return 0;
    }
    return length;
}

}  // namespace

std::string printable(std::string_view text, std::size_t max_bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    std::size_t i = 0;
    while (i != text.size()) {
        const std::size_t length = printable_sequence(text.substr(i));
        const std::size_t taken = length == 0 ? 1 : length;
        if (i + taken > max_bytes) {
            shown += "...";
            break;
        }
        if (length != 0) {
            shown.append(text, i, length);
        } else if (text[i] == '\\') {
            shown += "\\\\";
        } else {
            const auto b = static_cast<unsigned char>(text[i]);
            shown += "\\x";
            shown += hex[b >> 4];
            shown += hex[b & 0xF];
        }
        i += taken;
    }
    return shown;
}

bool holds_control(std::string_view text)
{
    for (std::size_t i = 0; i != text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) {
            return true;
        }
        if (b < 0x80) {
            continue;
        }
        const auto next = [&](std::size_t k) -> unsigned char {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        };
        if ((b == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) ||
            is_bidi_control(b, next(1), next(2))) {
            return true;
        }
    }
    return false;
}

}  // namespace fails_bench
