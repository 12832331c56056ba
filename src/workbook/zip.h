// zip: the parts of a workbook's ZIP package, inflated a block at a time within
// the limits of workbook/limits.h.
#ifndef FAILS_BENCH_SRC_WORKBOOK_ZIP_H
#define FAILS_BENCH_SRC_WORKBOOK_ZIP_H

#include <zip.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fails_bench {

struct Zip_discard {
    void operator()(zip_t* zip) const noexcept { zip_discard(zip); }
};
struct Zip_fclose {
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};
struct Inflate_end {
    void operator()(z_stream* stream) const noexcept
    {
        inflateEnd(stream);
        delete stream;
    }
};

// An open package. It reads from bytes when the package is held in memory, so it stays
// where it was opened.
struct Zip_archive {
    std::string bytes;
    std::unique_ptr<zip_t, Zip_discard> zip;
};

// The bytes inflated so far from all the parts read for a sheet.
struct Inflate_budget {
    std::uint64_t inflated = 0;
};

// A part being read. libzip hands out its bytes as stored and zlib inflates them here, so
// that the ratio of what came out to what went in is known as the part is read.
struct Zip_part {
    std::string name;
    std::unique_ptr<zip_file_t, Zip_fclose> file;
    std::unique_ptr<z_stream, Inflate_end> inflater;  // none for a part stored as it is
    std::vector<unsigned char> in;                    // stored bytes read, for the inflater
    std::uint64_t size = 0;                           // what it says it inflates to
    std::uint32_t crc = 0;                            // what it says its CRC-32 is
    std::uint64_t read = 0;                           // stored bytes read
    std::uint64_t inflated = 0;                       // bytes handed out
    std::uint32_t inflated_crc = 0;
    bool ended = false;
};

// Open the package in the regular file open on fd (a duplicate of it), or in bytes.
// Throw Class_file_error when it is not a ZIP archive that can be read, or holds two parts
// of one name.
void open_zip_file(Zip_archive& archive, int fd);
void open_zip_bytes(Zip_archive& archive, std::string bytes);

bool has_part(const Zip_archive& archive, const std::string& name);

// Opens the part name. Throws Class_file_error when it is missing, encrypted, compressed
// in a way other than deflate, or says it inflates beyond the limits.
Zip_part open_part(Zip_archive& archive, const std::string& name, const Inflate_budget& budget);

// Inflates up to room bytes of part into buf; 0 at its end. Throws Class_file_error when
// the part passes a limit of workbook/limits.h, or cannot be inflated, or is not what the
// archive says (its size, its CRC-32).
std::size_t read_part(Zip_part& part, Inflate_budget& budget, char* buf, std::size_t room);

// Reads the rest of part, so that its size and CRC-32 are checked, throwing as read_part
// does: no part is taken as read before its end.
void read_part_to_end(Zip_part& part, Inflate_budget& budget);

// The part's name as a message quotes it.
std::string part_quoted(const std::string& name);

}  // namespace fails_bench

#endif
