// zip_testing: a ZIP archive of parts made in memory by libzip, for the tests of workbooks.
#ifndef FAILS_BENCH_TESTS_WORKBOOK_ZIP_TESTING_H
#define FAILS_BENCH_TESTS_WORKBOOK_ZIP_TESTING_H

#include <zip.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fails_bench {

using Parts = std::vector<std::pair<std::string, std::string>>;

// A ZIP archive of parts, made in memory by libzip.
inline std::string zip_of(const Parts& parts, zip_int32_t method = ZIP_CM_DEFLATE,
                          const char* password = nullptr)
{
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source starts empty and grows as the archive is written to it, so no file is
    // touched.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (zip == nullptr) {
        throw std::runtime_error("cannot make a ZIP archive");
    }
    // zip_close drops the archive's reference to the source; this extra one keeps the written
    // bytes readable afterwards, until zip_source_free below.
    zip_source_keep(buffer);
    for (const auto& [name, data] : parts) {
        // The last argument 0 leaves the data with the caller: libzip reads it only when zip_close
        // writes the archive, so parts must stay alive and unchanged until then.
        zip_source_t* part = zip_source_buffer(zip, data.data(), data.size(), 0);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), part, ZIP_FL_ENC_UTF_8);
        if (index < 0 ||
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), method, 0) != 0) {
            throw std::runtime_error("cannot add " + name);
        }
        if (password != nullptr && zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index),
                                                           ZIP_EM_AES_256, password) != 0) {
            throw std::runtime_error("cannot encrypt " + name);
        }
    }
    // Compression and encryption happen here, not in the loop. A failed close leaves zip
    // allocated, which is why zip_strerror can still read its error.
    if (zip_close(zip) != 0) {
        throw std::runtime_error(std::string("cannot write the archive: ") + zip_strerror(zip));
    }
    std::string out;
    zip_source_open(buffer);
    // Seeking to the end and asking the position gives the archive's size; the second seek
    // rewinds, or the read would start at the end.
    zip_source_seek(buffer, 0, SEEK_END);
    out.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, out.data(), out.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

}  // namespace fails_bench

#endif
