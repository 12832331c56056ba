// zip: the parts of a workbook's ZIP package, inflated a block at a time within
// the limits of workbook/limits.h.
#ifndef FAILS_BENCH_SRC_WORKBOOK_ZIP_H
#define FAILS_BENCH_SRC_WORKBOOK_ZIP_H

#include <zip.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "workbook/sheets.h"

namespace fails_bench {

struct Zip_discard {
    void operator()(zip_t* zip) const noexcept { zip_discard(zip); }
};
// Closes a part's file under its archive's lock, as libzip's archive is touched by one
// thread at a time.
struct Zip_fclose {
    std::mutex* lock = nullptr;
    void operator()(zip_file_t* file) const noexcept;
};
struct Inflate_end {
    void operator()(z_stream* stream) const noexcept
    {
        inflateEnd(stream);
        delete stream;
    }
};

// An open package. It reads from bytes when the package is held in memory, so it stays
// where it was opened. A sheet's part may be inflated on a thread of its own while the
// reader's thread opens or closes others: each call into libzip holds lock.
struct Zip_archive {
    std::string bytes;
    std::unique_ptr<zip_t, Zip_discard> zip;
    std::mutex lock;
    Sheet_inflating sheet_inflating = Sheet_inflating::ahead;
};

// The bytes inflated so far from all the parts read for a sheet.
struct Inflate_budget {
    std::uint64_t inflated = 0;
};

// A part's bytes as they come out: libzip hands out its bytes as stored and zlib inflates
// them here, so that the ratio of what came out to what went in is known as the part is
// read. One thread at a time works on it: the reader's, or the one inflating ahead of it.
struct Part_stream {
    std::string name;
    std::mutex* archive_lock = nullptr;
    std::unique_ptr<zip_file_t, Zip_fclose> file;
    std::unique_ptr<z_stream, Inflate_end> inflater;  // none for a part stored as it is
    std::vector<unsigned char> in;                    // stored bytes read, for the inflater
    std::uint64_t size = 0;                           // what it says it inflates to
    std::uint32_t crc = 0;                            // what it says its CRC-32 is
    std::uint64_t read = 0;                           // stored bytes read
    std::uint64_t inflated = 0;                       // bytes come out
    std::uint32_t inflated_crc = 0;
    bool ended = false;
};

// A part inflated on a thread of its own (workbook/inflate_thread.h); deleting it stops and
// joins the thread.
struct Inflate_ahead;
struct Inflate_ahead_stop {
    void operator()(Inflate_ahead* ahead) const noexcept;
};

// A part being read: by its reader from stream, or from the blocks a thread inflates ahead.
// Either way the reader sees the same bytes, in the same blocks, refused at the same
// point.
struct Zip_part {
    std::string name;
    Part_stream stream;  // moved into ahead while a thread inflates it
    std::unique_ptr<Inflate_ahead, Inflate_ahead_stop> ahead;
    std::uint64_t inflated = 0;  // bytes handed out
    bool ended = false;
    std::exception_ptr refused;  // what ended a part read ahead, thrown again if read on
};

// Open the package in the regular file open on fd (a duplicate of it), or in bytes.
// Throw Class_file_error when it is not a ZIP archive that can be read, or holds two parts
// of one name.
void open_zip_file(Zip_archive& archive, int fd);
void open_zip_bytes(Zip_archive& archive, std::string bytes);

bool has_part(Zip_archive& archive, const std::string& name);

// Opens the part name. Throws Class_file_error when it is missing, encrypted, compressed
// in a way other than deflate, or says it inflates beyond the limits.
Zip_part open_part(Zip_archive& archive, const std::string& name, const Inflate_budget& budget);

// Opens a sheet's part, the one part that is large, as open_part does: inflated ahead on a
// thread of its own when archive.sheet_inflating says so and a thread and its blocks can be
// had, else by its reader.
Zip_part open_sheet_part(Zip_archive& archive, const std::string& name,
                         const Inflate_budget& budget);

// Inflates up to room bytes of part into buf; 0 at its end. Throws Class_file_error when
// the part passes a limit of workbook/limits.h, or cannot be inflated, or is not what the
// archive says (its size, its CRC-32).
std::size_t read_part(Zip_part& part, Inflate_budget& budget, char* buf, std::size_t room);

// Reads the rest of part, so that its size and CRC-32 are checked, throwing as read_part
// does: no part is taken as read before its end.
void read_part_to_end(Zip_part& part, Inflate_budget& budget);

// What read_part does, in the two halves that the thread inflating ahead does (the first
// and the third) and that the reader does (the second), in that order:
// inflates up to room bytes of stream into buf, throwing where it cannot be inflated;
std::size_t inflate_stream(Part_stream& stream, char* buf, std::size_t room);
// counts got bytes handed out of part against the budget, throwing past kMaxWorkbookInflated;
void count_inflated(Zip_part& part, Inflate_budget& budget, std::size_t got);
// checks the ratio, and at the end the size and the CRC-32, with got bytes more in buf.
void check_inflated(Part_stream& stream, const char* buf, std::size_t got);

// The part's name as a message quotes it.
std::string part_quoted(const std::string& name);

}  // namespace fails_bench

#endif
