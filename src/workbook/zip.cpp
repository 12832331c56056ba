/*
 * Opens a ZIP archive with libzip, from a file descriptor or from bytes in memory, and reads
 * single parts of it, inflating with zlib. libzip is asked only for a part's bytes as they are
 * stored, so the limits on inflating, the size and the CRC-32 are checked here. open_part judges
 * what the archive says of a part before a byte is read; read_part then passes each block it
 * inflates itself through inflate_stream, count_inflated and check_inflated, in that order. Parts
 * of one archive share its libzip handle, so work on them holds the archive's lock, while each
 * part has its own inflater and counts.
 */
#include "workbook/zip.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fails_bench/class_file_error.h"
#include "text/line_frame.h"
#include "workbook/inflate_thread.h"
#include "workbook/limits.h"

namespace fails_bench {

namespace {

[[noreturn]] void refuse(const std::string& what)
{
    throw Class_file_error(0, "", what);
}

// Code, errno and message are copied out before zip_error_fini, which may free the text that
// zip_error_strerror points to. Lack of memory and system errors keep their own exceptions, so
// that they are not told as a damaged workbook.
[[noreturn]] void refuse_open(zip_error_t& error)
{
    const int code = zip_error_code_zip(&error);
    const int system = zip_error_code_system(&error);
    const std::string what = zip_error_strerror(&error);
    zip_error_fini(&error);
    if (code == ZIP_ER_MEMORY) {
        throw std::bad_alloc();
    }
    if ((code == ZIP_ER_READ || code == ZIP_ER_SEEK || code == ZIP_ER_OPEN) && system != 0) {
        throw std::system_error(system, std::generic_category());
    }
    refuse("the workbook is not a ZIP archive that can be read (" + what +
           "): it may be damaged or cut short");
}

// Two parts of one name: the package formats refuse them, and readers differ on which
// of the two they read.
void refuse_duplicate_names(zip_t* zip)
{
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    std::vector<std::string_view> names;
    // libzip's count is signed and is -1 for no archive; cast unclamped, that would ask for an
    // enormous reserve.
    names.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        // Raw names are compared byte for byte as stored, with no conversion of encoding. The
        // views point into libzip's memory, good while the archive is open and unchanged.
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name != nullptr) {
            names.emplace_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    const auto twice = std::adjacent_find(names.begin(), names.end());
    if (twice != names.end()) {
        refuse("the workbook holds two parts named " + part_quoted(std::string(*twice)) +
               ", which a package may not: refused, since readers differ on which they read");
    }
}

void open_source(Zip_archive& archive, zip_source_t* source, zip_error_t& error)
{
    // On success the archive takes over the source; on failure it is still the caller's, so it is
    // freed before refuse_open throws.
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (zip == nullptr) {
        zip_source_free(source);
        refuse_open(error);
    }
    zip_error_fini(&error);
    // Owned by archive before the names are checked, so that a refusal there does not leak the
    // handle.
    archive.zip.reset(zip);
    refuse_duplicate_names(zip);
}

[[noreturn]] void refuse_bomb(const std::string& name)
{
    refuse("the part " + part_quoted(name) + " inflates to more than " +
           std::to_string(kMaxInflateRatio) +
           " times its compressed size: refused as a ZIP bomb, which no spreadsheet makes");
}

[[noreturn]] void refuse_total()
{
    // The shift turns bytes into whole GiB: 4294967296 >> 30 is 4.
    refuse("the workbook inflates to more than " + std::to_string(kMaxWorkbookInflated >> 30) +
           " GiB for one sheet: refused");
}

// Dividing rather than multiplying cannot overflow. The quotient is rounded down, so 1999 bytes
// out of 10 count as 199 times, and a compressed size of 0 is taken as 1.
bool past_ratio(std::uint64_t inflated, std::uint64_t compressed)
{
    return inflated > kRatioCheckedAfter &&
           inflated / std::max<std::uint64_t>(compressed, 1) >= kMaxInflateRatio;
}

}  // namespace

void Zip_fclose::operator()(zip_file_t* file) const noexcept
{
    if (lock == nullptr) {
        zip_fclose(file);
        return;
    }
    const std::lock_guard<std::mutex> hold(*lock);
    zip_fclose(file);
}

std::string part_quoted(const std::string& name)
{
    return quoted(name);
}

void open_zip_file(Zip_archive& archive, int fd)
{
    // The FILE gets a descriptor of its own, so closing it leaves the caller's fd open. Both still
    // share one file offset.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    std::FILE* file = ::fdopen(copy, "rb");
    if (file == nullptr) {
        // Saved first, since close may overwrite errno.
        const int e = errno;
        ::close(copy);
        throw std::system_error(e, std::generic_category());
    }
    zip_error_t error;
    zip_error_init(&error);
    // The source owns the file from here, and closes it when it is freed.
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    if (source == nullptr) {
        // No source took the file over, so it is closed here, and the copied descriptor with it.
        std::fclose(file);
        refuse_open(error);
    }
    open_source(archive, source, error);
}

void open_zip_bytes(Zip_archive& archive, std::string bytes)
{
    // Moved in before the source is made: the source reads this buffer in place (the 0 says not to
    // free it), so archive.bytes must stay unchanged for as long as archive.zip is open.
    archive.bytes = std::move(bytes);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(archive.bytes.data(), archive.bytes.size(), 0, &error);
    if (source == nullptr) {
        refuse_open(error);
    }
    open_source(archive, source, error);
}

bool has_part(Zip_archive& archive, const std::string& name)
{
    // Even a lookup needs the lock, as a failed one records its error in the shared handle.
    const std::lock_guard<std::mutex> hold(archive.lock);
    return zip_name_locate(archive.zip.get(), name.c_str(), 0) >= 0;
}

namespace {

// The part's file, opened once the part is known to be one that may be read.
zip_file_t* open_part_file(Zip_archive& archive, const std::string& name,
                           const Inflate_budget& budget, zip_stat_t& stat)
{
    // Held to the end of the function, so that zip_strerror tells of this call's error and not of
    // another thread's.
    const std::lock_guard<std::mutex> hold(archive.lock);
    zip_t* zip = archive.zip.get();
    const zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
    if (index < 0) {
        refuse("the workbook has no part " + part_quoted(name));
    }
    zip_stat_init(&stat);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
        refuse("the part " + part_quoted(name) + " cannot be read: " + zip_strerror(zip));
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
        refuse("the part " + part_quoted(name) +
               " is encrypted: save the workbook without a password");
    }
    // libzip marks in valid which fields it filled in; the others must not be relied on.
    constexpr zip_uint64_t kNeeded =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    if ((stat.valid & kNeeded) != kNeeded) {
        refuse("the archive does not say how the part " + part_quoted(name) + " is stored");
    }
    if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) {
        refuse("the part " + part_quoted(name) + " is compressed by method " +
               std::to_string(stat.comp_method) +
               ", which spreadsheets do not use and this program does not read: save the "
               "workbook again from a spreadsheet");
    }
    // What the part says it inflates to is refused at once when it is too much; what it
    // really inflates to is counted as it is read.
    if (stat.size > kMaxWorkbookInflated - std::min(budget.inflated, kMaxWorkbookInflated)) {
        refuse_total();
    }
    if (stat.comp_method == ZIP_CM_DEFLATE && past_ratio(stat.size, stat.comp_size)) {
        refuse_bomb(name);
    }
    // ZIP_FL_COMPRESSED yields the stored bytes, which libzip then neither inflates nor checks
    // against the CRC.
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED);
    if (file == nullptr) {
        refuse("the part " + part_quoted(name) + " cannot be read: " + zip_strerror(zip));
    }
    return file;
}

}  // namespace

