// exact_grade: a grade worked out exactly, in decimal, from the scores as they were typed,
// or, for a score known only as a double, from that double's shortest decimal form.
//
// The arithmetic is a sum of at most four decimals, each times a small weight, then halved
// twice and divided by five: aligned decimal digits and small multipliers, no division
// and no big multiplication. It is done here, on buffers each thread keeps, rather than
// with a big-integer library, whose allocator ends the process when memory runs short:
// running out of memory here is std::bad_alloc, like anywhere else.
#ifndef FAILS_BENCH_SRC_EXACT_EXACT_GRADE_H
#define FAILS_BENCH_SRC_EXACT_EXACT_GRADE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exact/terms.h"
#include "exact/typed_score.h"

namespace fails_bench {

// A student's scores as typed: views into the line being graded, each the whole text of a
// score that parse_score accepted. homework holds every homework score in the order of
// the line.
struct Typed_scores {
    std::string_view midterm;
    std::string_view final;
    const std::vector<Typed_score>* homework;
};

// An exact grade: (negative ? -1 : 1) × digits × 10^exponent, digits in decimal with no
// leading zero, empty for zero; and the scratch that working it out reuses, so that a
// thread that grades many students near the pass mark allocates only while its buffers
// grow. Memory grows with the longest line graded exactly, at most a few times its size.
struct Exact_grade {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
    // Scratch.
    std::string shortest[4];
    std::string shown;
    std::vector<std::string_view> candidates;
    std::vector<std::uint32_t> plus;
    std::vector<std::uint32_t> minus;
};

// Sets exact to the exact grade of t: from the scores as typed when typed is not null,
// from the shortest decimal form of each double of t otherwise. Every score must be
// finite. Throws std::bad_alloc when its buffers cannot grow.
void set_exact_grade(Exact_grade& exact, const Grade_terms& t, const Typed_scores* typed);

// True when the exact grade is below 60.
bool exact_fails(const Exact_grade& exact);

// Appends digits, whose first has the decimal exponent first_exponent and is not zero, as
// printf's %g writes them at this precision: fixed unless the exponent is below -4 or not
// below the precision, and without trailing zeros. The one writer of a grade's text, for
// every way of working it out.
void append_general(std::string& out, bool negative, std::string_view digits,
                    std::int64_t first_exponent, std::size_t precision);

// Appends the exact grade, rounded half-even to 12 significant digits, in the form of
// printf's %g without trailing zeros. When failing and that would read 60 or more, as
// many more digits as keep it below 60. An exact zero is "0".
void append_exact_grade(std::string& out, Exact_grade& exact, bool failing);

}  // namespace fails_bench

#endif
