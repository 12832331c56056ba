// The report's lines as each form writes them, and their order once the parts are merged.
#include "grading/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exact/exact_grade.h"
#include "exact/terms.h"
#include "exact/verdict.h"

using namespace fails_bench;

namespace {

// Adds a student of the given name who grades 22 (10, 20 and 30) to part.
void add_student(Report_part& part, std::string_view name, Report_style style)
{
    std::vector<double> hw{30};
    const Grade_terms t = grade_terms(10, 20, hw.data(), hw.data() + hw.size());
    Exact_grade exact;
    add_fail(part, name, t, judge(t, exact), exact, nullptr, style);
}

// The whole report of parts, each a list of names, in the given style.
std::string report_of(const std::vector<std::vector<std::string>>& parts, Report_style style)
{
    Fail_report report;
    for (const std::vector<std::string>& names : parts) {
        Report_part& part = report.parts.emplace_back();
        for (const std::string& name : names) {
            add_student(part, name, style);
        }
        finish_part(part);
    }
    std::string out;
    for_each_line(
        report, [&out](std::string_view line) { out += line; }, style);
    return out;
}

TEST(FailReport, CsvShowsEveryNameAsTextAndTextAsItIs)
{
    const struct {
        std::string name;
        std::string csv_field;
    } cases[] = {
        // A spreadsheet would run these: a ' before them shows them as text.
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"+cmd", "'+cmd"},
        {"-1", "'-1"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        // Quoted as RFC 4180 asks, and only then.
        {"Smith, Jr.", "\"Smith, Jr.\""},
        {"a\"b", "\"a\"\"b\""},
        {"Ann", "Ann"},
        {"x=1", "x=1"},
        // Past leading spaces, as a spreadsheet reads them.
        {" =1+2", "' =1+2"},
        {"  -1", "'  -1"},
        // A name that starts with a ' has one more, so that it never prints as a name
        // defused above: '=1+2 and =1+2 stay apart.
        {"'=1+2", "''=1+2"},
        {"'Bob", "''Bob"},
        {"' ", "'' "},
        {"Bob'", "Bob'"},
        {" Ann", " Ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(report_of({{c.name}}, Report_style{Report_form::csv, false}),
                  "name,grade\n" + c.csv_field + ",22\n");
        EXPECT_EQ(report_of({{c.name}}, Report_style{Report_form::csv, true}),
                  "name,grade,result\n" + c.csv_field + ",22,fail\n");
        EXPECT_EQ(report_of({{c.name}}, Report_style{Report_form::text, true}),
                  c.name + " 22 fail\n");
    }
}

TEST(FailReport, MergedInTheOrderOfTheNamesAsRead)
{
    // '+' '-' '=' '@' 'B' is the order of the names' bytes; a ' written before some of them
    // must not change it, and namesakes keep the order of their parts.
    const std::vector<std::vector<std::string>> parts = {
        {"Bob", "=x", "-1", "Bob,Jr"}, {"+cmd", "=x", "@SUM(A1)"}, {"-1", "Bob"}};
    EXPECT_EQ(report_of(parts, Report_style{Report_form::csv, false}),
              "name,grade\n"
              "'+cmd,22\n"
              "'-1,22\n"
              "'-1,22\n"
              "'=x,22\n"
              "'=x,22\n"
              "'@SUM(A1),22\n"
              "Bob,22\n"
              "Bob,22\n"
              "\"Bob,Jr\",22\n");
    EXPECT_EQ(report_of(parts, Report_style{Report_form::text, false}),
              "+cmd 22\n-1 22\n-1 22\n=x 22\n=x 22\n@SUM(A1) 22\nBob 22\nBob 22\nBob,Jr 22\n");
    EXPECT_EQ(report_of({}, Report_style{Report_form::csv, true}), "name,grade,result\n");
    EXPECT_EQ(report_of({{}}, Report_style{Report_form::text, false}), "");
}

TEST(FailReport, ManyPartsMergeAsOneStableSortOfTheirLines)
{
    // Names that tie on their first eight bytes, or wholly, across parts and within one;
    // among them the name whose key is the largest there is. Each student's homework is
    // their place in the class, so that namesakes' lines differ and a reordering shows.
    const std::vector<std::string> names = {"Ann",
                                            "Annabelle1",
                                            "Annabelle2",
                                            "Annabelle",
                                            "Bo",
                                            "\xff\xff\xff\xff\xff\xff\xff\xff",
                                            "\xff\xff\xff\xff\xff\xff\xff\xff\xff",
                                            "Zed",
                                            "A"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
    std::uniform_int_distribution<std::size_t> size(0, 6);
    const Report_style style{Report_form::text, false};
    for (const std::size_t part_count : {1U, 2U, 5U, 37U}) {
        SCOPED_TRACE(part_count);
        Fail_report report;
        std::vector<std::pair<std::string, std::string>> lines;  // name, line
        for (std::size_t p = 0; p != part_count; ++p) {
            Report_part& part = report.parts.emplace_back();
            for (std::size_t n = size(random); n != 0; --n) {
                const std::string& name = names[pick(random)];
                std::vector<double> hw{static_cast<double>(lines.size())};
                const Grade_terms t = grade_terms(10, 20, hw.data(), hw.data() + hw.size());
                Exact_grade exact;
                const std::size_t at = part.text.size();
                add_fail(part, name, t, judge(t, exact), exact, nullptr, style);
                lines.emplace_back(name, part.text.substr(at));
            }
            finish_part(part);
        }
        std::stable_sort(lines.begin(), lines.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        std::string want;
        for (const auto& line : lines) {
            want += line.second;
        }
        std::string got;
        for_each_line(
            report, [&got](std::string_view line) { got += line; }, style);
        EXPECT_EQ(got, want);
    }
}

}  // namespace
