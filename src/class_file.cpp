#include "fails_bench/class_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "class_lines.h"
#include "grade_terms.h"
#include "number_parse.h"
#include "printable.h"

namespace fails_bench {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string quoted(std::string_view field)
{
    return "'" + printable(field) + "'";
}

// The next field of [p, last), which starts at a non-blank byte; p moves past it.
std::string_view next_field(const char*& p, const char* last)
{
    while (p != last && is_blank(*p)) {
        ++p;
    }
    const char* const start = p;
    while (p != last && !is_blank(*p)) {
        ++p;
    }
    return {start, static_cast<std::size_t>(p - start)};
}

// Which score a field is, for messages: 0 the midterm, 1 the final, then the homework.
std::string score_name(std::size_t index)
{
    if (index < 2) {
        return index == 0 ? "the midterm" : "the final";
    }
    return "homework score " + std::to_string(index - 1);
}

// Kept out of line: reading the scores is the loop that matters.
[[noreturn]] __attribute__((noinline, cold)) void refuse_score(std::string_view field,
                                                               std::size_t line, std::size_t index,
                                                               Number_parse why)
{
    throw Class_file_error(
        line, std::string(field),
        score_name(index) + " " + quoted(field) +
            (why == Number_parse::out_of_range ? " is out of range" : " is not a score"));
}

// True when field, not a score, reads as a word: the second word of a name, most likely.
bool is_word(std::string_view field)
{
    const auto c = static_cast<unsigned char>(field.front());
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80)) {
        return false;
    }
    std::string lower;
    for (const char x : field.substr(0, 9)) {
        lower += static_cast<char>(x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x);
    }
    return lower != "inf" && lower != "infinity" && lower != "nan";
}

// The refusal of a midterm that is not a score; where it reads as a word followed by a
// score, the name most likely holds a space, and the message says how to write one.
[[noreturn]] __attribute__((noinline, cold)) void refuse_midterm(std::string_view field,
                                                                 const char* p, const char* last,
                                                                 std::size_t line)
{
    double x = 0;
    const Number_parse why = parse_score(field.data(), field.data() + field.size(), x);
    const std::string_view next = next_field(p, last);
    if (why == Number_parse::invalid && is_word(field) && !next.empty() &&
        parse_score(next.data(), next.data() + next.size(), x) == Number_parse::ok) {
        throw Class_file_error(line, std::string(field),
                               score_name(0) + " " + quoted(field) +
                                   " is not a score (a name that holds a space needs the CSV "
                                   "form: see grade_class --help)");
    }
    refuse_score(field, line, 0, why);
}

double score(std::string_view field, std::size_t line, std::size_t index)
{
    double x = 0;
    const Number_parse r = parse_score(field.data(), field.data() + field.size(), x);
    if (r != Number_parse::ok) {
        refuse_score(field, line, index, r);
    }
    return x;
}

}  // namespace

