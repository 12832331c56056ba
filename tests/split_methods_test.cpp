#include "split_methods.h"

#include <gtest/gtest.h>

#include <deque>
#include <list>
#include <string>
#include <vector>

#include "fails_iters.h"
#include "split_fails.h"
#include "student_testing.h"

namespace {

// A class of twelve in which the students at the given positions pass; homework of
// different lengths makes a lost or mixed-up record show.
std::vector<Student_info> class_passing(const std::vector<bool>& passes)
{
    std::vector<Student_info> students;
    for (std::vector<bool>::size_type i = 0; i != passes.size(); ++i) {
        const std::string name(1, static_cast<char>('A' + i));
        students.push_back(passes[i] ? student(name, 90, 80, {70, 100})
                                     : student(name, 40, 50, std::vector<double>(i % 3 + 1, 30)));
    }
    return students;
}

template <class Seq>
std::vector<Student_info> as_vector(const Seq& seq)
{
    return std::vector<Student_info>(seq.begin(), seq.end());
}

// The benchmark suite times only methods that give the same failing students as
// extract_fails, in the same order, and keep every other student.
TEST(SplitMethods, GiveTheFailsOfExtractFails)
{
    const std::vector<bool> none(12, false);
    const std::vector<bool> all(12, true);
    const std::vector<bool> half = {true,  false, false, true, true, false,
                                    false, true,  false, true, true, false};
    for (const auto& passes : {none, half, all}) {
        const std::vector<Student_info> entry = class_passing(passes);
        SCOPED_TRACE(::testing::PrintToString(passes));

        std::vector<Student_info> reference_kept = entry;
        const std::vector<Student_info> fails = extract_fails(reference_kept);

        std::vector<Student_info> split_kept = entry;
        EXPECT_EQ(split_fails(split_kept), fails);
        std::deque<Student_info> deque_kept(entry.begin(), entry.end());
        EXPECT_EQ(as_vector(extract_fails_deque(deque_kept)), fails);
        std::list<Student_info> list_kept(entry.begin(), entry.end());
        EXPECT_EQ(as_vector(extract_fails_list(list_kept)), fails);
        std::vector<Student_info> erase_kept = entry;
        EXPECT_EQ(extract_fails_erase(erase_kept), fails);

        // extract_fails and its deque twin leave the passing students reversed; the
        // others keep their order.
        EXPECT_EQ(as_vector(deque_kept), reference_kept);
        const std::vector<Student_info> in_order(reference_kept.rbegin(), reference_kept.rend());
        EXPECT_EQ(split_kept, in_order);
        EXPECT_EQ(as_vector(list_kept), in_order);
        EXPECT_EQ(erase_kept, in_order);
    }
}

}  // namespace
