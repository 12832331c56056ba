// Feeds arbitrary bytes to the record reader, then grades and extracts what it read.
// Checks that the reader survives any input, that it reads what the standard stream
// extraction of libstdc++ reads, in the "C" locale and in one with a comma for its
// decimal point, that a record written back out as text reads back the
// same, and that extraction either splits the class or leaves it be.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fails_bench/Student_info.h"
#include "fails_bench/fails_iters.h"
#include "fails_bench/grade.h"
#include "student_testing.h"

using namespace fails_bench;

namespace {

bool starts_with_letter(const std::string& name)
{
    const char c = name.empty() ? '\0' : name[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A name that begins like a number would be read back as a homework score of the
// record before it, so only names that begin with a letter take part.
void check_round_trip(const std::vector<Student_info>& records)
{
    std::vector<Student_info> named;
    std::ostringstream out;
    out << std::setprecision(std::numeric_limits<double>::max_digits10);
    for (const Student_info& s : records) {
        if (!starts_with_letter(s.name)) {
            continue;
        }
        named.push_back(s);
        out << s.name << ' ' << s.midterm << ' ' << s.final;
        for (const double h : s.homework) {
            out << ' ' << h;
        }
        out << '\n';
    }
    std::istringstream in(out.str());
    if (read_all(in) != named) {
        std::abort();
    }
}

void check_extraction(const std::vector<Student_info>& records)
{
    std::vector<Student_info> students = records;
    try {
        const std::vector<Student_info> fails = extract_fails(students);
        if (students.size() + fails.size() != records.size()) {
            std::abort();
        }
        for (const Student_info& s : fails) {
            if (!fgrade(s)) {
                std::abort();
            }
        }
    } catch (const std::domain_error&) {
        if (students != records) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    const std::vector<Student_info> records = read_all(in);
#ifdef __GLIBCXX__
    std::istringstream again(text);
    if (read_all_with_extractions(again) != records || again.rdstate() != in.rdstate()) {
        std::abort();
    }
    // The same input where the decimal point is a comma and digits are grouped in threes.
    static const std::locale comma(std::locale::classic(), new Comma_decimal("\3"));
    std::istringstream in_comma(text);
    std::istringstream again_comma(text);
    in_comma.imbue(comma);
    again_comma.imbue(comma);
    if (read_all(in_comma) != read_all_with_extractions(again_comma) ||
        in_comma.rdstate() != again_comma.rdstate()) {
        std::abort();
    }
#endif

    check_round_trip(records);
    for (const Student_info& s : records) {
        try {
            grade(s);
        } catch (const std::domain_error&) {
        }
    }
    check_extraction(records);
    return 0;
}