Class_file_error line_too_long(std::size_t line)
{
    return Class_file_error(line, "",
                            "line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
}

// Flattened, so that finding the fields and reading the scores run as one loop.
__attribute__((flatten)) bool parse_class_line(std::string_view text, std::size_t line, bool first,
                                               Class_line& out, Homework& hw)
{
    const char* begin = text.data();
    const char* last = begin + text.size();
    if (begin != last && last[-1] == '\r') {
        --last;
    }
    // A byte-order mark is no part of the line, nor of its length.
    if (first && last - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) {
        begin += 3;
    }
    if (!line_fits(static_cast<std::size_t>(last - begin))) {
        throw line_too_long(line);
    }

    const char* p = begin;
    const std::string_view name = next_field(p, last);
    if (name.empty() || name.front() == '#') {
        return false;
    }
    if (const Name_fault fault = name_fault(name); fault != Name_fault::none) {
        throw Class_file_error(line, std::string(name),
                               "the name " + quoted(name) + " holds a control character" +
                                   (fault == Name_fault::legacy_control
                                        ? "; if the file is not UTF-8, save it as UTF-8"
                                        : ""));
    }

    const std::string_view midterm = next_field(p, last);
    if (midterm.empty()) {
        throw Class_file_error(line, std::string(name), quoted(name) + " has no midterm score");
    }
    double m = 0;
    if (parse_score(midterm.data(), midterm.data() + midterm.size(), m) != Number_parse::ok) {
        refuse_midterm(midterm, p, last, line);
    }
    const std::string_view final = next_field(p, last);
    if (final.empty()) {
        throw Class_file_error(line, std::string(name), quoted(name) + " has no final score");
    }
    const double f = score(final, line, 1);

    hw.scores.clear();
    hw.texts.clear();
    for (std::string_view field = next_field(p, last); !field.empty();
         field = next_field(p, last)) {
        hw.scores.push_back(score(field, line, hw.scores.size() + 2));
        hw.texts.push_back(field);
    }
    if (hw.scores.empty()) {
        throw Class_file_error(line, std::string(name), quoted(name) + ": " + kNoHomework);
    }
    out = Class_line{name, m, f, midterm, final};
    return true;
}

void parse_class(std::string_view text, std::vector<Student_info>& students)
{
    Homework homework;
    parse_class_lines(text, true, homework,
                      [&students](const Class_line& fields, const Homework& hw) {
                          Student_info& s = students.emplace_back();
                          try {
                              s.name.assign(fields.name.data(), fields.name.size());
                              s.midterm = fields.midterm;
                              s.final = fields.final;
                              s.homework.assign(hw.scores.begin(), hw.scores.end());
                          } catch (...) {
                              students.pop_back();
                              throw;
                          }
                      });
}

std::vector<Student_info> parse_class(std::string_view text)
{
    std::vector<Student_info> students;
    parse_class(text, students);
    return students;
}

Class_file_error cr_line_ends()
{
    return Class_file_error(1, "",
                            "lines end in CR alone, as in files of old Macs: save the class "
                            "with LF or CRLF line ends");
}

bool has_cr_line_ends(const char* first, const char* last)
{
    const auto* cr =
        static_cast<const char*>(std::memchr(first, '\r', static_cast<std::size_t>(last - first)));
    return cr != nullptr && last - cr > 1;
}

// ---------------------------------------------------------------------------------------
// CSV, as spreadsheets write it (RFC 4180): a field is quoted when it holds the separator,
// a quote or a line break, and a quote inside is doubled.

namespace {

// Blanks around an unquoted field are no part of it; a tab is one unless it separates.
std::string_view trim(std::string_view field, char separator)
{
    const auto blank = [separator](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
    while (!field.empty() && blank(field.front())) {
        field.remove_prefix(1);
    }
    while (!field.empty() && blank(field.back())) {
        field.remove_suffix(1);
    }
    return field;
}

// The next field of [p, last), p at its first byte; p moves to the separator after it, or
// to last. A quoted field is given without its quotes; one that holds doubled quotes is
// copied, undoubled, to the end of scratch, whose room the caller has made.
std::string_view next_csv_field(const char*& p, const char* last, char separator,
                                std::string& scratch, std::size_t line)
{
    const char* start = p;
    while (start != last && (*start == ' ' || (*start == '\t' && separator != '\t'))) {
        ++start;
    }
    if (start == last || *start != '"') {
        const auto* end =
            static_cast<const char*>(std::memchr(p, separator, static_cast<std::size_t>(last - p)));
        const char* const field_end = end != nullptr ? end : last;
        const std::string_view field(p, static_cast<std::size_t>(field_end - p));
        p = field_end;
        return trim(field, separator);
    }
    const char* q = start + 1;
    const std::size_t scratch_at = scratch.size();
    bool copied = false;
    for (;;) {
        const auto* quote =
            static_cast<const char*>(std::memchr(q, '"', static_cast<std::size_t>(last - q)));
        if (quote == nullptr) {
            throw Class_file_error(
                line, std::string(start, last),
                "the quoted field " +
                    quoted(std::string_view(start, static_cast<std::size_t>(last - start))) +
                    " has no closing quote on its line (a field may not "
                    "hold a line break)");
        }
        if (quote + 1 != last && quote[1] == '"') {
            // A doubled quote stands for one.
            scratch.append(q, quote + 1);
            copied = true;
            q = quote + 2;
            continue;
        }
        const char* after = quote + 1;
        while (after != last && *after != separator && (*after == ' ' || *after == '\t')) {
            ++after;
        }
        if (after != last && *after != separator) {
            const auto* end = static_cast<const char*>(
                std::memchr(after, separator, static_cast<std::size_t>(last - after)));
            const char* const field_end = end != nullptr ? end : last;
            const std::string_view field(start, static_cast<std::size_t>(field_end - start));
            throw Class_file_error(
                line, std::string(field),
                "the field " + quoted(field) + " goes on after its closing quote");
        }
        p = after;
        if (!copied) {
            return {start + 1, static_cast<std::size_t>(quote - start - 1)};
        }
        scratch.append(q, quote);
        return std::string_view(scratch).substr(scratch_at);
    }
}

// A header as matched: lower case, '_' and '-' read as spaces, no blanks around.
std::string header_key(std::string_view header)
{
    std::string key;
    for (const char c : trim(header, '\0')) {
        if (c >= 'A' && c <= 'Z') {
            key += static_cast<char>(c - 'A' + 'a');
        } else if (c == '_' || c == '-') {
            key += ' ';
        } else {
            key += c;
        }
    }
    return key;
}

Column_role role_of(std::string_view header)
{
    const std::string key = header_key(header);
    if (key == "name" || key == "student") {
        return Column_role::name;
    }
    if (key == "first name") {
        return Column_role::first_name;
    }
    if (key == "last name") {
        return Column_role::last_name;
    }
    if (key == "midterm") {
        return Column_role::midterm;
    }
    if (key == "final") {
        return Column_role::final;
    }
    if (key.rfind("hw", 0) == 0 || key.rfind("homework", 0) == 0) {
        return Column_role::homework;
    }
    return Column_role::ignored;
}

// The header's fields split at separator, or nothing where its quotes are not well formed.
std::vector<std::string> header_fields(std::string_view text, char separator)
{
    std::vector<std::string> fields;
    std::string scratch;
    scratch.reserve(text.size());
    const char* p = text.data();
    const char* const last = p + text.size();
    try {
        for (;;) {
            scratch.clear();
            fields.emplace_back(next_csv_field(p, last, separator, scratch, 1));
            if (p == last) {
                return fields;
            }
            ++p;
        }
    } catch (const Class_file_error&) {
        return {};
    }
}

std::size_t known_columns(const std::vector<std::string>& fields)
{
    return static_cast<std::size_t>(std::count_if(fields.begin(), fields.end(), [](const auto& f) {
        return role_of(f) != Column_role::ignored;
    }));
}

std::string separator_name(char separator)
{
    return separator == '\t' ? "a tab" : "'" + std::string(1, separator) + "'";
}

// The column header of the index-th field, for messages.
std::string column(const Csv_layout& layout, std::size_t index)
{
    return "column " + quoted(layout.headers[index]);
}

[[noreturn]] __attribute__((noinline, cold)) void refuse_csv_score(const Csv_layout& layout,
                                                                   std::size_t index,
                                                                   std::string_view field,
                                                                   std::size_t line,
                                                                   Number_parse why)
{
    std::string what = column(layout, index) + ": " + quoted(field);
    if (why == Number_parse::out_of_range) {
        what += " is out of range";
    } else if (layout.decimal_comma && field.find('.') != std::string_view::npos) {
        what +=
            " is not a score: with decimal commas, '.' is neither a decimal point nor "
            "accepted between thousands";
    } else if (!layout.decimal_comma && field.find(',') != std::string_view::npos) {
        what +=
            " is not a score: the decimal point is '.' (--decimal-comma reads '70,5' as "
            "70.5)";
    } else {
        what += " is not a score";
    }
    throw Class_file_error(line, std::string(field), what);
}

// Reads a score field, trimmed and not empty; *text is what it was typed as in the C
// form, a copy in scratch where it holds a decimal comma.
double csv_score(const Csv_layout& layout, std::size_t index, std::string_view field,
                 std::size_t line, std::string& scratch, std::string_view& text)
{
    text = field;
    if (layout.decimal_comma) {
        const std::size_t comma = field.find(',');
        if (field.find('.') != std::string_view::npos) {
            refuse_csv_score(layout, index, field, line, Number_parse::invalid);
        }
        if (comma != std::string_view::npos) {
            const std::size_t at = scratch.size();
            scratch.append(field.data(), field.size());
            scratch[at + comma] = '.';
            text = std::string_view(scratch).substr(at, field.size());
        }
    }
    double x = 0;
    const Number_parse r = parse_score(text.data(), text.data() + text.size(), x);
    if (r != Number_parse::ok) {
        refuse_csv_score(layout, index, field, line, r);
    }
    return x;
}

[[noreturn]] __attribute__((noinline, cold)) void refuse_empty(const Csv_layout& layout,
                                                               std::size_t index, std::size_t line)
{
    std::string what = column(layout, index) + " is empty";
    if (layout.roles[index] == Column_role::homework) {
        what += " (--missing zero counts a missing mark as 0, --missing skip leaves it out)";
    }
    throw Class_file_error(line, "", what);
}

void check_name(std::string_view name, std::size_t line)
{
    if (holds_control(name)) {
        throw Class_file_error(line, std::string(name),
                               "the name " + quoted(name) + " holds a control character");
    }
}

}  // namespace

bool read_csv_header(std::string_view text, const Grading_options& options, Csv_layout& out)
{
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    const bool insist = options.input == Input_kind::csv;
    if (!insist && !text.empty() && text.front() == '#') {
        return false;
    }
    // The separator that makes the most known headers, as a sniffer would find it.
    char separator = options.separator;
    std::vector<std::string> fields;
    if (separator != 0) {
        fields = header_fields(text, separator);
    } else {
        std::size_t best = 0;
        for (const char candidate : {',', ';', '\t'}) {
            std::vector<std::string> f = header_fields(text, candidate);
            const std::size_t known = known_columns(f);
            if (known > best || separator == 0) {
                best = known;
                separator = candidate;
                fields = std::move(f);
            }
        }
    }
    if (!insist && known_columns(fields) < 2) {
        return false;
    }
    if (!line_fits(text.size())) {
        throw line_too_long(1);
    }

    Csv_layout layout;
    layout.separator = separator;
    layout.decimal_comma = options.decimal_comma || separator == ';';
    layout.missing = options.missing;
    bool name = false;
    bool first = false;
    bool last = false;
    bool midterm = false;
    bool final = false;
    bool homework = false;
    for (const std::string& field : fields) {
        Column_role role = role_of(field);
        bool* seen = nullptr;
        switch (role) {
            case Column_role::name:
                seen = &name;
                break;
            case Column_role::first_name:
                seen = &first;
                break;
            case Column_role::last_name:
                seen = &last;
                break;
            case Column_role::midterm:
                seen = &midterm;
                break;
            case Column_role::final:
                seen = &final;
                break;
            case Column_role::homework:
                homework = true;
                break;
            case Column_role::ignored:
                break;
        }
        if (seen != nullptr) {
            if (*seen) {
                throw Class_file_error(
                    1, field, "the header names the column " + quoted(trim(field, 0)) + " twice");
            }
            *seen = true;
        }
        layout.roles.push_back(role);
        layout.headers.push_back(field);
    }
    // A name column wins over a pair of first and last names.
    if (name) {
        for (Column_role& role : layout.roles) {
            if (role == Column_role::first_name || role == Column_role::last_name) {
                role = Column_role::ignored;
            }
        }
    }
    std::vector<std::string> missing;
    if (!name && !(first && last)) {
        missing.emplace_back(first  ? "'last name'"
                             : last ? "'first name'"
                                    : "'name' (or 'student', or 'first name' and 'last name')");
    }
    if (!midterm) {
        missing.emplace_back("'midterm'");
    }
    if (!final) {
        missing.emplace_back("'final'");
    }
    if (!homework) {
        missing.emplace_back("homework ('hw...' or 'homework...')");
    }
    if (!missing.empty()) {
        std::string what = "the header line has no column for ";
        for (std::size_t i = 0; i != missing.size(); ++i) {
            what += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
        }
        what += " (fields separated by " + separator_name(separator) + ")";
        throw Class_file_error(1, std::string(text.substr(0, 200)), what);
    }
    out = std::move(layout);
    return true;
}

// Flattened, as the plain reader is: it is the loop of a CSV class.
__attribute__((flatten)) bool parse_csv_line(std::string_view text, std::size_t line,
                                             const Csv_layout& layout, Class_line& out,
                                             Homework& hw, std::string& scratch)
{
    const char* p = text.data();
    const char* last = p + text.size();
    if (p != last && last[-1] == '\r') {
        --last;
    }
    if (!line_fits(static_cast<std::size_t>(last - p))) {
        throw line_too_long(line);
    }
    const char separator = layout.separator;
    // A row of empty cells is what a spreadsheet writes for an empty row.
    {
        const char* q = p;
        while (q != last && (*q == separator || *q == ' ')) {
            ++q;
        }
        if (q == last) {
            return false;
        }
    }
    // Every view into scratch stays put: what is copied there for a line, names and
    // scores, is at most twice the line's length.
    scratch.clear();
    scratch.reserve(2 * static_cast<std::size_t>(last - p) + 2);
    hw.scores.clear();
    hw.texts.clear();

    const std::size_t columns = layout.roles.size();
    std::string_view name;
    std::string_view first_name;
    std::string_view last_name;
    std::size_t last_name_index = 0;
    Class_line fields{};
    std::size_t index = 0;
    for (;; ++index) {
        const std::string_view field = next_csv_field(p, last, separator, scratch, line);
        if (index < columns) {
            const Column_role role = layout.roles[index];
            if (role == Column_role::homework) {
                std::string_view typed;
                if (!field.empty()) {
                    hw.scores.push_back(csv_score(layout, index, field, line, scratch, typed));
                    hw.texts.push_back(typed);
                } else if (layout.missing == Missing_marks::zero) {
                    hw.scores.push_back(0);
                    hw.texts.emplace_back("0");
                } else if (layout.missing == Missing_marks::error) {
                    refuse_empty(layout, index, line);
                }
            } else if (role == Column_role::midterm || role == Column_role::final) {
                if (field.empty()) {
                    refuse_empty(layout, index, line);
                }
                if (role == Column_role::midterm) {
                    fields.midterm =
                        csv_score(layout, index, field, line, scratch, fields.midterm_text);
                } else {
                    fields.final =
                        csv_score(layout, index, field, line, scratch, fields.final_text);
                }
            } else if (role == Column_role::name) {
                if (field.empty()) {
                    refuse_empty(layout, index, line);
                }
                name = field;
            } else if (role == Column_role::first_name) {
                first_name = field;
            } else if (role == Column_role::last_name) {
                last_name = field;
                last_name_index = index;
            }
        }
        if (p == last) {
            break;
        }
        ++p;
    }
    if (index + 1 != columns) {
        throw Class_file_error(line, "",
                               "the line has " + std::to_string(index + 1) +
                                   (index == 0 ? " field" : " fields") + ", the header " +
                                   std::to_string(columns) + " (fields separated by " +
                                   separator_name(separator) + ")");
    }
    if (name.empty()) {
        if (first_name.empty() && last_name.empty()) {
            refuse_empty(layout, last_name_index, line);
        }
        if (first_name.empty() || last_name.empty()) {
            name = first_name.empty() ? last_name : first_name;
        } else {
            const std::size_t at = scratch.size();
            scratch.append(last_name.data(), last_name.size());
            scratch += ", ";
            scratch.append(first_name.data(), first_name.size());
            name = std::string_view(scratch).substr(at);
        }
    }
    check_name(name, line);
    if (hw.scores.empty()) {
        throw Class_file_error(line, std::string(name), quoted(name) + ": " + kNoHomework);
    }
    fields.name = name;
    out = fields;
    return true;
}

// ---------------------------------------------------------------------------------------
// The input's encoding.

std::size_t Text_source::read(char* buf, std::size_t room)
{
    if (encoding_ == Encoding::unknown) {
        while (head_size_ != sizeof head_) {
            const std::size_t n = read_(head_ + head_size_, sizeof head_ - head_size_);
            if (n == 0) {
                // A terminal's end of input is told once.
                head_ended_ = true;
                in_ended_ = true;
                break;
            }
            head_size_ += n;
        }
        const auto* b = reinterpret_cast<const unsigned char*>(head_);
        encoding_ = Encoding::utf8;
        if (head_size_ >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
            head_at_ = 3;
        } else if (head_size_ >= 2 &&
                   ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
            encoding_ = b[0] == 0xFF ? Encoding::utf16le : Encoding::utf16be;
            head_at_ = 2;
            in_.assign(head_ + 2, head_ + head_size_);
            in_end_ = in_.size();
            head_at_ = head_size_;
        } else if (head_size_ == 4 && ((b[0] != 0 && b[1] == 0 && b[2] != 0 && b[3] == 0) ||
                                       (b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] != 0))) {
            throw Class_file_error(1, "",
                                   "the input looks like UTF-16 without a byte-order mark: "
                                   "save it as UTF-8, or as UTF-16 with a byte-order mark");
        }
    }
    if (encoding_ != Encoding::utf8) {
        return read_utf16(buf, room);
    }
    if (head_at_ != head_size_) {
        const std::size_t n = std::min(room, head_size_ - head_at_);
        std::memcpy(buf, head_ + head_at_, n);
        head_at_ += n;
        return n;
    }
    return head_ended_ ? 0 : read_(buf, room);
}

// Reads more UTF-16 bytes, keeping the unread ones; false once the input has ended.
bool Text_source::fill_units()
{
    if (in_ended_) {
        return false;
    }
    std::copy(in_.begin() + static_cast<std::ptrdiff_t>(in_at_),
              in_.begin() + static_cast<std::ptrdiff_t>(in_end_), in_.begin());
    in_end_ -= in_at_;
    in_at_ = 0;
    in_.resize(std::size_t{64} << 10);
    const std::size_t n = read_(in_.data() + in_end_, in_.size() - in_end_);
    in_ended_ = n == 0;
    in_end_ += n;
    return n != 0;
}

std::size_t Text_source::read_utf16(char* buf, std::size_t room)
{
    const bool little = encoding_ == Encoding::utf16le;
    const auto unit_at = [this, little](std::size_t at) {
        const auto lo = static_cast<unsigned char>(in_[at + (little ? 0 : 1)]);
        const auto hi = static_cast<unsigned char>(in_[at + (little ? 1 : 0)]);
        return static_cast<unsigned>(hi << 8 | lo);
    };
    std::size_t got = 0;
    while (got != room) {
        if (out_at_ != out_size_) {
            buf[got++] = out_[out_at_++];
            continue;
        }
        // A surrogate pair needs four bytes at hand.
        if (in_end_ - in_at_ < 4 && !in_ended_) {
            if (got != 0) {
                break;
            }
            fill_units();
            continue;
        }
        if (in_end_ - in_at_ < 2) {
            if (in_end_ != in_at_) {
                throw Class_file_error(lines_ + 1, "",
                                       "the UTF-16 input ends in the middle of a character");
            }
            break;
        }
        unsigned c = unit_at(in_at_);
        in_at_ += 2;
        if (c >= 0xD800 && c <= 0xDFFF) {
            const bool paired = c < 0xDC00 && in_end_ - in_at_ >= 2 && unit_at(in_at_) >= 0xDC00 &&
                                unit_at(in_at_) <= 0xDFFF;
            if (!paired) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%04X", c);
                throw Class_file_error(lines_ + 1, "",
                                       std::string("the UTF-16 input holds an unpaired "
                                                   "surrogate, U+") +
                                           hex);
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (unit_at(in_at_) - 0xDC00);
            in_at_ += 2;
        }
        if (c < 0x80) {
            lines_ += c == '\n' ? 1 : 0;
            buf[got++] = static_cast<char>(c);
            continue;
        }
        out_at_ = 0;
        if (c < 0x800) {
            out_[0] = static_cast<char>(0xC0 | c >> 6);
            out_[1] = static_cast<char>(0x80 | (c & 0x3F));
            out_size_ = 2;
        } else if (c < 0x10000) {
            out_[0] = static_cast<char>(0xE0 | c >> 12);
            out_[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out_[2] = static_cast<char>(0x80 | (c & 0x3F));
            out_size_ = 3;
        } else {
            out_[0] = static_cast<char>(0xF0 | c >> 18);
            out_[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out_[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out_[3] = static_cast<char>(0x80 | (c & 0x3F));
            out_size_ = 4;
        }
    }
    return got;
}

}  // namespace fails_bench
