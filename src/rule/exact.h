// exact: a student graded by a rule in big rationals, from the scores as typed, for the
// students whose grade double arithmetic cannot place for certain.
//
// A rational is kept as a numerator and a positive denominator that are never reduced:
// reducing costs a gcd at every step, which on a score typed with half a million digits
// takes far longer than the few products that the grade needs. Sums are added in a
// balanced tree, so that one std::int64_t number among many short ones is carried through a few
// additions only. Boost's cpp_int throws std::bad_alloc when memory runs short.
#ifndef FAILS_BENCH_SRC_RULE_EXACT_H
#define FAILS_BENCH_SRC_RULE_EXACT_H

#include <boost/multiprecision/cpp_int.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rule/judge.h"

namespace fails_bench {

// Without expression templates: each operation makes its value, and none keeps a reference
// to a temporary for later.
using Big = boost::multiprecision::number<boost::multiprecision::cpp_int_backend<>,
                                          boost::multiprecision::et_off>;

// mantissa × 10^exponent.
struct Big_decimal {
    Big mantissa;
    std::int64_t exponent = 0;
};

// num / den × 10^exponent, den > 0, not reduced. The power of ten is kept apart: the
// decimals a grade is made of carry it, and in a product it would make every division std::int64_t.
struct Fraction {
    Big num;
    Big den;
    std::int64_t exponent = 0;
};

struct Exact_rule {
    std::vector<Big_decimal> fractions;  // each component's weight over 100
    std::vector<Big_decimal> at_least;   // zero where a component has none
    Big_decimal pass;
    std::vector<Big_decimal> cut_offs;
    Big_decimal step;
};

// A share worked out exactly, beside its double and that double's error bound, which
// order most pairs without a product of big integers; and the score and maximum it was
// worked from, which the points summary adds up.
struct Exact_share {
    Fraction value;
    double share = 0;
    double error = 0;
    Big_decimal score;
    Big_decimal maximum;
};

struct Exact_scratch {
    std::vector<Exact_share> shares;
    std::vector<std::size_t> order;  // of shares, lowest first; equal shares in cell order
    std::vector<Fraction> terms;
    std::vector<Big_decimal> sums;
    std::vector<Big_decimal> maxima;
    std::vector<std::pair<std::uint64_t, Big>> powers;  // of ten, as last worked out
    Rule_decimal decimal;
    std::string digits;
    std::string shown;
};

Big_decimal big_decimal(const Rule_decimal& d);

// The rule's numbers for the exact path.
Exact_rule make_exact_rule(const Compiled_rule& rule);

// Grades the student exactly; every component has enough scores.
Rule_judgement judge_exactly(const Compiled_rule& rule, Rule_cells& cells, Exact_scratch& scratch,
                             std::string& grade);

}  // namespace fails_bench

#endif