Zip_part open_part(Zip_archive& archive, const std::string& name, const Inflate_budget& budget)
{
    zip_stat_t stat;
    Zip_part part;
    part.name = name;
    Part_stream& s = part.stream;
    // The deleter keeps a pointer to the archive's lock, so the part must be destroyed before the
    // archive.
    s.file = std::unique_ptr<zip_file_t, Zip_fclose>(open_part_file(archive, name, budget, stat),
                                                     Zip_fclose{&archive.lock});
    s.name = name;
    s.archive_lock = &archive.lock;
    s.size = stat.size;
    s.crc = stat.crc;
    s.inflated_crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    if (stat.comp_method == ZIP_CM_DEFLATE) {
        // Zeroed, as inflateInit2 needs, and on the heap because zlib's state points back at its
        // z_stream, which must not change address when the part is moved.
        s.inflater.reset(new z_stream{});
        // Negative window bits mean raw deflate, as ZIP holds it, without zlib's header and
        // checksum.
        if (inflateInit2(s.inflater.get(), -MAX_WBITS) != Z_OK) {
            // inflateEnd is harmless on a stream whose initialisation failed.
            throw std::bad_alloc();
        }
        // Only a deflated part needs this input buffer; a stored one is read straight into the
        // caller's.
        s.in.resize(std::size_t{64} << 10);
    }
    return part;
}

Zip_part open_sheet_part(Zip_archive& archive, const std::string& name,
                         const Inflate_budget& budget)
{
    Zip_part part = open_part(archive, name, budget);
    // Once part.ahead is set, read_part takes its blocks from there instead of inflating them
    // itself.
    if (archive.sheet_inflating == Sheet_inflating::ahead) {
        start_inflating_ahead(part);
    }
    return part;
}

