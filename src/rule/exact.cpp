#include "rule/exact.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "exact/exact_grade.h"
#include "rule/decimal.h"

namespace fails_bench {

namespace {

constexpr double kRoundoff = std::numeric_limits<double>::epsilon() / 2;

// log10(2), a little below it, so that an estimate made with it errs low.
constexpr double kLog10Of2 = 0.30102999566398;

// x × 10^k, the power kept for the next call: a student's numbers share a few exponents.
void scale_up(Exact_scratch& s, Big& x, std::uint64_t k)
{
    if (k == 0 || x.is_zero()) {
        return;
    }
    for (const auto& power : s.powers) {
        if (power.first == k) {
            x *= power.second;
            return;
        }
    }
    constexpr std::size_t kKept = 8;
    if (s.powers.size() == kKept) {
        s.powers.erase(s.powers.begin());
    }
    s.powers.emplace_back(k, boost::multiprecision::pow(Big(10), static_cast<unsigned>(k)));
    x *= s.powers.back().second;
}

std::uint64_t magnitude(std::int64_t k)
{
    return static_cast<std::uint64_t>(k < 0 ? -k : k);
}

// digits read as a whole number, nineteen at a time: each step one product by a single limb.
Big short_integer(std::string_view digits)
{
    Big x;
    constexpr std::size_t kChunk = 19;
    std::size_t at = 0;
    const std::size_t head = digits.size() % kChunk;
    const auto chunk_value = [&digits](std::size_t from, std::size_t count) {
        std::uint64_t v = 0;
        for (std::size_t i = from; i != from + count; ++i) {
            v = 10 * v + static_cast<std::uint64_t>(digits[i] - '0');
        }
        return v;
    };
    if (head != 0) {
        x = chunk_value(0, head);
        at = head;
    }
    constexpr std::uint64_t kChunkPower = 10000000000000000000ULL;  // 10^19
    for (; at != digits.size(); at += kChunk) {
        x *= kChunkPower;
        x += chunk_value(at, kChunk);
    }
    return x;
}

// digits read as a whole number. A std::int64_t one is read as two halves, the higher times a power
// of ten: products of halves, which Boost multiplies by Karatsuba's method, where a chunk at
// a time would make each step as std::int64_t as the number.
Big big_integer(std::string_view digits)
{
    constexpr std::size_t kReadWhole = 4000;
    if (digits.size() <= kReadWhole) {
        return short_integer(digits);
    }
    const std::size_t low = digits.size() / 2;
    Big x = big_integer(digits.substr(0, digits.size() - low));
    x *= boost::multiprecision::pow(Big(10), static_cast<unsigned>(low));
    x += big_integer(digits.substr(digits.size() - low));
    return x;
}

// The share 100 × score / maximum, maximum > 0.
Fraction share_of(const Big_decimal& score, const Big_decimal& maximum)
{
    return Fraction{score.mantissa, maximum.mantissa, score.exponent - maximum.exponent + 2};
}

// left × 10^left_exponent against right × 10^right_exponent: the one with the higher
// exponent is scaled to the other's.
int compare_scaled(Exact_scratch& s, Big& left, std::int64_t left_exponent, Big& right,
                   std::int64_t right_exponent)
{
    const std::int64_t shift = left_exponent - right_exponent;
    scale_up(s, shift >= 0 ? left : right, magnitude(shift));
    return left.compare(right);
}

int compare(Exact_scratch& s, const Fraction& a, const Fraction& b)
{
    Big left = a.num * b.den;
    Big right = b.num * a.den;
    return compare_scaled(s, left, a.exponent, right, b.exponent);
}

// The sign of f - d.
int compare(Exact_scratch& s, const Fraction& f, const Big_decimal& d)
{
    Big left = f.num;
    Big right = d.mantissa * f.den;
    return compare_scaled(s, left, f.exponent, right, d.exponent);
}

int compare(Exact_scratch& s, const Big_decimal& a, const Big_decimal& b)
{
    Big left = a.mantissa;
    Big right = b.mantissa;
    const std::int64_t shift = a.exponent - b.exponent;
    scale_up(s, shift >= 0 ? left : right, magnitude(shift));
    return left.compare(right);
}

void add_into(Exact_scratch& s, Fraction& a, Fraction b)
{
    // To the lower exponent: the numerator of the other takes the difference.
    if (a.exponent > b.exponent) {
        scale_up(s, a.num, magnitude(a.exponent - b.exponent));
        a.exponent = b.exponent;
    } else {
        scale_up(s, b.num, magnitude(b.exponent - a.exponent));
    }
    if (a.den == b.den) {
        a.num += b.num;
        return;
    }
    a.num *= b.den;
    a.num += b.num * a.den;
    a.den *= b.den;
}

void add_into(Exact_scratch& s, Big_decimal& a, Big_decimal b)
{
    if (a.exponent > b.exponent) {
        scale_up(s, a.mantissa, magnitude(a.exponent - b.exponent));
        a.exponent = b.exponent;
    } else {
        scale_up(s, b.mantissa, magnitude(b.exponent - a.exponent));
    }
    a.mantissa += b.mantissa;
}

// The sum of values[0, n), added pairwise in a balanced tree: a std::int64_t term meets the others
// in about log n additions, not in every one. Leaves values' first n in any state.
template <class Value, class Add>
Value sum_tree(std::vector<Value>& values, std::size_t n, Add add)
{
    while (n > 1) {
        std::size_t half = 0;
        for (std::size_t i = 0; i < n; i += 2) {
            if (i + 1 < n) {
                add(values[i], std::move(values[i + 1]));
            }
            if (half != i) {
                values[half] = std::move(values[i]);
            }
            ++half;
        }
        n = half;
    }
    return std::move(values[0]);
}

Fraction product(const Fraction& f, const Big_decimal& d)
{
    return Fraction{f.num * d.mantissa, f.den, f.exponent + d.exponent};
}

Big_decimal read_big(Exact_scratch& s, std::string_view text)
{
    // The cell's text was accepted by parse_score: it is a decimal.
    read_decimal(text, s.decimal);
    return big_decimal(s.decimal);
}

// The component's value exactly, its shares chosen as drop and best say.
Fraction component_value(const Compiled_component& c, const std::vector<Rule_cell>& cells,
                         Exact_scratch& s)
{
    const std::size_t n = cells.size();
    s.shares.resize(n);
    s.order.resize(n);
    for (std::size_t i = 0; i != n; ++i) {
        Exact_share& share = s.shares[i];
        share.score = read_big(s, cells[i].text);
        share.maximum = read_big(s, cells[i].maximum_text);
        share.value = share_of(share.score, share.maximum);
        share.share = 100 * cells[i].value / cells[i].maximum;
        const bool bounded = normal_or_zero(cells[i].value) && normal_or_zero(cells[i].maximum) &&
                             std::isfinite(share.share);
        share.error = bounded ? 5 * kRoundoff * std::fabs(share.share) + 1e-300
                              : std::numeric_limits<double>::infinity();
        s.order[i] = i;
    }
    // Lowest share first, equal shares in the order of their cells. Doubles far enough
    // apart decide without a product of big integers.
    const auto lower = [&s](std::size_t a, std::size_t b) {
        const Exact_share& x = s.shares[a];
        const Exact_share& y = s.shares[b];
        const double margin = 2 * (x.error + y.error);
        if (y.share - x.share > margin) {
            return true;
        }
        if (x.share - y.share > margin) {
            return false;
        }
        const int order = compare(s, x.value, y.value);
        return order != 0 ? order < 0 : a < b;
    };
    std::size_t low = c.drop;
    if (c.best != 0 && n - low > c.best) {
        low = n - c.best;
    }
    const std::size_t kept = n - low;
    if (low != 0 || c.summary == Summary::median) {
        std::sort(s.order.begin(), s.order.end(), lower);
    } else if (c.summary == Summary::lowest) {
        std::swap(s.order[low], *std::min_element(s.order.begin(), s.order.end(), lower));
    } else if (c.summary == Summary::highest) {
        std::swap(s.order[n - 1], *std::max_element(s.order.begin(), s.order.end(), lower));
    }
    const auto at = [&s](std::size_t rank) -> Exact_share& { return s.shares[s.order[rank]]; };
    switch (c.summary) {
        case Summary::lowest:
            return at(low).value;
        case Summary::highest:
            return at(n - 1).value;
        case Summary::median: {
            if (kept % 2 != 0) {
                return at(low + kept / 2).value;
            }
            Fraction middle = at(low + kept / 2 - 1).value;
            add_into(s, middle, at(low + kept / 2).value);
            middle.den *= 2;
            return middle;
        }
        case Summary::points: {
            s.sums.resize(kept);
            s.maxima.resize(kept);
            for (std::size_t r = 0; r != kept; ++r) {
                s.sums[r] = at(low + r).score;
                s.maxima[r] = at(low + r).maximum;
            }
            const auto add = [&s](Big_decimal& a, Big_decimal b) { add_into(s, a, std::move(b)); };
            const Big_decimal scores = sum_tree(s.sums, kept, add);
            const Big_decimal total = sum_tree(s.maxima, kept, add);
            return share_of(scores, total);
        }
        case Summary::mean:
            break;
    }
    s.terms.resize(kept);
    for (std::size_t r = 0; r != kept; ++r) {
        s.terms[r] = std::move(at(low + r).value);
    }
    Fraction mean =
        sum_tree(s.terms, kept, [&s](Fraction& a, Fraction b) { add_into(s, a, std::move(b)); });
    mean.den *= kept;
    return mean;
}

// floor(log10(x / d × 10^exponent)), x and d > 0.
std::int64_t floor_log10(Exact_scratch& s, const Big& x, const Big& d, std::int64_t exponent)
{
    const std::int64_t bits = static_cast<std::int64_t>(boost::multiprecision::msb(x)) -
                              static_cast<std::int64_t>(boost::multiprecision::msb(d));
    // log2(x / d) lies within one of bits: the estimate is off by one at most.
    auto e =
        static_cast<std::int64_t>(std::floor(static_cast<double>(bits) * kLog10Of2)) + exponent;
    const auto at_least_power = [&](std::int64_t k) {
        Big left = x;
        Big right = d;
        return compare_scaled(s, left, exponent, right, k) >= 0;
    };
    while (!at_least_power(e)) {
        --e;
    }
    while (at_least_power(e + 1)) {
        ++e;
    }
    return e;
}

// Appends x >= 0 in decimal, padded with zeros to width digits. A std::int64_t number is split in
// halves by a power of ten, each written so: Boost writes one a limb at a time, dividing the
// whole number each time, which on half a million digits takes seconds.
void append_decimal(Exact_scratch& s, std::string& out, const Big& x, std::size_t width)
{
    constexpr std::size_t kWrittenWhole = 2000;  // digits
    const auto estimate = static_cast<std::size_t>(
        static_cast<double>(x.is_zero() ? 0 : boost::multiprecision::msb(x) + 1) * kLog10Of2);
    if (estimate <= kWrittenWhole) {
        const std::string text = x.str();
        if (text.size() < width) {
            out.append(width - text.size(), '0');
        }
        out += text;
        return;
    }
    const std::size_t low = estimate / 2;
    Big power = 1;
    scale_up(s, power, low);
    Big high;
    Big rest;
    boost::multiprecision::divide_qr(x, power, high, rest);
    append_decimal(s, out, high, width > low ? width - low : 0);
    append_decimal(s, out, rest, low);
}

// A mark the printed grade must stay on the grade's side of: the decimal, and on which side
// of it, and up to which precision, rounding could carry the grade across.
struct Mark_crossing {
    std::size_t last;  // no crossing above this precision; below 12, none at all
    bool when_up;      // the crossing is by rounding up (else by rounding down)
};

// Compares the first p digits of x (digits, first at lead), plus one in the last of them
// when up, with the magnitude of t.
int compare_prefix(std::string& buffer, std::string_view digits, std::int64_t lead, std::size_t p,
                   bool up, const Rule_decimal& t)
{
    buffer.assign(digits.substr(0, std::min(p, digits.size())));
    buffer.resize(p, '0');
    if (up) {
        std::size_t i = p;
        while (i != 0 && buffer[i - 1] == '9') {
            buffer[--i] = '0';
        }
        if (i == 0) {
            buffer[0] = '1';
            ++lead;
        } else {
            ++buffer[i - 1];
        }
    }
    return compare_magnitudes(buffer, lead, t.digits, t.lead);
}

constexpr std::size_t kPrecision = 12;

// A mark, and the side of it the grade is on.
struct Near_mark {
    const Rule_decimal* mark;
    int side;
};

// The count of digits of |g| (whose first has the exponent lead) past which rounding cannot
// carry g across any of the marks; near gets the marks of g's sign, each with g's side.
// Rounding to p digits moves g by at most half a unit of its p-th digit, so it carries g up
// across a mark above it only when p <= lead - floor(log10|g - mark|); a grade at or above
// a mark is carried below it only by cutting digits the mark has.
std::size_t digits_enough(Exact_scratch& s, const Fraction& g, std::int64_t lead,
                          const std::vector<const Rule_decimal*>& marks,
                          const std::vector<const Big_decimal*>& big_marks,
                          std::vector<Near_mark>& near)
{
    const bool negative = g.num.sign() < 0;
    std::size_t enough = kPrecision;
    for (std::size_t m = 0; m != marks.size(); ++m) {
        const Rule_decimal& mark = *marks[m];
        if (mark.digits.empty() || mark.negative != negative) {
            continue;  // rounding keeps g's sign, and zero is no mark between them
        }
        // g - mark = (left - right) / den × 10^lowest.
        const Big_decimal& big = *big_marks[m];
        Big left = g.num;
        Big right = big.mantissa * g.den;
        const std::int64_t lowest = std::min(g.exponent, big.exponent);
        scale_up(s, left, magnitude(g.exponent - lowest));
        scale_up(s, right, magnitude(big.exponent - lowest));
        left -= right;
        near.push_back(Near_mark{&mark, left.sign()});
        std::int64_t needed = 0;
        if (left.sign() >= 0) {
            needed = lead - mark.lead + static_cast<std::int64_t>(mark.digits.size());
        } else {
            const std::int64_t bits =
                static_cast<std::int64_t>(boost::multiprecision::msb(abs(left))) -
                static_cast<std::int64_t>(boost::multiprecision::msb(g.den));
            needed =
                lead + 1 - lowest -
                static_cast<std::int64_t>(std::floor(static_cast<double>(bits - 1) * kLog10Of2));
        }
        enough = std::max(enough, static_cast<std::size_t>(std::max(needed, std::int64_t{0})));
    }
    return enough;
}

// The digits of |g| as far as they were worked out, and what lies past them.
struct Grade_digits {
    const std::string& digits;
    std::int64_t lead;  // the exponent of the first
    bool sticky;        // a nonzero remainder past the last
    std::size_t last;   // the last nonzero one, or npos
    bool negative;
};

// Whether rounding half-even to p digits goes up.
bool rounds_up(const Grade_digits& d, std::size_t p)
{
    const char next = p < d.digits.size() ? d.digits[p] : '0';
    if (next != '5') {
        return next > '5';
    }
    if (d.sticky || (d.last != std::string::npos && d.last > p)) {
        return true;
    }
    return (d.digits[p - 1] - '0') % 2 != 0;
}

// For a mark, the precisions at which rounding the wrong way would carry g across it: a
// prefix of the precisions below count (the truncation only grows with p, its unit shrinks),
// found by bisection.
Mark_crossing crossing_of(Exact_scratch& s, const Near_mark& m, const Grade_digits& d,
                          std::size_t count)
{
    // A grade at or above a mark is carried below it by rounding down, one below it above it
    // by rounding up; for a negative grade, magnitudes go the other way.
    const bool when_up = d.negative ? m.side >= 0 : m.side < 0;
    const auto possible = [&](std::size_t p) {
        const int c = compare_prefix(s.shown, d.digits, d.lead, p, when_up, *m.mark);
        if (when_up) {
            return d.negative ? c > 0 : c >= 0;
        }
        return d.negative ? c <= 0 : c < 0;
    };
    std::size_t below = kPrecision - 1;  // possible for every p up to it
    std::size_t above = count;           // possible for no p from it on
    if (possible(kPrecision)) {
        below = kPrecision;
        while (above - below > 1) {
            const std::size_t mid = below + (above - below) / 2;
            (possible(mid) ? below : above) = mid;
        }
    }
    return Mark_crossing{below, when_up};
}

// Appends d rounded half-even to precision digits, in printf's %g form.
void append_rounded(std::string& out, const Grade_digits& d, std::size_t precision,
                    std::string& shown)
{
    std::int64_t lead = d.lead;
    shown.assign(d.digits.substr(0, std::min(precision, d.digits.size())));
    shown.resize(precision, '0');
    if (rounds_up(d, precision)) {
        std::size_t i = precision;
        while (i != 0 && shown[i - 1] == '9') {
            shown[--i] = '0';
        }
        if (i == 0) {
            shown[0] = '1';
            ++lead;
        } else {
            ++shown[i - 1];
        }
    }
    append_general(out, d.negative, shown, lead, precision);
}

// Appends g, rounded half-even to 12 significant digits, or to as many more as keep it on
// its own side of every mark, in printf's %g form; "0" for zero.
void append_rule_grade(std::string& out, const Fraction& g,
                       const std::vector<const Rule_decimal*>& marks,
                       const std::vector<const Big_decimal*>& big_marks, Exact_scratch& s)
{
    if (g.num.is_zero()) {
        out += '0';
        return;
    }
    const Big x = boost::multiprecision::abs(g.num);
    const std::int64_t lead = floor_log10(s, x, g.den, g.exponent);
    std::vector<Near_mark> near;
    // Digits enough for every precision that could cross a mark, and for the first past
    // them, from one division: floor(x × 10^(count - 1 - lead) / den).
    const std::size_t count = digits_enough(s, g, lead, marks, big_marks, near) + 3;
    Big numerator = x;
    Big denominator = g.den;
    const std::int64_t shift = static_cast<std::int64_t>(count) - 1 - lead + g.exponent;
    scale_up(s, shift >= 0 ? numerator : denominator, magnitude(shift));
    Big quotient;
    Big remainder;
    boost::multiprecision::divide_qr(numerator, denominator, quotient, remainder);
    s.digits.clear();
    append_decimal(s, s.digits, quotient, 0);
    const Grade_digits d{s.digits, lead, !remainder.is_zero(), s.digits.find_last_not_of('0'),
                         g.num.sign() < 0};
    std::vector<Mark_crossing> crossings;
    crossings.reserve(near.size());
    for (const Near_mark& m : near) {
        crossings.push_back(crossing_of(s, m, d, count));
    }
    std::size_t precision = kPrecision;
    const auto crosses = [&](std::size_t p) {
        const bool up = rounds_up(d, p);
        return std::any_of(crossings.begin(), crossings.end(),
                           [&](const Mark_crossing& c) { return p <= c.last && up == c.when_up; });
    };
    while (precision + 1 < count && crosses(precision)) {
        ++precision;
    }
    append_rounded(out, d, precision, s.shown);
}

// g rounded to a whole multiple of the rule's step, as its mode says.
Big_decimal round_exactly(const Compiled_rule& rule, const Fraction& g, Exact_scratch& s)
{
    // q = g / step, floored, with its remainder: 0 <= remainder < den.
    const Big_decimal& step = rule.exact->step;
    Big num = g.num;
    Big den = g.den * step.mantissa;
    const std::int64_t shift = g.exponent - step.exponent;
    scale_up(s, shift >= 0 ? num : den, magnitude(shift));
    Big k;
    Big remainder;
    boost::multiprecision::divide_qr(num, den, k, remainder);
    if (remainder.sign() < 0) {
        k -= 1;
        remainder += den;
    }
    const int half = Big(2 * remainder).compare(den);
    bool up = false;
    switch (rule.rule.round) {
        case Round_mode::half_up:
            // A half goes away from zero: up when the floor is at or above zero.
            up = half > 0 || (half == 0 && k.sign() >= 0);
            break;
        case Round_mode::half_even:
            up = half > 0 || (half == 0 && boost::multiprecision::bit_test(abs(k), 0));
            break;
        case Round_mode::up:
            up = !remainder.is_zero();
            break;
        case Round_mode::down:
        case Round_mode::none:
            break;
    }
    if (up) {
        k += 1;
    }
    return Big_decimal{k * step.mantissa, step.exponent};
}

// The letter of the first cut-off that at_or_above says the grade reaches, or the last.
template <class Reaches>
std::size_t letter_of(const Compiled_rule& rule, Reaches at_or_above)
{
    const std::vector<Big_decimal>& cut_offs = rule.exact->cut_offs;
    for (std::size_t i = 0; i != cut_offs.size(); ++i) {
        if (at_or_above(cut_offs[i])) {
            return i;
        }
    }
    return cut_offs.empty() ? 0 : cut_offs.size() - 1;
}

}  // namespace

Big_decimal big_decimal(const Rule_decimal& d)
{
    Big_decimal b;
    if (d.digits.empty()) {
        return b;
    }
    b.mantissa = big_integer(d.digits);
    if (d.negative) {
        b.mantissa = -b.mantissa;
    }
    b.exponent = d.lead + 1 - static_cast<std::int64_t>(d.digits.size());
    return b;
}

Exact_rule make_exact_rule(const Compiled_rule& rule)
{
    Exact_rule exact;
    for (std::size_t i = 0; i != rule.components.size(); ++i) {
        Rule_decimal weight;
        read_decimal(rule.rule.components[i].weight, weight);
        // A percentage: over 100 is two places lower.
        Big_decimal fraction = big_decimal(weight);
        fraction.exponent -= 2;
        exact.fractions.push_back(std::move(fraction));
        exact.at_least.push_back(big_decimal(rule.components[i].at_least.exact));
    }
    exact.pass = big_decimal(rule.pass.exact);
    for (const Rule_number& cut_off : rule.cut_offs) {
        exact.cut_offs.push_back(big_decimal(cut_off.exact));
    }
    exact.step = big_decimal(rule.step.exact);
    return exact;
}

Rule_judgement judge_exactly(const Compiled_rule& rule, Rule_cells& cells, Exact_scratch& s,
                             std::string& grade)
{
    const Exact_rule& exact = *rule.exact;
    Rule_judgement j;
    j.graded = true;
    bool below = false;
    std::vector<Fraction> terms;
    terms.reserve(rule.components.size());
    for (std::size_t c = 0; c != rule.components.size(); ++c) {
        const Fraction value = component_value(rule.components[c], cells.components[c], s);
        if (rule.components[c].has_at_least && compare(s, value, exact.at_least[c]) < 0) {
            below = true;
        }
        terms.push_back(product(value, exact.fractions[c]));
    }
    const Fraction g = sum_tree(terms, terms.size(),
                                [&s](Fraction& a, Fraction b) { add_into(s, a, std::move(b)); });

    if (rule.rule.round != Round_mode::none) {
        const Big_decimal rounded = round_exactly(rule, g, s);
        j.passes = compare(s, rounded, exact.pass) >= 0;
        j.letter = letter_of(
            rule, [&](const Big_decimal& cut_off) { return compare(s, rounded, cut_off) >= 0; });
        const Big size = abs(rounded.mantissa);
        append_fixed(grade, rounded.mantissa.sign() < 0, size.str(), rounded.exponent);
    } else {
        j.passes = compare(s, g, exact.pass) >= 0;
        j.letter = letter_of(
            rule, [&](const Big_decimal& cut_off) { return compare(s, g, cut_off) >= 0; });
        std::vector<const Rule_decimal*> marks{&rule.pass.exact};
        std::vector<const Big_decimal*> big_marks{&exact.pass};
        for (std::size_t i = 0; i != rule.cut_offs.size(); ++i) {
            marks.push_back(&rule.cut_offs[i].exact);
            big_marks.push_back(&exact.cut_offs[i]);
        }
        append_rule_grade(grade, g, marks, big_marks, s);
    }
    j.passes = j.passes && !below;
    return j;
}

}  // namespace fails_bench
