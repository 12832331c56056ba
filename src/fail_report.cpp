#include "fail_report.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace fails_bench {

namespace {

// The report's form, all of it: the header, what separates the fields, and how a name is
// written. Nothing else in this module, nor in its callers, tells the forms apart.

std::string_view report_header(Report_style style)
{
    if (style.form != Report_form::csv) {
        return {};
    }
    return style.all ? "name,grade,result\n" : "name,grade\n";
}

char field_separator(Report_style style)
{
    return style.form == Report_form::csv ? ',' : ' ';
}

// Whether a spreadsheet would run a cell that starts with c as a formula (OWASP's list).
bool starts_formula(char c)
{
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// Whether RFC 4180 quotes the field, as Python's csv module writes it.
bool needs_quotes(std::string_view field)
{
    return field.empty() || field.find_first_of(",\"\r\n") != std::string_view::npos;
}

// Whether the form writes name otherwise than as it is.
bool written_otherwise(std::string_view name, Report_style style)
{
    return style.form == Report_form::csv && (needs_quotes(name) || starts_formula(name.front()));
}

// Appends name as a CSV field that a spreadsheet shows as text: behind a ' where it would
// start a formula, quoted, quotes doubled, where RFC 4180 asks.
void append_csv_name(std::string& out, std::string_view name)
{
    const bool quote = needs_quotes(name);
    if (quote) {
        out += '"';
    }
    if (!name.empty() && starts_formula(name.front())) {
        out += '\'';
    }
    for (const char c : name) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    if (quote) {
        out += '"';
    }
}

// The first eight bytes of name, big-endian, so that keys order as the names' unsigned
// bytes do; a shorter name is padded with zeros, which orders it before its longer
// namesakes.
std::uint64_t name_key(std::string_view name)
{
    std::uint64_t key = 0;
    if (name.size() >= sizeof key) {
        unsigned char bytes[sizeof key];
        std::memcpy(bytes, name.data(), sizeof key);
        for (const unsigned char byte : bytes) {
            key = key << 8 | byte;
        }
        return key;
    }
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
    return {part.text.data() + line.offset, line.name_size & ~kWrittenApart};
}

// The whole line as the report shows it, its LF included.
std::string_view line_of(const Report_part& part, const Fail_line& line)
{
    const std::string_view text(part.text);
    const std::size_t name = line.name_size & ~kWrittenApart;
    const std::size_t start = line.offset + ((line.name_size & kWrittenApart) != 0 ? name : 0);
    const std::size_t end = text.find('\n', start + name);
    return text.substr(start, end + 1 - start);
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

// Where the merge has got to in a part: the key of its next line kept at hand, so that most
// steps compare two keys and nothing else.
struct Cursor {
    std::uint64_t key;
    const Fail_line* next;
    const Fail_line* end;
    const Report_part* part;
    std::size_t index;  // of the part in the report
};

// Whether x's next line goes after y's: by name, then by part.
bool later(const Cursor& x, const Cursor& y)
{
    if (x.key != y.key) {
        return x.key > y.key;
    }
    const int c = compare_names(*x.part, *x.next, *y.part, *y.next);
    return c != 0 ? c > 0 : x.index > y.index;
}

// Restores the heap, whose top alone may be out of place, by moving the top down.
void sift_down(std::vector<Cursor>& heap)
{
    const std::size_t n = heap.size();
    const Cursor top = heap[0];
    std::size_t at = 0;
    for (;;) {
        std::size_t child = 2 * at + 1;
        if (child >= n) {
            break;
        }
        if (child + 1 < n && later(heap[child], heap[child + 1])) {
            ++child;
        }
        if (!later(top, heap[child])) {
            break;
        }
        heap[at] = heap[child];
        at = child;
    }
    heap[at] = top;
}

}  // namespace

void add_fail(Report_part& part, std::string_view name, const Grade_terms& t, const Verdict& v,
              Exact_grade& exact, const Typed_scores* typed, Report_style style)
{
    const std::size_t offset = part.text.size();
    std::uint32_t name_size = narrow(name.size());
    if (name_size >= kWrittenApart) {
        throw std::length_error("a name is too long for the report");
    }
    part.text += name;
    if (written_otherwise(name, style)) {
        append_csv_name(part.text, name);
        name_size |= kWrittenApart;
    }
    const char separator = field_separator(style);
    part.text += separator;
    append_grade(part.text, t, v, exact, typed);
    if (style.all) {
        part.text += separator;
        part.text += v.fails ? "fail" : "pass";
    }
    part.text += '\n';
    narrow(part.text.size());
    part.lines.push_back(Fail_line{name_key(name), narrow(offset), name_size});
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
    if (const std::string_view header = report_header(style); !header.empty()) {
        emit(header);
    }
    // A heap of the parts that have lines left, the part with the next line on top.
    std::vector<Cursor> heap;
    for (std::size_t i = 0; i != report.parts.size(); ++i) {
        const std::vector<Fail_line>& lines = report.parts[i].lines;
        if (!lines.empty()) {
            heap.push_back(Cursor{lines.front().key, lines.data(), lines.data() + lines.size(),
                                  &report.parts[i], i});
        }
    }
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        Cursor& top = heap.front();
        emit(line_of(*top.part, *top.next));
        if (++top.next != top.end) {
            top.key = top.next->key;
        } else {
            top = heap.back();
            heap.pop_back();
            if (heap.empty()) {
                break;
            }
        }
        sift_down(heap);
    }
}

}  // namespace fails_bench
