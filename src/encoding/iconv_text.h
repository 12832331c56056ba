// iconv_text: text in an encoding that glibc's iconv knows converted to UTF-8, one block
// at a time.
#ifndef FAILS_BENCH_SRC_ENCODING_ICONV_TEXT_H
#define FAILS_BENCH_SRC_ENCODING_ICONV_TEXT_H

#include <iconv.h>

#include <cstddef>
#include <memory>

namespace fails_bench {

struct Iconv_close {
    using pointer = iconv_t;
    void operator()(iconv_t converter) const noexcept;
};

using Iconv_handle = std::unique_ptr<void, Iconv_close>;

// A converter from the encoding iconv calls name to UTF-8; null when iconv knows no such
// encoding. Throws std::bad_alloc when there is no memory for one.
Iconv_handle open_to_utf8(const char* name);

// A converter from an encoding that this program names itself (UTF-16LE, WINDOWS-1252, ...)
// to UTF-8. Throws std::runtime_error when this system's iconv has none.
Iconv_handle converter_to_utf8(const char* encoding);

// Why a conversion stopped.
enum class Iconv_stop : unsigned char {
    input_used,   // every byte given was converted
    output_full,  // there was no room for the next character
    cut_short,    // the bytes left are the start of a character that the input ends within
    invalid,      // the bytes left start with a sequence that is no character in the encoding
};

struct Iconv_result {
    std::size_t read;     // bytes of the input converted
    std::size_t written;  // bytes of UTF-8 written
    Iconv_stop stop;
};

// Converts as much of [in, in + size) into [out, out + room) as whole characters allow.
Iconv_result to_utf8(iconv_t converter, const char* in, std::size_t size, char* out,
                     std::size_t room);

// At the end of the input: writes what takes a stateful encoding back to its initial state,
// and returns how many bytes; none for most encodings.
std::size_t finish_utf8(iconv_t converter, char* out, std::size_t room);

}  // namespace fails_bench

#endif
