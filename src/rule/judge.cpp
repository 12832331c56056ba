#include "rule/judge.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "exact/exact_grade.h"
#include "exact/number.h"
#include "exact/terms.h"
#include "exact/verdict.h"
#include "rule/decimal.h"
#include "rule/exact.h"
#include "text/line_frame.h"

// The error bounds of the double path. Let u = 2^-53. Every score and maximum is finite and
// normal (or zero): each lies within u of its own size from the decimal it was typed as, and
// each operation rounds by at most u of its result, plus at most 2^-1074 where it underflows.
//
// - A share p = 100 s / m, worked as s (100 / m) from the two doubles, carries four such
//   roundings: it lies within gamma_4 |p| <= 5u |p~| of the exact share (p~ its double).
//   A component of one score is its share: 9u |p~| covers it.
//   Let E = 5u max |p~| over the component's shares.
// - drop, best, median, lowest and highest take shares by rank. The k-th smallest of a list
//   moves by no more than the largest move of any of its members, so each double taken lies
//   within E of the exact share of that rank, whichever shares the double order chose.
// - mean of k taken: E, plus (k - 1) u max |p~| for the sum and 2u for the product by 1 / k;
//   median: E plus u for the mean of the middle pair. (n + 8) u max |p~| covers both.
// - points, 100 S / M over the taken scores: the sums of k doubles are within (k + 1) u of
//   the sums of their magnitudes, the product and quotient round twice more, so the value is
//   within (2n + 8) u Z, Z = 100 sum |s| / M. That is the exact points of the shares that the
//   double order took; where all maxima are the same text, points is the mean of the shares
//   and another choice moves it by at most 2E; otherwise the choice must be certain: the
//   shares either side of the cut are more than 4E apart, or the exact path decides.
// - The grade, the sum of f_c v_c with f_c = weight / 100 (two roundings): within
//   1.01 sum f_c b_c + (m + 4) u sum f_c |v_c| of the exact one, m components.
// - Underflow adds at most 2^-1074 an operation, some million operations at the most, each
//   carried by a weight: 1e-300 (1 + sum f_c) covers it.
// A comparison decides only when the difference exceeds twice the sum of the bounds, which
// covers the rounding of the difference and of the bounds themselves.

