// Feeds arbitrary bytes to the class-file grading as grade_class runs it: read in blocks,
// cut at line ends and graded on several threads. The first bytes choose the block size,
// the size of each read and the number of threads, so that tiny blocks and short reads
// put line ends, CRs and the byte-order mark on every side of a boundary. The report, or
// the refusal with its line and message, must be what reading the whole text at once gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fails_bench/class_file.h"
#include "fails_bench/class_grading.h"
#include "fails_bench/grading_options.h"
#include "report_testing.h"
#include "utf8_testing.h"

using namespace fails_bench;

namespace {

// Text that grading reads as parse_class does, but for a UTF-8 byte-order mark, which both
// drop: UTF-8 (no other byte-order mark is), lines that end in LF or CRLF, not the start of
// a workbook, and not bytes that look like UTF-16 without a byte-order mark, which the
// grading refuses: a NUL after each of the first two bytes, or before.
bool read_as_written(const std::string& text)
{
    for (std::size_t cr = text.find('\r'); cr != std::string::npos; cr = text.find('\r', cr + 1)) {
        if (cr + 1 == text.size() || text[cr + 1] != '\n') {
            return false;
        }
    }
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const bool wide = text.size() >= 4 && ((b[0] != 0 && b[1] == 0 && b[2] != 0 && b[3] == 0) ||
                                           (b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] != 0));
    return is_utf8(text) && !starts_as_workbook(text) && !wide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) {
        return 0;
    }
    const std::size_t block = 1 + data[0] % 64;
    const std::size_t chunk = 1 + data[1] % 32;
    const unsigned threads = 1 + data[2] % 3;
    const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
    // Other encodings and CR line ends are read by the text source in front of the grading,
    // which parse_class, reading text already in memory, does not have: only text that the
    // grading reads as it is written, and remarks on nothing, is compared.
    if (!read_as_written(text)) {
        return 0;
    }
    Grading_options whole = in_blocks(std::size_t{1} << 20, 1);
    whole.input = Input_kind::plain;
    if (!input_outcome(text, text.size() + 1, whole).notes.empty()) {
        return 0;
    }

    std::string expected;
    std::size_t expected_line = 0;
    std::string expected_message;
    try {
        expected = expected_report(text);
    } catch (const Class_file_error& e) {
        expected_line = e.line;
        expected_message = e.what();
    }

    try {
        const std::string got = graded(text, block, threads, chunk);
        if (expected_line != 0 || got != expected) {
            std::abort();
        }
    } catch (const Class_file_error& e) {
        if (e.line != expected_line || e.what() != expected_message) {
            std::abort();
        }
    }
    return 0;
}
