/*
 * Feeds short CSV texts through read_bench_summary by way of string streams, so no file on disk is
 * needed. One test flattens the rows returned and compares them whole; the other walks a table of
 * bad texts and checks the line number and message each Summary_error carries.
 */
#include "bench_summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace cost_study;

namespace {

// Puts each row's members in the order method, passing, n, least_ns; FieldsAre matches by
// position, so the expectations must keep that order.
std::vector<std::tuple<std::string, std::string, std::size_t, double>> fields(
    const std::vector<Case_time>& cases)
{
    std::vector<std::tuple<std::string, std::string, std::size_t, double>> out;
    for (const Case_time& c : cases) {
        out.emplace_back(c.method, c.passing, c.n, c.least_ns);
    }
    return out;
}

// Columns are found by name in any order, others ignored, quoted fields unquoted, a CR
// before the line's end dropped: the rows come back whole and in order.
TEST(BenchSummary, ReadsEveryRowByColumnName)
{
    // The header's order differs from Case_time's, runs is a column the reader skips, and the last
    // two rows end without a CR. The doubled quotes in the second row come back as record_"flat".
    std::istringstream in(
        "n,least_ns,runs,passing,method\r\n"
        "1024,4.5e6,20,all,extract_fails\r\n"
        "2048,\"18700000.5\",20,all,\"record_\"\"flat\"\"\"\n"
        "16384,1662000,20,half,split_fails\n");
    using testing::ElementsAre;
    using testing::FieldsAre;
    EXPECT_THAT(fields(read_bench_summary(in)),
                ElementsAre(FieldsAre("extract_fails", "all", 1024, 4.5e6),
                            FieldsAre("record_\"flat\"", "all", 2048, 18700000.5),
                            FieldsAre("split_fails", "half", 16384, 1662000.0)));
}

// Each bad summary fails at its line, saying what is wrong with which field.
TEST(BenchSummary, RefusesWhatIsNotASummary)
{
    // Messages are compared exactly, so rewording one in the reader means changing it here. In 10x
    // the number parser stops at the x, short of the field's end; 0 and nan do parse, and are
    // refused by the checks on the value.
    const struct {
        const char* text;
        std::size_t line;
        const char* message;
    } cases[] = {
        {"", 1, "no header line"},
        {"method,passing,n\n", 1, "no column 'least_ns' in the header"},
        {"method,passing,n,least_ns\nsplit_fails,all,1024\n", 2, "3 fields where the header has 4"},
        {"method,passing,n,least_ns\nsplit_fails,all,1024,5\nsplit_fails,all,10x,5\n", 3,
         "'10x' is not a number of students (column n)"},
        {"method,passing,n,least_ns\nsplit_fails,all,0,5\n", 2,
         "'0' is not a number of students (column n)"},
        {"method,passing,n,least_ns\nsplit_fails,all,1024,5 ms\n", 2,
         "'5 ms' is not a time (column least_ns)"},
        {"method,passing,n,least_ns\nsplit_fails,all,1024,nan\n", 2,
         "'nan' is not a time (column least_ns)"},
        {"method,passing,n,least_ns\nsplit_fails,all,1024,-1\n", 2,
         "'-1' is not a time (column least_ns)"},
        {"method,passing,n,least_ns\n\"split_fails,all,1024,5\n", 2,
         "a quoted field is not closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        try {
            read_bench_summary(in);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "read without an error";
        } catch (const Summary_error& e) {
            EXPECT_EQ(e.line, c.line);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
