// utf8: where bytes stop being UTF-8, found fast over text that is mostly ASCII.
#ifndef FAILS_BENCH_SRC_TEXT_UTF8_H
#define FAILS_BENCH_SRC_TEXT_UTF8_H

#include <cstddef>

namespace fails_bench {

// The first byte of [first, last) that is not ASCII, or last.
const char* skip_ascii(const char* first, const char* last);

// What the bytes that start a range are as UTF-8.
enum class Utf8_kind : unsigned char {
    whole,      // a whole character
    cut_short,  // the start of a character that the range ends within
    invalid,    // not UTF-8: the first byte is no character's start, or what follows it breaks it
};

struct Utf8_sequence {
    Utf8_kind kind;
    std::size_t size;  // of the whole character; 0 unless whole
};

// The UTF-8 character that starts [first, last), which is not empty (RFC 3629: no
// overlong forms, no surrogates, nothing past U+10FFFF).
Utf8_sequence utf8_sequence(const char* first, const char* last);

}  // namespace fails_bench

#endif
