/*
 * Wraps iconv handles in an owning pointer and turns iconv's in-out pointers and errno into counts
 * and a stop reason. A converter keeps its shift state between calls, so a text's blocks go
 * through one handle in order, with the finishing call last.
 */
#include "encoding/iconv_text.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

namespace fails_bench {

void Iconv_close::operator()(iconv_t converter) const noexcept
{
    iconv_close(converter);
}

Iconv_handle open_to_utf8(const char* name)
{
    const iconv_t converter = iconv_open("UTF-8", name);
    // iconv_open's failure is (iconv_t)-1.
    if (reinterpret_cast<std::intptr_t>(converter) == -1) {
        if (errno == ENOMEM) {
            throw std::bad_alloc();
        }
        // Null, not iconv's -1, marks failure: the deleter skips null but would pass -1 to
        // iconv_close.
        return nullptr;
    }
    return Iconv_handle(converter);
}

Iconv_handle converter_to_utf8(const char* encoding)
{
    Iconv_handle converter = open_to_utf8(encoding);
    if (!converter) {
        throw std::runtime_error(std::string("iconv cannot convert ") + encoding +
                                 " to UTF-8 on this system");
    }
    return converter;
}

Iconv_result to_utf8(iconv_t converter, const char* in, std::size_t size, char* out,
                     std::size_t room)
{
    // iconv takes its input as char** though it never writes there.
    char* in_at = const_cast<char*>(in);
    std::size_t in_left = size;
    char* out_at = out;
    std::size_t out_left = room;
    Iconv_stop stop = Iconv_stop::input_used;
    if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
        // errno is read before anything else can change it; any value but these two counts as
        // invalid.
        stop = errno == E2BIG    ? Iconv_stop::output_full
               : errno == EINVAL ? Iconv_stop::cut_short
                                 : Iconv_stop::invalid;
    }
    // Holds after a stop too, as iconv moves past what it converted: 5 bytes ending in 2 of a cut
    // character give read 3.
    return {size - in_left, room - out_left, stop};
}

std::size_t finish_utf8(iconv_t converter, char* out, std::size_t room)
{
    char* out_at = out;
    std::size_t out_left = room;
    // Null input, not a size of zero, asks iconv for the reset.
    iconv(converter, nullptr, nullptr, &out_at, &out_left);
    return room - out_left;
}

}  // namespace fails_bench