namespace {

[[noreturn]] void refuse_damaged(const Part_stream& stream, const std::string& why)
{
    refuse("the part " + part_quoted(stream.name) + " " + why + ": the workbook is damaged");
}

// Serves both kinds of part: the content of a stored one, the compressed input of a deflated one.
// stream.read thus counts bytes of the archive, which past_ratio divides by. The lock is held for
// one read at a time, so parts can be read in turns.
std::size_t read_stored(Part_stream& stream, void* buf, std::size_t room)
{
    const std::lock_guard<std::mutex> hold(*stream.archive_lock);
    const zip_int64_t n = zip_fread(stream.file.get(), buf, room);
    if (n < 0) {
        refuse_damaged(
            stream, std::string("cannot be read (") + zip_file_strerror(stream.file.get()) + ")");
    }
    stream.read += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
}

// Inflates into buf until something comes out or the deflate stream ends.
std::size_t inflate_some(Part_stream& stream, char* buf, std::size_t room)
{
    z_stream& z = *stream.inflater;
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = static_cast<uInt>(room);
    // Input may be used up without yielding output, as by a block's header, so this goes on until
    // a byte appears. With room for 65536 and 300 bytes inflated, avail_out is 65236 and 300 is
    // returned.
    while (z.avail_out == room) {
        if (z.avail_in == 0) {
            const std::size_t n = read_stored(stream, stream.in.data(), stream.in.size());
            // Input ran out before Z_STREAM_END, so the part is cut short.
            if (n == 0) {
                refuse_damaged(stream, "ends within its compressed data");
            }
            z.next_in = stream.in.data();
            z.avail_in = static_cast<uInt>(n);
        }
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            stream.ended = true;
            break;
        }
        if (status == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        // Z_BUF_ERROR only says that no progress was possible; the loop then fetches more input.
        if (status != Z_OK && status != Z_BUF_ERROR) {
            refuse_damaged(stream, std::string("cannot be inflated (") +
                                       (z.msg != nullptr ? z.msg : "bad data") + ")");
        }
    }
    return room - z.avail_out;
}

}  // namespace

std::size_t inflate_stream(Part_stream& stream, char* buf, std::size_t room)
{
    std::size_t got = 0;
    if (stream.inflater) {
        got = inflate_some(stream, buf, room);
    } else {
        got = read_stored(stream, buf, room);
        // A stored part is known to have ended only at a read of nothing, whereas a deflated one
        // may end along with its last bytes.
        stream.ended = got == 0;
    }
    stream.inflated += got;
    return got;
}

// Counted in the part as well as in the budget, so that step_handing_over can take a part's share
// back before expat reads it again.
void count_inflated(Zip_part& part, Inflate_budget& budget, std::size_t got)
{
    part.inflated += got;
    budget.inflated += got;
    if (budget.inflated > kMaxWorkbookInflated) {
        refuse_total();
    }
}

// Must see every block once and in order, after inflate_stream has counted it: the CRC is carried
// from block to block. Size and CRC can be judged only at the end, so earlier blocks are handed
// out before either is confirmed.
void check_inflated(Part_stream& stream, const char* buf, std::size_t got)
{
    if (stream.inflater && past_ratio(stream.inflated, stream.read)) {
        refuse_bomb(stream.name);
    }
    stream.inflated_crc = static_cast<std::uint32_t>(
        crc32(stream.inflated_crc, reinterpret_cast<const Bytef*>(buf), static_cast<uInt>(got)));
    if (stream.ended) {
        if (stream.inflated != stream.size) {
            refuse_damaged(stream, "inflates to " + std::to_string(stream.inflated) +
                                       " bytes, not the " + std::to_string(stream.size) +
                                       " the archive says");
        }
        if (stream.inflated_crc != stream.crc) {
            refuse_damaged(stream, "does not match its CRC-32");
        }
    }
}

std::size_t read_part(Zip_part& part, Inflate_budget& budget, char* buf, std::size_t room)
{
    // A room of 0 must not go further: a stored part would take the empty read for its end and be
    // refused for its size.
    if (part.ended || room == 0) {
        return 0;
    }
    // Keeps the casts to zlib's 32-bit uInt from cutting the size short.
    room = std::min(room, std::size_t{1} << 30);
    if (part.ahead) {
        return take_inflated(part, budget, buf, room);
    }
    const std::size_t got = inflate_stream(part.stream, buf, room);
    count_inflated(part, budget, got);
    check_inflated(part.stream, buf, got);
    part.ended = part.stream.ended;
    return got;
}

// The bytes are dropped; reading on is what brings the part to the size and CRC checks at its end.
// A return of 0 means the end here, since inflate_some does not come back empty before it.
void read_part_to_end(Zip_part& part, Inflate_budget& budget)
{
    // In blocks as large as a thread inflates ahead, so that the part is checked at the same
    // points whichever inflates it.
    std::vector<char> rest(kInflatedBlock);
    while (read_part(part, budget, rest.data(), rest.size()) != 0) {
    }
}

}  // namespace fails_bench
