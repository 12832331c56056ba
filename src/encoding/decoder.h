// decoder: a class's bytes handed out as UTF-8 text with LF line ends, whatever encoding
// and line ends they came in: the encoding told once from the name given, a byte-order
// mark or the first bytes, then the text decoded a read at a time.
#ifndef FAILS_BENCH_SRC_ENCODING_DECODER_H
#define FAILS_BENCH_SRC_ENCODING_DECODER_H

#include <cstddef>
#include <memory>
#include <string>

#include "fails_bench/grading_options.h"

namespace fails_bench {

// What decoding a class keeps from one read to the next; whole only inside the decoder,
// so that nothing else can put it out of step with the bytes it has read.
struct Decoder;
struct Decoder_free {
    void operator()(Decoder* decoder) const noexcept;
};
using Decoder_ptr = std::unique_ptr<Decoder, Decoder_free>;

// A decoder for a class in encoding, as iconv names it, or, when encoding is empty, in the
// encoding that a byte-order mark or the bytes themselves tell; note is told when the
// bytes are taken as Windows-1252.
Decoder_ptr open_decoder(const std::string& encoding, const Note_remark& note);

// As Read_some, of the class that read_some reads: up to room bytes of its text into buf,
// 0 only at the end. Every byte handed out is UTF-8, and every line ends in LF or CRLF.
//
// With an encoding named, the bytes are in it (any that iconv knows; UTF-16 and UTF-32
// take their byte order from a byte-order mark, little-endian without one). Without one a
// byte-order mark tells UTF-8, UTF-16 or UTF-32, and is dropped; with none the text is
// UTF-8, or Windows-1252 from a first byte that is not UTF-8 where none of the text before
// is a UTF-8 character of more than one byte.
//
// Throws std::invalid_argument for an encoding iconv does not know, and Class_file_error
// for a ZIP or OLE2 file, text that looks like UTF-16 without a byte-order mark, and bytes
// that break the encoding, at the line where they stand (the text before it is handed out
// first).
std::size_t read_text(Decoder& decoder, const Read_some& read_some, char* buf, std::size_t room);

// Whether open_decoder takes name: empty, or an encoding iconv knows.
bool encoding_known(const std::string& name);

}  // namespace fails_bench

#endif
