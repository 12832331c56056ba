// exact_grade: a grade worked out exactly, in decimal, from each score's shortest decimal
// form: the form a score was typed in whenever it has at most 15 significant digits.
#ifndef FAILS_BENCH_SRC_EXACT_GRADE_H
#define FAILS_BENCH_SRC_EXACT_GRADE_H

#include <gmp.h>

#include <string>
#include <string_view>
#include <vector>

#include "grade_terms.h"

namespace fails_bench {

// A student's scores as typed: views into the line being graded. homework holds every
// homework score in the order of the line.
struct Typed_scores {
    std::string_view midterm;
    std::string_view final;
    const std::vector<std::string_view>* homework;
};

// Owns one GMP integer for the length of a scope.
struct Integer {
    Integer() { mpz_init(z); }
    Integer(const Integer&) = delete;
    Integer& operator=(const Integer&) = delete;
    ~Integer() { mpz_clear(z); }
    mpz_t z;
};

// An exact grade, value times ten to the power exponent. Its integer is set up on first
// use only, so that a student whom double arithmetic decides costs nothing here.
struct Exact_grade {
    Exact_grade() = default;
    Exact_grade(const Exact_grade&) = delete;
    Exact_grade& operator=(const Exact_grade&) = delete;
    ~Exact_grade()
    {
        if (ready) {
            mpz_clear(value);
        }
    }
    bool ready = false;
    mpz_t value;
    long exponent = 0;
};

// Sets exact to the exact grade of t. Every score of t must be finite.
void set_exact_grade(Exact_grade& exact, const Grade_terms& t);

// True when the exact grade is below 60.
bool exact_fails(const Exact_grade& exact);

// Appends the exact grade, rounded half-even to 12 significant digits, in the form of
// printf's %g without trailing zeros. When failing and that would read 60 or more, as
// many more digits as keep it below 60. An exact zero is "0".
void append_exact_grade(std::string& out, const Exact_grade& exact, bool failing);

}  // namespace fails_bench

#endif
