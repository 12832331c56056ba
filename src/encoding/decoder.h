// decoder: a class's bytes handed out as UTF-8 text with LF line ends, whatever encoding
// and line ends they came in.
#ifndef FAILS_BENCH_SRC_ENCODING_DECODER_H
#define FAILS_BENCH_SRC_ENCODING_DECODER_H

#include <cstddef>

#include "encoding/decoder_state.h"
#include "fails_bench/grading_options.h"

namespace fails_bench {

// As Read_some, of the class that read_some reads: up to room bytes of its text into buf,
// 0 only at the end. Every byte handed out is UTF-8, and every line ends in LF or CRLF.
//
// With source.encoding set, the bytes are in that encoding (any that iconv knows; UTF-16
// and UTF-32 take their byte order from a byte-order mark, little-endian without one).
// Without it a byte-order mark tells UTF-8, UTF-16 or UTF-32, and is dropped; with none the
// text is UTF-8, or Windows-1252 from a first byte that is not UTF-8 where none of the text
// before is a UTF-8 character of more than one byte, which source.note is told.
//
// Throws std::invalid_argument for an encoding iconv does not know, and Class_file_error
// for a ZIP or OLE2 file, text that looks like UTF-16 without a byte-order mark, and bytes
// that break the encoding, at the line where they stand (the text before it is handed out
// first).
std::size_t read_text(Text_source& source, const Read_some& read_some, char* buf, std::size_t room);

}  // namespace fails_bench

#endif
