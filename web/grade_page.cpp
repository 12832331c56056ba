// grade_page: the library's entry for the page grade_class.html. The page hands it a
// gradebook's bytes and the choices of its controls; it grades them as grade_class --all
// does, with the matching options, and hands back the report, the messages grade_class
// writes on standard error, each worded with the page's controls, and the counts, as JSON.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fails_bench/class_file_error.h"
#include "fails_bench/class_grading.h"
#include "fails_bench/grading_options.h"
#include "fails_bench/printable.h"
#include "fails_bench/rule.h"
#include "page_words.h"

namespace grade_page {

namespace {

// One message beside the report: its line of the input (0 for none), as the page shows it,
// and the library's own text within it, which grade_class's line holds too.
struct Message {
    std::size_t line = 0;
    std::string shown;
    std::string text;
};

// What one grading gives the page.
struct Outcome {
    int status = 0;  // grade_class's exit status: 0, 1 refused, 3 some not graded
    std::string report;
    std::vector<Message> messages;
    std::size_t pass = 0;
    std::size_t fail = 0;
    std::size_t not_graded = 0;
};

// The choices of the page's controls, each as grade_class's option of the same name takes
// it; an empty text is the option not given.
struct Choices {
    bool csv = false;
    std::string missing;
    std::string incomplete;
    std::string separator;
    std::string decimal;
    std::string sheet;
    std::string encoding;
    std::string rule;
};

void append_json_string(std::string& out, std::string_view s)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string json_of(const Outcome& o)
{
    std::string out = "{\"status\":" + std::to_string(o.status) +
                      ",\"pass\":" + std::to_string(o.pass) +
                      ",\"fail\":" + std::to_string(o.fail) +
                      ",\"notGraded\":" + std::to_string(o.not_graded) + ",\"report\":";
    append_json_string(out, o.report);
    out += ",\"messages\":[";
    for (std::size_t i = 0; i != o.messages.size(); ++i) {
        const Message& m = o.messages[i];
        out += (i == 0 ? "{\"line\":" : ",{\"line\":") + std::to_string(m.line) + ",\"shown\":";
        append_json_string(out, m.shown);
        out += ",\"text\":";
        append_json_string(out, m.text);
        out += '}';
    }
    return out + "]}";
}

void add_message(Outcome& o, std::size_t line, std::string shown, std::string text)
{
    o.messages.push_back(Message{line, std::move(shown), std::move(text)});
}

// The options that grade_class's command line would make of the choices; a choice it
// would refuse as a usage error is thrown as std::invalid_argument, in its words.
fails_bench::Grading_options options_of(const Choices& c)
{
    fails_bench::Grading_options options;
    options.threads = 1;
    options.all = true;
    options.output = c.csv ? fails_bench::Report_form::csv : fails_bench::Report_form::text;
    if (c.missing == "zero") {
        options.missing = fails_bench::Missing_marks::zero;
    } else if (c.missing == "skip") {
        options.missing = fails_bench::Missing_marks::skip;
    }
    if (c.incomplete == "report") {
        options.incomplete = fails_bench::Incomplete::report;
    }
    if (c.separator == "," || c.separator == ";") {
        options.separator = c.separator[0];
    } else if (c.separator == "tab") {
        options.separator = '\t';
    }
    options.decimal_comma = c.decimal == "comma";
    options.decimal_point = c.decimal == "point";
    options.sheet = c.sheet;
    if (!c.encoding.empty() && !fails_bench::known_encoding(c.encoding)) {
        throw std::invalid_argument("unknown encoding '" + fails_bench::printable(c.encoding) +
                                    "': this page cannot read it (it reads UTF-8, UTF-16, "
                                    "UTF-32, Windows-1252, and the encodings its build knows)");
    }
    options.encoding = c.encoding;
    if (c.rule.find_first_not_of(" \t\r\n") != std::string::npos) {
        // Thrown as Class_input_errors, every bad line of the rule at once.
        const fails_bench::Rule rule = fails_bench::parse_rule(c.rule);
        if (c.missing.empty() && rule.empty_given) {
            options.missing = rule.empty;
        }
        options.rule = std::make_shared<const fails_bench::Rule>(rule);
    }
    return options;
}

// Grades the bytes as grade_class run on them with the choices' options and --all.
Outcome grade(std::string_view bytes, const Choices& c)
{
    Outcome o;
    fails_bench::Grading_options options;
    try {
        options = options_of(c);
    } catch (const std::invalid_argument& e) {
        o.status = 2;
        add_message(o, 0, e.what(), e.what());
        return o;
    } catch (const fails_bench::Class_input_errors& e) {
        for (const fails_bench::Class_file_error& fault : e.errors) {
            const std::string said =
                "the rule, line " + std::to_string(fault.line) + ": " + fault.what();
            add_message(o, 0, said, said);
        }
        o.status = 1;
        return o;
    } catch (const fails_bench::Class_file_error& e) {
        const std::string said = std::string("the rule: ") + e.what();
        add_message(o, 0, said, said);
        o.status = 1;
        return o;
    }
    options.remark = [&o](const fails_bench::Class_note& note) {
        add_message(o, note.line, worded(note), std::string(note.text));
    };
    std::size_t at = 0;
    const fails_bench::Read_some read = [bytes, &at](char* buf, std::size_t room) {
        const std::size_t n = std::min(room, bytes.size() - at);
        std::memcpy(buf, bytes.data() + at, n);
        at += n;
        return n;
    };
    fails_bench::Class_summary summary;
    try {
        summary = fails_bench::grade_class_input(
            read, [&o](std::string_view line) { o.report += line; }, options);
    } catch (const fails_bench::Class_input_errors& e) {
        for (const fails_bench::Class_file_error& fault : e.errors) {
            add_message(o, fault.line, worded(fault), fault.what());
        }
        if (e.more != 0) {
            const std::string more = std::to_string(e.more) + " more " +
                                     (e.more == 1 ? "line" : "lines") + " with errors not shown";
            add_message(o, 0, more, more);
        }
        o.status = 1;
    } catch (const fails_bench::Class_file_error& e) {
        add_message(o, e.line, worded(e), e.what());
        o.status = 1;
    } catch (const std::bad_alloc&) {
        add_message(o, 0, "out of memory", "out of memory");
        o.status = 1;
    } catch (const std::exception& e) {
        add_message(o, 0, e.what(), e.what());
        o.status = 1;
    }
    if (o.status == 1) {
        o.report.clear();
        o.pass = o.fail = 0;
        return o;
    }
    for (const fails_bench::Ungraded_student& u : summary.ungraded) {
        add_message(o, u.line, "not graded: " + worded(u), u.what());
    }
    o.not_graded = summary.ungraded.size();
    o.pass = summary.passed;
    o.fail = summary.failed;
    // As grade_class says it after its report.
    const std::size_t students = o.pass + o.fail + o.not_graded;
    std::string told = std::to_string(students) + (students == 1 ? " student: " : " students: ") +
                       std::to_string(o.pass) + " pass, " + std::to_string(o.fail) + " fail";
    if (o.not_graded != 0) {
        told += ", " + std::to_string(o.not_graded) + " not graded (" +
                (options.rule != nullptr ? "listed as incomplete" : "not in the report") + ")";
        o.status = 3;
    }
    add_message(o, 0, told, told);
    return o;
}

// A copy of text that the page frees with free().
char* handed_over(const std::string& text)
{
    auto* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out != nullptr) {
        std::memcpy(out, text.c_str(), text.size() + 1);
    }
    return out;
}

}  // namespace

}  // namespace grade_page

