/*
 * Checks that the split methods agree across four record types. A class built from a pass pattern
 * is split by extract_fails as Student_info, and the names returned and kept become the reference.
 * The class is then converted to each record type and split again, first on each container
 * directly, then through run_case.
 */
#include "split_methods.h"

#include <gtest/gtest.h>

#include <deque>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "cost_cases.h"
#include "fails_bench/fails_iters.h"
#include "fails_bench/split_fails.h"
#include "records.h"
#include "student_testing.h"

using namespace cost_study;
using namespace fails_bench;

namespace {

// A class of twelve in which the students at the given positions pass; homework of
// different lengths makes a lost or mixed-up record show.
std::vector<Student_info> class_passing(const std::vector<bool>& passes)
{
    std::vector<Student_info> students;
    for (std::vector<bool>::size_type i = 0; i != passes.size(); ++i) {
        // Twelve positions give the names A to L without repeats, so a list of names shows both
        // which records are present and their order.
        const std::string name(1, static_cast<char>('A' + i));
        students.push_back(passes[i] ? student(name, 90, 80, {70, 100})
                                     : student(name, 40, 50, std::vector<double>(i % 3 + 1, 30)));
    }
    return students;
}

std::string name_of(const Student_info& s)
{
    return s.name;
}
std::string name_of(const Copy_only& s)
{
    return s.name;
}
// Reads the char array up to its first zero byte. to_record zeroes the record first, so a name
// shorter than the array, like the one-letter names here, is terminated.
template <class Flat>
std::string name_of(const Flat& s)
{
    return s.name;
}

template <class Seq>
std::vector<std::string> names(const Seq& seq)
{
    std::vector<std::string> out;
    for (const auto& s : seq) {
        out.push_back(name_of(s));
    }
    return out;
}

// Every method, on every kind of record and container, gives the failing students of
// extract_fails on Student_info in the same order and keeps every other one: the cost
// study times and counts only right answers.
template <class Record>
void check_methods(const std::vector<Student_info>& entry)
{
    std::vector<Student_info> reference_kept = entry;
    const std::vector<std::string> fails = names(extract_fails(reference_kept));
    const std::vector<std::string> reversed = names(reference_kept);
    // Passing records A, D and E are kept as E, D, A; read backwards they give the class order
    // that the erasing methods keep.
    const std::vector<std::string> in_order(reversed.rbegin(), reversed.rend());

    const std::vector<Record> records = as_records<Record>(entry);
    std::vector<Record> front = records;
    EXPECT_EQ(names(extract_fails(front)), fails);
    EXPECT_EQ(names(front), reversed);
    std::deque<Record> deque(records.begin(), records.end());
    EXPECT_EQ(names(extract_fails(deque)), fails);
    EXPECT_EQ(names(deque), reversed);
    std::vector<Record> erased = records;
    EXPECT_EQ(names(erase_fails(erased)), fails);
    EXPECT_EQ(names(erased), in_order);
    std::list<Record> list(records.begin(), records.end());
    EXPECT_EQ(names(erase_fails(list)), fails);
    EXPECT_EQ(names(list), in_order);
    std::list<Record> scattered = scattered_list(records, scatter_order(records.size()));
    // The order is checked before the split too, so a fault in scattering is not blamed on
    // erase_fails.
    EXPECT_EQ(names(scattered), names(records));
    EXPECT_EQ(names(erase_fails(scattered)), fails);
    std::vector<Record> split = records;
    EXPECT_EQ(names(split_fails(split)), fails);
    EXPECT_EQ(names(split), in_order);

    for (int index = 0; index != static_cast<int>(std::size(kMethodNames)); ++index) {
        SCOPED_TRACE(kMethodNames[index]);
        int calls = 0;
        // run_case returns a number, so only the count of failures is compared here. Both
        // callbacks add to calls, which must total two afterwards.
        EXPECT_EQ(run_case(
                      static_cast<Method>(index), records, scatter_order(records.size()),
                      [&calls] { ++calls; }, [&calls] { ++calls; }),
                  fails.size());
        EXPECT_EQ(calls, 2);
    }
}

TEST(SplitMethods, GiveTheFailsOfExtractFailsForEveryRecord)
{
    // With none passing, the kept part must come out empty; with all passing, the failing part
    // must.
    const std::vector<bool> none(12, false);
    const std::vector<bool> all(12, true);
    // A, D, E, H, J and K pass. B and C fail side by side, which would expose a loop that skips
    // the record after an erased one.
    const std::vector<bool> half = {true,  false, false, true, true, false,
                                    false, true,  false, true, true, false};
    for (const auto& passes : {none, half, all}) {
        SCOPED_TRACE(::testing::PrintToString(passes));
        const std::vector<Student_info> entry = class_passing(passes);
        check_methods<Student_info>(entry);
        check_methods<Copy_only>(entry);
        check_methods<Flat72>(entry);
        check_methods<Flat32>(entry);
    }
}

}  // namespace
