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
#include "report_testing.h"
#include "text_testing.h"

using namespace fails_bench;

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
    // which parse_class, reading text already in memory, does not have: only text that it
    // hands out as it is, but for a UTF-8 byte-order mark, which both drop, is compared.
    const Text_read as_text = read_all(text, "", std::size_t{1} << 20, std::size_t{1} << 20);
    const bool marked = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (!as_text.refusal.empty() || !as_text.notes.empty() ||
        as_text.text != text.substr(marked ? 3 : 0)) {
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
