#include "fail_report.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace fails_bench {

namespace {

// The first eight bytes of name, big-endian, so that keys order as the names' unsigned
// bytes do; a shorter name is padded with zeros, which orders it before its longer
// namesakes.
std::uint64_t name_key(std::string_view name)
{
    std::uint64_t key = 0;
    for (std::size_t i = 0; i != 8; ++i) {
        const std::uint64_t byte = i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
        key = key << 8 | byte;
    }
    return key;
}

std::uint32_t narrow(std::size_t n)
{
    if (n > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("a part of the report is too large");
    }
    return static_cast<std::uint32_t>(n);
}

std::string_view name_of(const Report_part& part, const Fail_line& line)
{
    return {part.text.data() + line.offset, line.name_length};
}

// The whole line, its LF included.
std::string_view line_of(const Report_part& part, const Fail_line& line)
{
    const std::string_view text(part.text);
    const std::size_t end = text.find('\n', line.offset + line.name_length);
    return text.substr(line.offset, end + 1 - line.offset);
}

// Appends name as a CSV field: quoted, quotes doubled, where it holds a separator, a
// quote or a line end, as Python's csv module writes it.
void append_csv_field(std::string& out, std::string_view name)
{
    if (name.find_first_of(",\"\r\n") == std::string_view::npos && !name.empty()) {
        out += name;
        return;
    }
    out += '"';
    for (const char c : name) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

// Orders two lines by name. Names hold no NUL byte, so equal keys mean equal names unless
// a name is eight bytes or longer; only then is the text read.
int compare_names(const Report_part& xp, const Fail_line& x, const Report_part& yp,
                  const Fail_line& y)
{
    if (x.key != y.key) {
        return x.key < y.key ? -1 : 1;
    }
    if ((x.key & 0xFF) == 0) {
        return 0;
    }
    return name_of(xp, x).compare(name_of(yp, y));
}

}  // namespace

void add_fail(Report_part& part, std::string_view name, const Grade_terms& t, const Verdict& v,
              Exact_grade& exact, const Typed_scores* typed, Report_style style)
{
    const std::size_t offset = part.text.size();
    const char separator = style.form == Report_form::csv ? ',' : ' ';
    part.text += name;
    part.text += separator;
    append_grade(part.text, t, v, exact, typed);
    if (style.all) {
        part.text += separator;
        part.text += v.fails ? "fail" : "pass";
    }
    part.text += '\n';
    narrow(part.text.size());
    part.lines.push_back(Fail_line{name_key(name), narrow(offset), narrow(name.size())});
}

void finish_part(Report_part& part)
{
    // Lines were added in input order, so their offsets break ties between equal names:
    // a stable order without the room std::stable_sort takes.
    std::sort(part.lines.begin(), part.lines.end(),
              [&part](const Fail_line& x, const Fail_line& y) {
                  const int c = compare_names(part, x, part, y);
                  return c != 0 ? c < 0 : x.offset < y.offset;
              });
}

void for_each_line(const Fail_report& report, const std::function<void(std::string_view)>& emit,
                   Report_style style)
{
    const bool csv = style.form == Report_form::csv;
    if (csv) {
        emit(style.all ? "name,grade,result\n" : "name,grade\n");
    }
    std::string quoted;
    // Where each part has got to; a heap of them keeps the part with the next line on top,
    // the earlier part first between equal names.
    struct Cursor {
        const Report_part* part;
        std::size_t index;  // of the part in the report
        std::size_t next;   // its next line
    };
    std::vector<Cursor> heap;
    for (std::size_t i = 0; i != report.parts.size(); ++i) {
        if (!report.parts[i].lines.empty()) {
            heap.push_back(Cursor{&report.parts[i], i, 0});
        }
    }
    const auto later = [](const Cursor& x, const Cursor& y) {
        const int c = compare_names(*x.part, x.part->lines[x.next], *y.part, y.part->lines[y.next]);
        return c != 0 ? c > 0 : x.index > y.index;
    };
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        Cursor& top = heap.back();
        const Fail_line& line = top.part->lines[top.next];
        const std::string_view whole = line_of(*top.part, line);
        if (csv) {
            quoted.clear();
            append_csv_field(quoted, whole.substr(0, line.name_length));
            quoted += whole.substr(line.name_length);
            emit(quoted);
        } else {
            emit(whole);
        }
        if (++top.next == top.part->lines.size()) {
            heap.pop_back();
        } else {
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
}

}  // namespace fails_bench
