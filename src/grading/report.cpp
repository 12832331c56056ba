#include "grading/report.h"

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
    if (!style.all) {
        return "name,grade\n";
    }
    return style.letters ? "name,grade,letter,result\n" : "name,grade,result\n";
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

// Whether name is written behind a ': where a spreadsheet would take it for a formula,
// which it does past leading spaces; and where it starts with a ' itself, which would
// otherwise be read as one written here, and the two names would print alike.
bool needs_apostrophe(std::string_view name)
{
    const std::size_t first = name.find_first_not_of(' ');
    return first != std::string_view::npos && (starts_formula(name[first]) || name.front() == '\'');
}

// Whether the form writes name otherwise than as it is.
bool written_otherwise(std::string_view name, Report_style style)
{
    return style.form == Report_form::csv && (needs_quotes(name) || needs_apostrophe(name));
}

// Appends name as a CSV field that a spreadsheet shows as text: behind a ' where it would
// start a formula or starts with one, quoted, quotes doubled, where RFC 4180 asks.
void append_csv_name(std::string& out, std::string_view name)
{
    const bool quote = needs_quotes(name);
    if (quote) {
        out += '"';
    }
    if (needs_apostrophe(name)) {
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
// steps compare two keys and nothing else. A part with no lines left keeps the largest key.
struct Cursor {
    std::uint64_t key;
    const Fail_line* next;
    const Fail_line* end;
    const Report_part* part;
};

constexpr std::uint64_t kNoLineLeft = std::numeric_limits<std::uint64_t>::max();

// Whether cursor x's next line goes after y's, their keys being equal: by name, then by
// part (x and y are their places, in the order of the parts); a part with no lines left
// goes after every other.
bool later_of_equal_keys(const std::vector<Cursor>& cursors, std::size_t x, std::size_t y)
{
    const Cursor& a = cursors[x];
    const Cursor& b = cursors[y];
    if (a.next == a.end || b.next == b.end) {
        return a.next == a.end && (b.next != b.end || x > y);
    }
    const int c = compare_names(*a.part, *a.next, *b.part, *b.next);
    return c != 0 ? c > 0 : x > y;
}

// A tournament of the cursors, each step of the merge one match a level: cursor i plays
// from node k + i, node n's players come from nodes 2n and 2n + 1, and each of the nodes 1
// to k - 1 keeps the loser of its last match; node 0 keeps the winner, the part with the
// next line.
std::vector<std::size_t> tournament(const std::vector<Cursor>& cursors)
{
    const std::size_t k = cursors.size();
    std::vector<std::size_t> tree(k);
    std::vector<std::size_t> winner(2 * k);
    for (std::size_t i = 0; i != k; ++i) {
        winner[k + i] = i;
    }
    for (std::size_t n = k - 1; n != 0; --n) {
        const std::size_t x = winner[2 * n];
        const std::size_t y = winner[2 * n + 1];
        const std::uint64_t x_key = cursors[x].key;
        const std::uint64_t y_key = cursors[y].key;
        const bool x_later = x_key != y_key ? x_key > y_key : later_of_equal_keys(cursors, x, y);
        winner[n] = x_later ? y : x;
        tree[n] = x_later ? x : y;
    }
    tree[0] = winner[k == 1 ? k : 1];
    return tree;
}

// Starts a line of part with name, as the style writes it, and the separator after it;
// returns the line's name size as Fail_line keeps it.
std::uint32_t start_line(Report_part& part, std::string_view name, Report_style style)
{
    std::uint32_t name_size = narrow(name.size());
    if (name_size >= kWrittenApart) {
        throw std::length_error("a name is too long for the report");
    }
    part.text += name;
    if (written_otherwise(name, style)) {
        append_csv_name(part.text, name);
        name_size |= kWrittenApart;
    }
    part.text += field_separator(style);
    return name_size;
}

// Ends the line started at offset, and keeps it.
void end_line(Report_part& part, std::string_view name, std::size_t offset, std::uint32_t name_size)
{
    part.text += '\n';
    narrow(part.text.size());
    part.lines.push_back(Fail_line{name_key(name), narrow(offset), name_size});
}

}  // namespace

void add_fail(Report_part& part, std::string_view name, const Grade_terms& t, const Verdict& v,
              Exact_grade& exact, const Typed_scores* typed, Report_style style)
{
    const std::size_t offset = part.text.size();
    const std::uint32_t name_size = start_line(part, name, style);
    append_grade(part.text, t, v, exact, typed);
    if (style.all) {
        part.text += field_separator(style);
        part.text += v.fails ? "fail" : "pass";
    }
    end_line(part, name, offset, name_size);
}

void add_graded(Report_part& part, std::string_view name, std::string_view grade,
                std::string_view letter, bool passes, Report_style style)
{
    const std::size_t offset = part.text.size();
    const std::uint32_t name_size = start_line(part, name, style);
    part.text += grade;
    if (style.all) {
        const char separator = field_separator(style);
        if (style.letters) {
            part.text += separator;
            part.text += letter;
        }
        part.text += separator;
        part.text += passes ? "pass" : "fail";
    }
    end_line(part, name, offset, name_size);
}

void add_incomplete(Report_part& part, std::string_view name, Report_style style)
{
    const std::size_t offset = part.text.size();
    const std::uint32_t name_size = start_line(part, name, style);
    // A script tells it from a grade: no number where the grade stands.
    if (style.form == Report_form::csv) {
        part.text += style.letters ? ",,incomplete" : ",incomplete";
    } else {
        part.text += "- incomplete";
    }
    end_line(part, name, offset, name_size);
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
    std::vector<Cursor> cursors;
    for (const Report_part& part : report.parts) {
        if (!part.lines.empty()) {
            const Fail_line* const first = part.lines.data();
            cursors.push_back(Cursor{first->key, first, first + part.lines.size(), &part});
        }
    }
    const std::size_t k = cursors.size();
    if (k == 0) {
        return;
    }
    std::vector<std::size_t> tree = tournament(cursors);
    for (;;) {
        std::size_t top = tree[0];
        Cursor& c = cursors[top];
        if (c.next == c.end) {
            return;  // the winner has no line left, so no part has
        }
        emit(line_of(*c.part, *c.next));
        c.key = ++c.next != c.end ? c.next->key : kNoLineLeft;
        std::uint64_t key = c.key;
        for (std::size_t n = (k + top) / 2; n != 0; n /= 2) {
            const std::size_t other = tree[n];
            const std::uint64_t other_key = cursors[other].key;
            if (other_key < key || (other_key == key && later_of_equal_keys(cursors, top, other))) {
                tree[n] = top;
                top = other;
                key = other_key;
            }
        }
        tree[0] = top;
    }
}

}  // namespace fails_bench
