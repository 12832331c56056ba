#include "utf8_check.h"

#include <cstdint>
#include <cstring>

namespace fails_bench {

const char* skip_ascii(const char* first, const char* last)
{
    // Eight bytes a test while their high bits are all clear, as they are throughout most
    // classes: as fast as memory brings them in. The memcpy is one unaligned load.
    constexpr std::uint64_t high_bits = 0x8080808080808080U;
    while (last - first >= 8) {
        std::uint64_t w;
        std::memcpy(&w, first, sizeof w);
        if ((w & high_bits) != 0) {
            break;
        }
        first += 8;
    }
    while (first != last && static_cast<unsigned char>(*first) < 0x80) {
        ++first;
    }
    return first;
}

Utf8_sequence utf8_sequence(const char* first, const char* last)
{
    const auto byte = [first](std::size_t i) { return static_cast<unsigned char>(first[i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) {
        return {Utf8_kind::whole, 1};
    }
    std::size_t size = 0;
    unsigned char low = 0x80;   // the bounds of the second byte, which rule out overlong
    unsigned char high = 0xBF;  // forms, surrogates and code points past U+10FFFF
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        size = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        size = 3;
        low = b0 == 0xE0 ? 0xA0 : 0x80;
        high = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        size = 4;
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {Utf8_kind::invalid, 0};
    }
    const auto at_hand = static_cast<std::size_t>(last - first);
    for (std::size_t i = 1; i != size; ++i) {
        if (i == at_hand) {
            return {Utf8_kind::cut_short, 0};
        }
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (byte(i) < lo || byte(i) > hi) {
            return {Utf8_kind::invalid, 0};
        }
    }
    return {Utf8_kind::whole, size};
}

}  // namespace fails_bench
