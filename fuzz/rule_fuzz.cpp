// Feeds arbitrary bytes to a course's rule and a class graded by it: the bytes up to the
// first NUL are the rule, those after it the class (a small CSV class when there is none).
// A rule is read or refused, and a rule read, written out and read again, is written the
// same; the class is graded or refused, the same on one thread in short blocks as on two in
// large ones; and no message holds a control byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fails_bench/class_grading.h"
#include "fails_bench/printable.h"
#include "fails_bench/rule.h"
#include "report_testing.h"

using namespace fails_bench;

namespace {

constexpr std::string_view kClass =
    "Name,Midterm,Final,HW 1,HW 2,Quiz 1,Quiz 2 [Total Pts: 9 Score],Lab\n"
    "Ann,86,86,21,EX,7,8,1\nBob,40,,60,70,,9,2\nCy,90.5,59.99,100,0,9,1e-5,3\n";

// The report and the first fault of a grading, as one text to compare.
std::string outcome(std::string_view text, const Grading_options& options)
{
    std::string out;
    try {
        const Class_summary summary = grade_class_input(
            Short_reads{std::string(text), 7}, [&out](std::string_view line) { out += line; },
            options);
        out += "passed " + std::to_string(summary.passed) + ", failed " +
               std::to_string(summary.failed) + ", ungraded " +
               std::to_string(summary.ungraded.size());
    } catch (const Class_file_error& e) {
        if (holds_control(e.what())) {
            std::abort();
        }
        out += "refused at " + std::to_string(e.line) + ": " + e.what();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = bytes.find('\0');
    const std::string_view rule_bytes = bytes.substr(0, cut);
    const std::string_view text = cut == std::string_view::npos ? kClass : bytes.substr(cut + 1);
    Rule rule;
    try {
        rule = parse_rule(rule_bytes);
    } catch (const Class_input_errors& e) {
        for (const Class_file_error& fault : e.errors) {
            if (holds_control(fault.what())) {
                std::abort();
            }
        }
        return 0;
    } catch (const Class_file_error& e) {
        if (holds_control(e.what())) {
            std::abort();
        }
        return 0;
    }
    const std::string written = rule_text(rule);
    if (rule_text(parse_rule(written)) != written) {
        std::abort();
    }
    Grading_options options;
    options.rule = std::make_shared<const Rule>(rule);
    options.all = true;
    options.incomplete = Incomplete::report;
    options.missing = rule.empty_given ? rule.empty : Missing_marks::skip;
    options.threads = 1;
    options.block_bytes = 64;
    const std::string one = outcome(text, options);
    options.threads = 2;
    options.block_bytes = std::size_t{1} << 16;
    if (outcome(text, options) != one) {
        std::abort();
    }
    return 0;
}
