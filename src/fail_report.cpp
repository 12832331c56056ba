#include "fail_report.h"

#include <algorithm>
#include <string_view>

#include "grade.h"
#include "number_text.h"

namespace {

// The first eight bytes of name, big-endian, so that keys order as the names' unsigned
// bytes do; a shorter name is padded with zeros, which orders it before its longer
// namesakes.
std::uint64_t name_key(const std::string& name)
{
    std::uint64_t key = 0;
    for (std::size_t i = 0; i != 8; ++i) {
        const std::uint64_t byte = i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
        key = key << 8 | byte;
    }
    return key;
}

}  // namespace

void add_fails(Fail_report& report, const std::vector<Student_info>& fails)
{
    std::vector<double> hw;
    for (const Student_info& s : fails) {
        hw = s.homework;
        const Grade_terms terms = grade_terms(s.midterm, s.final, hw.data(), hw.data() + hw.size());
        const std::size_t offset = report.text.size();
        report.text += s.name;
        report.text += ' ';
        append_grade(report.text, terms, true);
        report.text += '\n';
        report.lines.push_back(Fail_line{name_key(s.name), offset});
    }
}

// Names hold no blanks, and grades no LF.
std::string_view line_text(const Fail_report& report, const Fail_line& line)
{
    const std::string_view rest = std::string_view(report.text).substr(line.offset);
    return rest.substr(0, rest.find('\n') + 1);
}

std::string_view line_name(const Fail_report& report, const Fail_line& line)
{
    const std::string_view rest = std::string_view(report.text).substr(line.offset);
    return rest.substr(0, rest.find(' '));
}

void sort_by_name(Fail_report& report)
{
    // Lines were added in input order, so their offsets break ties between equal names.
    std::sort(report.lines.begin(), report.lines.end(),
              [&report](const Fail_line& x, const Fail_line& y) {
                  if (x.key != y.key) {
                      return x.key < y.key;
                  }
                  const int c = line_name(report, x).compare(line_name(report, y));
                  return c != 0 ? c < 0 : x.offset < y.offset;
              });
}
