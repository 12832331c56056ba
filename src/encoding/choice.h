// choice: how a class's bytes are to be decoded, told before any are handed out
// from --encoding, a byte-order mark, or the first bytes themselves.
#ifndef FAILS_BENCH_SRC_ENCODING_CHOICE_H
#define FAILS_BENCH_SRC_ENCODING_CHOICE_H

#include <string>

#include "encoding/decoder_state.h"
#include "fails_bench/grading_options.h"

namespace fails_bench {

// Reads the first bytes, and tells from them and from source.encoding how the rest is
// read: sets source's decoding, what said it, how messages show it, its code unit and
// converter, and keeps the bytes after any byte-order mark for decoding (in source.in for
// a converted encoding, in source.carry for UTF-8).
//
// Throws std::invalid_argument for an encoding iconv does not know, and Class_file_error
// for a ZIP or OLE2 file or text that looks like UTF-16 without a byte-order mark, kept as
// source.refusal.
void choose_encoding(Text_source& source, const Read_some& read_some);

// Whether choose_encoding takes name as source.encoding: empty, or an encoding iconv knows.
bool encoding_known(const std::string& name);

// How the message of a refusal says where the encoding came from: --encoding or a
// byte-order mark.
std::string encoding_said_by(const Text_source& source);

}  // namespace fails_bench

#endif
