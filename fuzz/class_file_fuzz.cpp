// Feeds arbitrary bytes to the class-file reader. A class it accepts, written back one
// line per record at full precision, must read back the same; a class it refuses must
// be refused with a message that is safe to print; and the linear split of an accepted
// class must account for every record.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fails_bench/class_file.h"
#include "fails_bench/grade.h"
#include "fails_bench/split_fails.h"
#include "student_testing.h"

using namespace fails_bench;

namespace {

void append_number(std::string& out, double x)
{
    char buf[32];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x);
    out += ' ';
    out.append(buf, r.ptr);
}

void check_round_trip(const std::vector<Student_info>& records)
{
    // A header line, as a writer would put, so that a name that begins with the bytes of
    // a byte-order mark is not at the very start.
    std::string text = "# name midterm final homework...\n";
    for (const Student_info& s : records) {
        text += s.name;
        append_number(text, s.midterm);
        append_number(text, s.final);
        for (const double h : s.homework) {
            append_number(text, h);
        }
        text += '\n';
    }
    if (parse_class(text) != records) {
        std::abort();
    }
}

void check_split(const std::vector<Student_info>& records)
{
    std::vector<Student_info> kept = records;
    const std::vector<Student_info> fails = split_fails(kept);
    if (kept.size() + fails.size() != records.size()) {
        std::abort();
    }
    // Both parts keep their order, so merging them by verdict gives the class back.
    std::size_t k = 0;
    std::size_t f = 0;
    for (const Student_info& s : records) {
        const Student_info& next = fgrade(s) ? fails.at(f++) : kept.at(k++);
        if (!(next == s)) {
            std::abort();
        }
    }
}

void check_message(const Class_file_error& e)
{
    for (const char c : std::string_view(e.what())) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<Student_info> records;
    try {
        records = parse_class(text);
    } catch (const Class_file_error& e) {
        check_message(e);
        return 0;
    }
    check_round_trip(records);
    check_split(records);
    return 0;
}
