/*
 * Splits the failing students out of a class and returns them in class order. The deque walk
 * copies passing ones to the front, so they stay behind in reverse; the list and vector share an
 * erasing loop that keeps order.
 */
#include "split_methods.h"

#include "grade.h"

std::deque<Student_info> extract_fails_deque(std::deque<Student_info>& students)
{
    std::deque<Student_info> fail;
    const std::deque<Student_info>::size_type entry_size = students.size();
    std::deque<Student_info>::size_type counter = 0;
    while (counter != students.size()) {
        if (fgrade(students[counter])) {
            fail.push_back(students[counter]);
        } else {
            // Growing a deque at either end moves no element, so the reference stays good.
            students.insert(students.begin(), students[counter]);
            // The insertion shifted this record to counter + 1, so a pass advances by two.
            ++counter;
        }
        ++counter;
    }
    // Three students with one failing have grown to five; the two front copies stay.
    students.resize(entry_size - fail.size());
    return fail;
}

namespace {

// The loop both erasing methods share, on whichever container.
template <class Seq>
Seq erase_fails(Seq& students)
{
    Seq fail;
    auto iter = students.begin();
    while (iter != students.end()) {
        if (fgrade(*iter)) {
            fail.push_back(*iter);
            iter = students.erase(iter);
        } else {
            ++iter;
        }
    }
    return fail;
}

}  // namespace

std::list<Student_info> extract_fails_list(std::list<Student_info>& students)
{
    return erase_fails(students);
}

std::vector<Student_info> extract_fails_erase(std::vector<Student_info>& students)
{
    return erase_fails(students);
}
