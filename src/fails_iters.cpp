#include "fails_iters.h"

#include <cstddef>

#include "grade.h"

std::vector<Student_info> extract_fails(std::vector<Student_info>& students)
{
    std::vector<Student_info> fail;
    const std::vector<Student_info>::size_type entry_size = students.size();

    try {
        std::vector<Student_info>::size_type counter = 0;
        while (counter != students.size()) {
            if (fgrade(students[counter])) {
                fail.push_back(students[counter]);
            } else {
                // Inserting at the front is the deliberate cost this routine exists to show.
                // vector::insert copies its argument before shifting, so passing an element
                // of the same vector is safe.
                students.insert(students.begin(), students[counter]);
                ++counter;
            }
            ++counter;
        }
    } catch (...) {
        // Everything in front of the entry records is a copy inserted above, and each
        // insert either completes or has no effect: dropping those copies restores the
        // class exactly as the caller gave it.
        students.erase(students.begin(), students.begin() + static_cast<std::ptrdiff_t>(
                                                                students.size() - entry_size));
        throw;
    }

    students.resize(entry_size - fail.size());
    return fail;
}
