// Feeds arbitrary bytes to the workbook reader as a workbook held in memory. The first
// byte chooses the size of each read and whether the first sheet or the one named
// "Second sheet" is read. The CSV text, or the refusal with its line and message, must be
// what reading in large blocks gives; the text must be CSV whose every row ends in LF and
// fits the CSV reader's limit on a line; and a refusal's message must hold no control byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fails_bench/class_file_error.h"
#include "fails_bench/printable.h"
#include "workbook.h"

using namespace fails_bench;

namespace {

struct Outcome {
    std::string text;
    bool refused = false;
    std::size_t line = 0;
    std::string message;
};

Outcome read_sheet(const std::string& bytes, const std::string& sheet, std::size_t room)
{
    Outcome out;
    try {
        Workbook_ptr book = open_workbook_bytes(bytes, sheet);
        std::vector<char> buf(room);
        for (;;) {
            const std::size_t n = read_workbook_csv(*book, buf.data(), room);
            if (n == 0) {
                break;
            }
            out.text.append(buf.data(), n);
        }
    } catch (const Class_file_error& e) {
        out.refused = true;
        out.line = e.line;
        out.message = e.what();
    }
    return out;
}

// Quotes that open and close in pairs, each field quoted whole, each row ended by LF and
// no longer than a CSV line may be.
bool well_formed(const std::string& text)
{
    bool quoted = false;
    bool field_start = true;
    bool after_quote = false;  // a quoted field's closing quote, or the first of a doubled one
    std::size_t line_bytes = 0;
    for (const char c : text) {
        ++line_bytes;
        if (quoted) {
            if (c == '"') {
                quoted = false;
                after_quote = true;
            }
            continue;
        }
        if (after_quote && c == '"') {
            quoted = true;  // a doubled quote
            after_quote = false;
            continue;
        }
        if (c == '"') {
            if (!field_start) {
                return false;
            }
            quoted = true;
        } else if (c == ',' || c == '\n') {
            if (c == '\n') {
                if (line_bytes - 1 > kMaxLineBytes) {
                    return false;
                }
                line_bytes = 0;
            }
            field_start = true;
            after_quote = false;
            continue;
        } else if (after_quote || c == '\r') {
            return false;
        }
        field_start = false;
    }
    return !quoted && (text.empty() || text.back() == '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::size_t room = 1 + data[0] % 64;
    const std::string sheet = (data[0] & 0x80) != 0 ? "Second sheet" : "";
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const Outcome whole = read_sheet(bytes, sheet, std::size_t{64} << 10);
    const Outcome pieces = read_sheet(bytes, sheet, room);
    // A refusal may come after some of the text, more of it with larger reads.
    if (whole.refused != pieces.refused ||
        (whole.refused ? whole.line != pieces.line || whole.message != pieces.message
                       : whole.text != pieces.text)) {
        std::abort();
    }
    if (!whole.refused && !well_formed(whole.text)) {
        std::abort();
    }
    if (whole.refused && holds_control(whole.message)) {
        std::abort();
    }
    return 0;
}