namespace fails_bench {

namespace {

constexpr double kUnit = std::numeric_limits<double>::epsilon() / 2;
constexpr double kTiny = 1e-300;

// 1 or -1 as the exact value, within bound of value, surely lies above or below the exact
// mark, which lies within u of its own size of the double mark; 0 when it cannot tell.
int side(double value, double bound, double mark)
{
    const double difference = value - mark;
    const double margin = 2 * (bound + kUnit * std::fabs(mark));
    if (difference > margin) {
        return 1;
    }
    if (difference < -margin) {
        return -1;
    }
    return 0;
}

// The number of scores a component needs: more than it drops, and after that as many as it
// keeps.
std::size_t scores_needed(const Rule_component& c)
{
    return std::max({std::size_t{1}, c.drop + 1, c.drop + c.best});
}

Rule_number rule_number(std::string_view text, std::size_t line, const std::string& what,
                        bool& exact_only)
{
    Rule_number n;
    const Number_parse result = parse_score(text.data(), text.data() + text.size(), n.value);
    if (result != Number_parse::ok || !read_decimal(text, n.exact)) {
        throw Class_file_error(
            line, std::string(text),
            what + " is not a number a grade can be worked with: " + fails_bench::quoted(text));
    }
    exact_only = exact_only || !normal_or_zero(n.value);
    return n;
}

// The first rank kept: drop leaves out the lowest, best keeps the highest of the rest.
std::size_t first_kept(std::size_t n, std::size_t drop, std::size_t best)
{
    std::size_t low = drop;
    if (best != 0 && n - low > best) {
        low = n - best;
    }
    return low;
}

bool lower_share(const Rule_share& a, const Rule_share& b)
{
    return a.share < b.share;
}

// 100 / m for the maximum met last: most components share theirs, and the division is the
// slowest step of a share.
struct Share_scale {
    double maximum = std::numeric_limits<double>::quiet_NaN();  // equal to none
    double scale = 0;
};

// Sets scale to the given maximum's; false when the double path cannot take it: a maximum
// that is not above zero, not finite or subnormal, or so small that its scale overflows.
bool rescale(Share_scale& scale, double maximum)
{
    scale = Share_scale{maximum, 100 / maximum};
    return maximum > 0 && normal_or_zero(maximum) && scale.scale <= DBL_MAX;
}

// 1 / k for the counts of most series: the mean multiplies by it (two roundings, within the
// bound) rather than divides.
constexpr double kReciprocals[] = {0,        1,        1.0 / 2,  1.0 / 3,  1.0 / 4,  1.0 / 5,
                                   1.0 / 6,  1.0 / 7,  1.0 / 8,  1.0 / 9,  1.0 / 10, 1.0 / 11,
                                   1.0 / 12, 1.0 / 13, 1.0 / 14, 1.0 / 15, 1.0 / 16};

// Fills shares[0, n) with the cells' shares, and largest with the largest magnitude among
// them; false when the double path cannot bound them.
bool shares_in_double(const std::vector<Rule_cell>& cells, std::vector<Rule_share>& shares,
                      Share_scale& scale_of, double& largest)
{
    const std::size_t n = cells.size();
    // Grown, never shrunk: resizing down and up again would write every new element twice.
    if (shares.size() < n) {
        shares.resize(n);
    }
    largest = 0;
    bool subnormal = false;
    for (std::size_t i = 0; i != n; ++i) {
        const Rule_cell& cell = cells[i];
        if (cell.maximum != scale_of.maximum && !rescale(scale_of, cell.maximum)) {
            return false;
        }
        const double size = std::fabs(cell.value);
        subnormal = subnormal || (size < DBL_MIN && size != 0);
        const double share = cell.value * scale_of.scale;
        shares[i] = Rule_share{share, &cell};
        // Not std::max: a share that is no number must not be passed over.
        if (!(std::fabs(share) <= largest)) {
            largest = std::fabs(share);
        }
    }
    return !subnormal && largest <= DBL_MAX;
}

// The points of the taken shares [kept, end), the lowest [left_out, kept) left out, and its
// bound; false where the choice of the shares left out is uncertain and matters.
bool points_in_double(const std::vector<Rule_cell>& cells, Rule_share* left_out, Rule_share* kept,
                      Rule_share* end, double share_error, double& value, double& bound)
{
    const bool chooses = kept != left_out;
    if (chooses) {
        // Which scores are left out changes the points, unless every maximum is the same:
        // then the choice must be certain.
        const bool same_maximum = std::all_of(
            cells.begin(), cells.end(),
            [&cells](const Rule_cell& cell) { return cell.maximum_text == cells[0].maximum_text; });
        const double dropped = std::max_element(left_out, kept, lower_share)->share;
        const double kept_lowest = std::min_element(kept, end, lower_share)->share;
        if (!same_maximum && !(kept_lowest - dropped > 4 * share_error)) {
            return false;
        }
    }
    double scores = 0;
    double sizes = 0;
    double maxima = 0;
    for (const Rule_share* r = kept; r != end; ++r) {
        scores += r->cell->value;
        sizes += std::fabs(r->cell->value);
        maxima += r->cell->maximum;
    }
    value = 100 * scores / maxima;
    const double z = 100 * sizes / maxima;
    const auto spread = static_cast<double>(cells.size()) + 8;
    bound = (2 * spread) * kUnit * z + (chooses ? 2 * share_error : 0) + kTiny;
    return true;
}

// The component's value in double, and a bound on its distance from the exact value (see
// the top of this file); false when the double path cannot bound it.
bool component_in_double(const Compiled_component& c, const std::vector<Rule_cell>& cells,
                         std::vector<Rule_share>& shares, Share_scale& scale_of, double& value,
                         double& bound)
{
    const std::size_t n = cells.size();
    if (n == 1) {
        const Rule_cell& cell = cells[0];
        if (cell.maximum != scale_of.maximum && !rescale(scale_of, cell.maximum)) {
            return false;
        }
        value = cell.value * scale_of.scale;
        bound = 9 * kUnit * std::fabs(value) + kTiny;
        return normal_or_zero(cell.value) && std::fabs(value) <= DBL_MAX;
    }
    double largest = 0;
    if (!shares_in_double(cells, shares, scale_of, largest)) {
        return false;
    }
    const double share_error = 5 * kUnit * largest + kTiny;
    const std::size_t low = first_kept(n, c.drop, c.best);
    // The lowest low shares before the rest, in no order: all that the summaries need.
    if (low == 1) {
        std::swap(shares[0], *std::min_element(shares.data(), shares.data() + n, lower_share));
    } else if (low != 0) {
        std::nth_element(shares.data(), shares.data() + low, shares.data() + n, lower_share);
    }
    Rule_share* const first = shares.data() + low;
    Rule_share* const last = shares.data() + n;
    const std::size_t count = n - low;
    bound = (static_cast<double>(n) + 8) * kUnit * largest + kTiny;
    switch (c.summary) {
        case Summary::mean: {
            double sum = 0;
            for (const Rule_share* r = first; r != last; ++r) {
                sum += r->share;
            }
            value = count < std::size(kReciprocals) ? sum * kReciprocals[count]
                                                    : sum / static_cast<double>(count);
            break;
        }
        case Summary::median: {
            const Grade_terms t =
                middle_terms(0, 0, first, last, [](const Rule_share& r) { return r.share; });
            value = t.low == t.high ? t.high : middle_mean(t.low, t.high);
            break;
        }
        case Summary::lowest:
            value = std::min_element(first, last, lower_share)->share;
            break;
        case Summary::highest:
            value = std::max_element(first, last, lower_share)->share;
            break;
        case Summary::points:
            if (!points_in_double(cells, shares.data(), first, last, share_error, value, bound)) {
                return false;
            }
            break;
    }
    return std::isfinite(value) && std::isfinite(bound);
}

// Whether digits (12 of them), read as a decimal whose first digit has the exponent lead,
// lie on the exact grade's side of mark, which is side.
bool same_side(double g, double bound, bool negative, std::string_view digits, std::int64_t lead,
               const Rule_number& mark, int side)
{
    // Far from the mark, twelve digits (within a unit in 1e11 of g) are on g's side.
    if (std::fabs(g - mark.value) > 1e-9 * std::fabs(mark.value) + 2 * bound + kTiny) {
        return true;
    }
    const int text_side = compare_decimal(negative, digits, lead, mark.exact);
    return side > 0 ? text_side >= 0 : text_side < 0;
}

// The weighted grade in double, a bound on its distance from the exact one, and whether a
// component is below its at least; false when the bounds cannot say.
struct Double_grade {
    double g = 0;
    double bound = 0;
    bool below = false;
};

bool grade_in_double(const Compiled_rule& rule, const Rule_cells& cells, Rule_scratch& scratch,
                     Double_grade& out)
{
    const std::size_t m = rule.components.size();
    double carried = 0;  // sum f_c b_c
    double size = 0;     // sum f_c |v_c|
    Share_scale last;
    for (std::size_t c = 0; c != m; ++c) {
        const Compiled_component& component = rule.components[c];
        double value = 0;
        double bound = 0;
        if (!component_in_double(component, cells.components[c], scratch.shares, last, value,
                                 bound)) {
            return false;
        }
        if (component.has_at_least) {
            const int s = side(value, bound, component.at_least.value);
            if (s == 0) {
                return false;
            }
            out.below = out.below || s < 0;
        }
        out.g += component.fraction * value;
        carried += component.fraction * bound;
        size += component.fraction * std::fabs(value);
    }
    out.bound =
        1.01 * carried + (static_cast<double>(m) + 4) * kUnit * size + kTiny * (1 + rule.fractions);
    return std::isfinite(out.g) && std::isfinite(out.bound);
}

// The whole multiple of the step that d rounds to, when the bound decides it and it is
// below 2^50; false otherwise.
bool multiple_in_double(const Compiled_rule& rule, const Double_grade& d, double& k)
{
    // q = g / step lies within bound / step, and the quotient's rounding, of the exact
    // quotient; the multiple is decided where no point at which it changes lies within
    // twice that.
    const double q = d.g / rule.step.value;
    const double margin = 2 * (d.bound / rule.step.value + 3 * kUnit * std::fabs(q));
    constexpr double kWholeBelow = 1125899906842624.0;  // 2^50
    if (!(std::fabs(q) < kWholeBelow) || !(margin < 0.25)) {
        return false;
    }
    const double floor = std::floor(q);
    const double fraction = q - floor;  // exact: both are below 2^50
    k = floor;
    switch (rule.rule.round) {
        case Round_mode::half_up:
        case Round_mode::half_even:
            k += fraction > 0.5 ? 1 : 0;
            return std::fabs(fraction - 0.5) > margin;
        case Round_mode::up:
        case Round_mode::down:
            k += rule.rule.round == Round_mode::up ? 1 : 0;
            return fraction > margin && 1 - fraction > margin;
        case Round_mode::none:
            break;
    }
    return false;
}

// Judges a rule that rounds, from d: the rounded grade, a whole multiple of the step, is
// placed against the marks and printed in 64-bit integers.
bool judge_rounded_in_double(const Compiled_rule& rule, const Double_grade& d, Rule_judgement& j,
                             std::string& grade)
{
    const Scaled_marks& scaled = rule.scaled;
    double k = 0;
    std::int64_t rounded = 0;
    if (!scaled.usable || !multiple_in_double(rule, d, k) ||
        __builtin_mul_overflow(static_cast<std::int64_t>(k), scaled.step, &rounded)) {
        return false;
    }
    j.passes = rounded >= scaled.pass && !d.below;
    j.letter = scaled.cut_offs.empty() ? 0 : scaled.cut_offs.size() - 1;
    for (std::size_t i = 0; i != scaled.cut_offs.size(); ++i) {
        if (rounded >= scaled.cut_offs[i]) {
            j.letter = i;
            break;
        }
    }
    char digits[24];
    char* p = digits + sizeof digits;
    auto rest = static_cast<std::uint64_t>(rounded < 0 ? -rounded : rounded);
    do {
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    append_fixed(grade, rounded < 0,
                 std::string_view(p, static_cast<std::size_t>(digits + sizeof digits - p)),
                 scaled.exponent);
    return true;
}

// Sets j's letter from d, the cut-offs falling as they go: the grade is below each until the
// first it is above, and above every one after that. lettered: above one of them. False when
// the bound cannot place the grade against one it meets.
bool letter_in_double(const Compiled_rule& rule, const Double_grade& d, Rule_judgement& j,
                      bool& lettered)
{
    const std::vector<Rule_number>& cut_offs = rule.cut_offs;
    j.letter = cut_offs.empty() ? 0 : cut_offs.size() - 1;
    lettered = false;
    for (std::size_t i = 0; i != cut_offs.size(); ++i) {
        const int s = side(d.g, d.bound, cut_offs[i].value);
        if (s == 0) {
            return false;
        }
        if (s > 0) {
            j.letter = i;
            lettered = true;
            return true;
        }
    }
    return true;
}

// Judges the student in double and appends the grade, when the bounds decide every verdict
// and the printed digits; false, having appended nothing, when they do not.
bool judge_in_double(const Compiled_rule& rule, const Rule_cells& cells, Rule_scratch& scratch,
                     Rule_judgement& j, std::string& grade)
{
    Double_grade d;
    if (!grade_in_double(rule, cells, scratch, d)) {
        return false;
    }
    if (rule.rule.round != Round_mode::none) {
        return judge_rounded_in_double(rule, d, j, grade);
    }
    const int pass_side = side(d.g, d.bound, rule.pass.value);
    bool lettered = false;
    if (pass_side == 0 || !letter_in_double(rule, d, j, lettered)) {
        return false;
    }
    j.passes = pass_side > 0 && !d.below;
    char digits[kTwelveDigits];
    std::int64_t lead = 0;
    if (!twelve_digits_near(d.g, d.bound, digits, lead)) {
        return false;
    }
    const std::string_view shown(digits, kTwelveDigits);
    const bool negative = d.g < 0;
    // Digits that read across a cut-off read across the one next to the grade first: those
    // on either side of it are the ones to check.
    const std::vector<Rule_number>& cut_offs = rule.cut_offs;
    const auto same = [&](const Rule_number& mark, int mark_side) {
        return same_side(d.g, d.bound, negative, shown, lead, mark, mark_side);
    };
    if (!same(rule.pass, pass_side) ||
        (!cut_offs.empty() && !same(cut_offs[j.letter], lettered ? 1 : -1)) ||
        (lettered && j.letter != 0 && !same(cut_offs[j.letter - 1], -1))) {
        return false;
    }
    append_general(grade, negative, shown, lead, kTwelveDigits);
    return true;
}

// The marks a rounded grade is placed against, and its step, as whole multiples of one
// power of ten, where each has few enough digits for 64-bit integers.
Scaled_marks scale_marks(const Compiled_rule& rule)
{
    Scaled_marks scaled;
    std::vector<const Rule_decimal*> all{&rule.step.exact, &rule.pass.exact};
    for (const Rule_number& cut_off : rule.cut_offs) {
        all.push_back(&cut_off.exact);
    }
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();
    for (const Rule_decimal* d : all) {
        if (!d->digits.empty()) {
            lowest = std::min(lowest, d->lead + 1 - static_cast<std::int64_t>(d->digits.size()));
            highest = std::max(highest, d->lead);
        }
    }
    // Up to 17 digits from the lowest to the highest place: below 10^17, so that a multiple
    // of the step up to 2^50 can be checked for overflow and compared.
    constexpr std::int64_t kMostPlaces = 17;
    if (lowest == std::numeric_limits<std::int64_t>::max() || highest - lowest + 1 > kMostPlaces) {
        return scaled;
    }
    const auto whole = [lowest](const Rule_decimal& d) {
        std::int64_t x = 0;
        if (d.digits.empty()) {
            return x;
        }
        for (const char c : d.digits) {
            x = 10 * x + (c - '0');
        }
        for (std::int64_t k = d.lead + 1 - static_cast<std::int64_t>(d.digits.size()); k != lowest;
             --k) {
            x *= 10;
        }
        return d.negative ? -x : x;
    };
    scaled.usable = true;
    scaled.exponent = lowest;
    scaled.step = whole(rule.step.exact);
    scaled.pass = whole(rule.pass.exact);
    for (const Rule_number& cut_off : rule.cut_offs) {
        scaled.cut_offs.push_back(whole(cut_off.exact));
    }
    return scaled;
}

std::string count_of(std::size_t n)
{
    return n == 1 ? "one" : std::to_string(n);
}

}  // namespace

void Exact_rule_free::operator()(const Exact_rule* exact) const
{
    delete exact;
}

void Exact_scratch_free::operator()(Exact_scratch* scratch) const
{
    delete scratch;
}

Compiled_rule compile_rule(const Rule& rule)
{
    Compiled_rule compiled;
    compiled.rule = rule;
    bool exact_only = false;
    for (const Rule_component& c : rule.components) {
        Compiled_component component;
        const Rule_number weight =
            rule_number(c.weight, c.line, "the weight of " + c.name, exact_only);
        if (weight.value < 0) {
            throw Class_file_error(
                c.line, c.weight,
                "the weight of " + c.name + " is below 0: " + fails_bench::quoted(c.weight));
        }
        component.fraction = weight.value / 100;
        exact_only = exact_only || !normal_or_zero(component.fraction);
        compiled.fractions += component.fraction;
        component.summary = c.summary;
        component.drop = c.drop;
        component.best = c.best;
        component.needed = scores_needed(c);
        if (!c.out_of.empty()) {
            const Rule_number out_of = rule_number(c.out_of, c.line, "out of", exact_only);
            if (!(out_of.value > 0)) {
                throw Class_file_error(c.line, c.out_of,
                                       "out of must be above 0: " + fails_bench::quoted(c.out_of));
            }
        }
        if (!c.at_least.empty()) {
            component.has_at_least = true;
            component.at_least = rule_number(c.at_least, c.line, "at least", exact_only);
        }
        compiled.components.push_back(component);
    }
    compiled.pass = rule_number(rule.pass, 0, "the pass mark", exact_only);
    for (const Letter_grade& letter : rule.letters) {
        compiled.cut_offs.push_back(
            rule_number(letter.cut_off, 0, "the cut-off of " + letter.letter, exact_only));
    }
    for (std::size_t i = 1; i < compiled.cut_offs.size(); ++i) {
        const Rule_decimal& above = compiled.cut_offs[i - 1].exact;
        const Rule_decimal& here = compiled.cut_offs[i].exact;
        if (compare_decimal(here.negative, here.digits, here.lead, above) >= 0) {
            throw Class_file_error(0, rule.letters[i].cut_off,
                                   "the cut-off of " + rule.letters[i].letter +
                                       " is not below the one before it: " +
                                       fails_bench::quoted(rule.letters[i].cut_off));
        }
    }
    if (rule.round != Round_mode::none) {
        compiled.step = rule_number(rule.round_step, 0, "the rounding step", exact_only);
        if (!(compiled.step.value > 0)) {
            throw Class_file_error(
                0, rule.round_step,
                "the rounding step must be above 0: " + fails_bench::quoted(rule.round_step));
        }
        compiled.scaled = scale_marks(compiled);
    }
    compiled.exact_only = exact_only;
    compiled.exact = std::shared_ptr<const Exact_rule>(new Exact_rule(make_exact_rule(compiled)),
                                                       Exact_rule_free{});
    return compiled;
}

Rule_judgement judge_by_rule(const Compiled_rule& rule, Rule_cells& cells, Rule_scratch& scratch,
                             std::string& grade)
{
    Rule_judgement j;
    for (std::size_t c = 0; c != rule.components.size(); ++c) {
        if (cells.components[c].size() < rule.components[c].needed) {
            j.short_of = c;
            return j;
        }
    }
    j.graded = true;
    if (!rule.exact_only && judge_in_double(rule, cells, scratch, j, grade)) {
        return j;
    }
    if (!scratch.exact) {
        scratch.exact.reset(new Exact_scratch());
    }
    return judge_exactly(rule, cells, *scratch.exact, grade);
}

std::string why_ungraded(const Compiled_rule& rule, const Rule_judgement& j,
                         const Rule_cells& cells)
{
    const Rule_component& c = rule.rule.components[j.short_of];
    const std::size_t n = cells.components[j.short_of].size();
    if (n == 0) {
        return "has no " + c.name + " score";
    }
    std::string why = "has " + std::to_string(n) + " " + c.name + (n == 1 ? " score" : " scores");
    why += "; the rule ";
    if (c.drop != 0) {
        why += "drops " + std::to_string(c.drop);
    }
    if (c.best != 0) {
        why += c.drop != 0 ? ", keeps the best " : "keeps the best ";
        why += std::to_string(c.best);
    }
    why += " and needs " + count_of(scores_needed(c) - n) + " more";
    return why;
}

}  // namespace fails_bench