// The page's one call: the gradebook's size bytes at data, whether the report is wanted as
// CSV, and the choices in the order of the page's controls, each a NUL-terminated text as
// grade_class's option of that name takes its value (empty: not given). Returns the outcome as
// JSON, for the page to free; null only when there is no memory left even for that.
extern "C" EMSCRIPTEN_KEEPALIVE char* grade_page_run(const char* data, std::size_t size, int csv,
                                                     const char* missing, const char* incomplete,
                                                     const char* sheet, const char* separator,
                                                     const char* decimal, const char* encoding,
                                                     const char* rule)
{
    try {
        grade_page::Choices c;
        c.csv = csv != 0;
        c.missing = missing;
        c.incomplete = incomplete;
        c.separator = separator;
        c.decimal = decimal;
        c.sheet = sheet;
        c.encoding = encoding;
        c.rule = rule;
        return grade_page::handed_over(
            grade_page::json_of(grade_page::grade(std::string_view(data, size), c)));
    } catch (const std::exception&) {
        return grade_page::handed_over(
            "{\"status\":1,\"pass\":0,\"fail\":0,\"notGraded\":0,\"report\":\"\","
            "\"messages\":[{\"line\":0,\"shown\":\"out of memory\",\"text\":\"out of "
            "memory\"}]}");
    }
}
