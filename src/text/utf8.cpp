#include "text/utf8.h"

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

namespace {

// What a character's first byte says: its size, 0 when no character starts with it, and the
// bounds of its second byte, which rule out overlong forms, surrogates and code points past
// U+10FFFF.
struct Lead_byte {
    std::size_t size;
    unsigned low;
    unsigned high;
};

Lead_byte lead_byte(unsigned char b0)
{
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        return {3, b0 == 0xE0 ? 0xA0U : 0x80U, b0 == 0xED ? 0x9FU : 0xBFU};
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        return {4, b0 == 0xF0 ? 0x90U : 0x80U, b0 == 0xF4 ? 0x8FU : 0xBFU};
    }
    return {0, 0, 0};
}

}  // namespace

Utf8_sequence utf8_sequence(const char* first, const char* last)
{
    const auto byte = [first](std::size_t i) { return static_cast<unsigned char>(first[i]); };
    if (byte(0) < 0x80) {
        return {Utf8_kind::whole, 1};
    }
    const Lead_byte lead = lead_byte(byte(0));
    if (lead.size == 0) {
        return {Utf8_kind::invalid, 0};
    }
    const auto at_hand = static_cast<std::size_t>(last - first);
    for (std::size_t i = 1; i != lead.size; ++i) {
        if (i == at_hand) {
            return {Utf8_kind::cut_short, 0};
        }
        const unsigned low = i == 1 ? lead.low : 0x80U;
        const unsigned high = i == 1 ? lead.high : 0xBFU;
        if (byte(i) < low || byte(i) > high) {
            return {Utf8_kind::invalid, 0};
        }
    }
    return {Utf8_kind::whole, lead.size};
}

}  // namespace fails_bench
