#include "Student_info.h"

bool compare(const Student_info& x, const Student_info& y)
{
    return x.name < y.name;
}

std::istream& read(std::istream& is, Student_info& s)
{
    is >> s.name >> s.midterm >> s.final;
    read_hw(is, s.homework);
    return is;
}

std::istream& read_hw(std::istream& in, std::vector<double>& hw)
{
    // End of file alone still lets this run: it then yields no homework and clears the
    // state, so a record whose final score ends the input still counts as read.
    if (in) {
        hw.clear();

        double x;
        while (in >> x) {
            hw.push_back(x);
        }

        // The token that stopped the loop belongs to the next record.
        in.clear();
    }
    return in;
}
