/*
 * Turns a CSV header's titles, the caller's options and, where one is given, a course's rule into
 * a role for each column, or refuses the header with an error at its line. With or without a rule
 * the path is the same: read the titles into a Header_view, choose column numbers for the name and
 * the scores, fold them into one role a column, check that nothing needed is lacking, then tie
 * maximum columns to their score columns. The order matters, as each step reads the roles the one
 * before it left. Throughout, headers.size() stands for 'no column'. Refusals met while choosing
 * are gathered and thrown together; those of the later steps stop at the first. Notes are written
 * only where an option or a guess decided something.
 */
#include "csv/roles.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "csv/decimal_mark.h"
#include "csv/titles.h"
#include "fails_bench/rule.h"
#include "text/ascii_case.h"
#include "text/line_frame.h"

namespace fails_bench {

namespace {

// Lists at most 'most' items and counts the rest, so that a very wide header cannot flood a
// message: ten items with most = 8 give eight quoted titles and ' and 2 more'. An empty list gives
// an empty string.
std::string quoted_list(const std::vector<std::string>& items, std::size_t most = 8)
{
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < most; ++i) {
        out += (i == 0 ? "" : ", ") + quoted(items[i]);
    }
    if (items.size() > most) {
        out += " and " + std::to_string(items.size() - most) + " more";
    }
    return out;
}

// Every refusal here but that of a stated maximum goes through this throw. The header's text is
// cut to its first 200 bytes; a shorter text is taken whole, since substr clips the length. Being
// noreturn, it lets callers go on below it as if the bad case were gone.
[[noreturn]] void refuse_header(std::size_t line, std::string_view text, const std::string& what,
                                Remedy remedy = Remedy::none, Setting setting = Setting::none)
{
    throw Class_file_error(line, std::string(text.substr(0, 200)), what, remedy, setting);
}

// The columns an option names; refuses an option that names none.
std::vector<std::size_t> named_by(const std::string& option, Setting setting,
                                  const std::vector<std::string>& headers, std::size_t line,
                                  std::string_view text)
{
    // One option may match several columns. They are kept in header order, and the caller decides
    // whether more than one is allowed.
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (option_names(option, headers[i])) {
            found.push_back(i);
        }
    }
    if (found.empty()) {
        refuse_header(line, text,
                      quoted(option) + " names no column of the header, whose columns are " +
                          quoted_list(headers, 40),
                      Remedy::none, setting);
    }
    return found;
}

// Each number in at must be a real column: the 'no column' value headers.size() would read past
// the end.
std::string with_headers(const std::vector<std::string>& headers,
                         const std::vector<std::size_t>& at)
{
    std::vector<std::string> names;
    names.reserve(at.size());
    for (const std::size_t i : at) {
        names.push_back(headers[i]);
    }
    return quoted_list(names, 40);
}

// Whether a column's title says it is never a score, whatever an option's pattern matches.
bool never_a_score(Title_kind kind)
{
    return kind == Title_kind::maximum || kind == Title_kind::companion;
}

// One column for a role that takes one: the option's, or the only candidate; two
// candidates are refused, never guessed.
std::size_t single(const std::vector<std::size_t>& candidates, const char* role, Setting setting,
                   const std::vector<std::string>& headers, std::size_t line, std::string_view text)
{
    // More than one candidate is always an error here, even when an option chose them. Callers
    // therefore get either one column or headers.size() for none, and only check_complete or
    // take_components turns 'none' into a refusal.
    if (candidates.size() > 1) {
        // Candidates whose titles all compare equal get a message of their own, without the
        // choose_column remedy: listing them as alternatives would show the same title again and
        // again. candidates[1] exists because the size is above 1.
        const bool same = std::all_of(candidates.begin(), candidates.end(), [&](std::size_t i) {
            return same_header(headers[i], headers[candidates[0]]);
        });
        if (same) {
            refuse_header(line, text,
                          "the header names the column " +
                              quoted(trim_blanks(headers[candidates[1]])) + " twice");
        }
        refuse_header(line, text,
                      std::string("the header has ") + std::to_string(candidates.size()) +
                          " columns that could be the " + role + ": " +
                          with_headers(headers, candidates),
                      Remedy::choose_column, setting);
    }
    return candidates.empty() ? headers.size() : candidates.front();
}

// Joins with commas and a last 'and': one item stays as it is, two give 'a and b', three give 'a,
// b and c'. The items come in already quoted.
std::string missing_list(const std::vector<std::string>& missing)
{
    std::string what;
    for (std::size_t i = 0; i != missing.size(); ++i) {
        what += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    }
    return what;
}

// The header being read: its fields, what each title says, and where it stands.
struct Header_view {
    // A reference, as text below is a view: the caller's header fields and line must outlive this
    // struct and every call that is given it.
    const std::vector<std::string>& headers;
    // titles[i] is what was read from headers[i]. The two must have the same length before any
    // chooser runs, as both are indexed by the same column number.
    std::vector<Title> titles;
    std::size_t line;
    std::string_view text;
};

std::vector<std::size_t> all_of_kind(const Header_view& h, Title_kind kind)
{
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < h.titles.size(); ++i) {
        if (h.titles[i].kind == kind) {
            at.push_back(i);
        }
    }
    return at;
}

// The columns each role takes; headers.size() for none.
struct Role_columns {
    // Either name is set, or first and last are looked for; choose_name leaves the pair at 'none'
    // whenever one column holds the name.
    std::size_t name;
    std::size_t first;
    std::size_t last;
    std::size_t midterm;
    std::size_t final;
    std::vector<std::size_t> homework;
};

// The columns an option names that may hold scores: a companion column a pattern matches
// too ('HW 1 - Max Points' under 'HW*') is never one.
std::vector<std::size_t> score_columns_named(const Header_view& h, const std::string& option,
                                             Setting setting)
{
    std::vector<std::size_t> found = named_by(option, setting, h.headers, h.line, h.text);
    // This runs after named_by has refused an option that matches nothing. An option that matches
    // only maximum or companion columns passes that test and comes back empty here, so it is
    // reported later as a missing column.
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&h](std::size_t i) { return never_a_score(h.titles[i].kind); }),
                found.end());
    return found;
}

// The one column of a role, chosen by option where one is given, by kind otherwise.
std::size_t one_column(const Header_view& h, const std::string& option, Title_kind kind,
                       const char* role, Setting setting)
{
    if (option.empty()) {
        return single(all_of_kind(h, kind), role, setting, h.headers, h.line, h.text);
    }
    // The setting does two jobs: it is named in an error, and it tells whether the role is a
    // score. Only score roles drop maximum and companion columns; the name option may pick any
    // column.
    const bool scores = setting == Setting::midterm_column || setting == Setting::final_column;
    return single(scores ? score_columns_named(h, option, setting)
                         : named_by(option, setting, h.headers, h.line, h.text),
                  role, setting, h.headers, h.line, h.text);
}

// The name: 'Name' before 'Student' before the pair of first and last names.
void choose_name(const Header_view& h, const Grading_options& options, Role_columns& c)
{
    const std::size_t none = h.headers.size();
    // With a name option this call either finds a column or throws, so the fallbacks below run
    // only when the option is empty.
    c.name = one_column(h, options.name_column, Title_kind::name, "name", Setting::name_column);
    if (c.name == none) {
        c.name = one_column(h, "", Title_kind::student, "name", Setting::name_column);
    }
    // If just one half of the pair is found, the other stays at 'none' and check_complete names
    // the half that is lacking.
    if (c.name == none) {
        c.first = one_column(h, "", Title_kind::first_name, "first name", Setting::name_column);
        c.last = one_column(h, "", Title_kind::last_name, "last name", Setting::name_column);
    }
}

// The homework columns: the options', or those titled as homework with a number; a
// column that says homework and names no one piece of it is never guessed.
std::vector<std::size_t> choose_homework(const Header_view& h, const Grading_options& options)
{
    std::vector<std::size_t> homework;
    // Given patterns replace the reading of titles altogether, so the refusal of unclear homework
    // titles further down does not apply to them.
    if (!options.homework_columns.empty()) {
        for (const std::string& pattern : options.homework_columns) {
            for (const std::size_t i : score_columns_named(h, pattern, Setting::homework_columns)) {
                // Patterns may overlap, and a column listed twice would be refused by assign_roles
                // as having two roles, so each is kept once.
                if (std::find(homework.begin(), homework.end(), i) == homework.end()) {
                    homework.push_back(i);
                }
            }
        }
        // Matches come in pattern order. For columns HW 1 and HW 2, the patterns 'HW 2' then 'HW*'
        // collect 1, 0; sorting puts them back in header order 0, 1.
        std::sort(homework.begin(), homework.end());
        return homework;
    }
    homework = all_of_kind(h, Title_kind::homework);
    const std::vector<std::size_t> bare = all_of_kind(h, Title_kind::homework_bare);
    std::vector<std::size_t> unsure = all_of_kind(h, Title_kind::homework_like);
    // A bare homework title is clear only when it stands alone. Beside a numbered homework, or
    // beside a second bare one, it could be a total or a piece, so it joins the unsure columns and
    // the header is refused.
    if (!homework.empty() || bare.size() > 1) {
        unsure.insert(unsure.end(), bare.begin(), bare.end());
    }
    if (!unsure.empty()) {
        // The unsure columns come from two lists joined end to end; sorting makes the message name
        // them in header order.
        std::sort(unsure.begin(), unsure.end());
        refuse_header(h.line, h.text,
                      "the header has columns that look like homework but name no one piece of "
                      "it: " +
                          with_headers(h.headers, unsure),
                      Remedy::homework_columns);
    }
    // When homework is empty here, bare holds at most one column. Both may be empty, which
    // check_complete then reports.
    return homework.empty() ? bare : homework;
}

// Each column's role; a column given two is refused.
std::vector<Column_role> assign_roles(const Header_view& h, const Role_columns& c)
{
    const std::size_t n = h.headers.size();
    std::vector<Column_role> roles(n, Column_role::ignored);
    const auto take = [&](std::size_t i, Column_role role) {
        // The 'no column' value is skipped here, so the calls below need not test whether a role
        // was filled.
        if (i == n) {
            return;
        }
        // Two options can name the same column, say for the midterm and the final. Without this
        // test the later role would silently replace the earlier one.
        if (roles[i] != Column_role::ignored) {
            refuse_header(h.line, h.text,
                          "the column " + quoted(trim_blanks(h.headers[i])) + " is given two roles",
                          Remedy::one_role);
        }
        roles[i] = role;
    };
    take(c.name, Column_role::name);
    take(c.first, Column_role::first_name);
    take(c.last, Column_role::last_name);
    take(c.midterm, Column_role::midterm);
    take(c.final, Column_role::final);
    for (const std::size_t i : c.homework) {
        take(i, Column_role::homework);
    }
    // These two roles go only to columns nothing else took: a username column that an option chose
    // as the name stays the name.
    for (std::size_t i = 0; i < n; ++i) {
        if (roles[i] == Column_role::ignored && h.titles[i].kind == Title_kind::availability) {
            roles[i] = Column_role::availability;
        } else if (roles[i] == Column_role::ignored && h.titles[i].kind == Title_kind::username) {
            roles[i] = Column_role::username;
        }
    }
    return roles;
}

// Refuses a header that lacks a column the grade needs, naming each, and the headers seen.
void check_complete(const Header_view& h, const Role_columns& c, char separator, bool scores = true)
{
    const std::size_t n = h.headers.size();
    std::vector<std::string> missing;
    // A single name column is enough; otherwise both halves are needed. With only a first name
    // found the message asks for 'last name', and with neither it lists every accepted form.
    if (c.name == n && (c.first == n || c.last == n)) {
        missing.emplace_back(c.first != n  ? "'last name'"
                             : c.last != n ? "'first name'"
                                           : "'name' (or 'student', or 'first name' and 'last "
                                             "name')");
    }
    // scores is false under a course's rule, where midterm, final and homework need not exist and
    // take_components checks the rule's own components instead.
    if (scores && c.midterm == n) {
        missing.emplace_back("'midterm'");
    }
    if (scores && c.final == n) {
        missing.emplace_back("'final'");
    }
    if (scores && c.homework.empty()) {
        missing.emplace_back("homework ('hw...' or 'homework...')");
    }
    if (!missing.empty()) {
        // The separator and the columns as split are told together, because a line split at the
        // wrong character also ends up here, and then shows as one long title.
        refuse_header(h.line, h.text,
                      "the header line has no column for " + missing_list(missing) +
                          " (fields separated by " + separator_name(separator) +
                          "); its columns are " + quoted_list(h.headers, 40));
    }
}

// Wider than the role 'ignored': availability, username and maximum columns have a use of their
// own but give neither a name nor a score, so the notes count them as ignored too.
bool is_ignored(Column_role r)
{
    return r == Column_role::ignored || r == Column_role::availability ||
           r == Column_role::username || r == Column_role::maximum;
}

// Gives each maximum column whose score column was taken its role, and refuses a score
// column whose header states another maximum than 100.
std::vector<std::size_t> read_maxima(const Header_view& h, std::vector<Column_role>& roles,
                                     bool ruled)
{
    // Stays empty when no maximum column is matched, so a reader must test for that before
    // indexing it.
    std::vector<std::size_t> maximum_of;
    for (std::size_t i = 0; i < roles.size(); ++i) {
        const Title& t = h.titles[i];
        // Without a rule a score column may state no maximum other than 100. With one, any maximum
        // is let through here and take_components records it for the caller.
        if (!ruled && is_score_role(roles[i]) && !t.maximum.empty() && !is_hundred(t.maximum)) {
            refuse_maximum(h.line, h.headers[i], h.headers[i], roles[i], t.maximum,
                           "as its header says");
        }
        // A maximum column that already has a role, for instance because an option chose it as the
        // name, keeps that role.
        if (t.kind != Title_kind::maximum || roles[i] != Column_role::ignored) {
            continue;
        }
        // Looks for the score column whose title is the one this maximum speaks of; the first
        // match wins. If that column was not taken as a score, the maximum simply stays ignored.
        for (std::size_t j = 0; j < roles.size(); ++j) {
            if (is_score_role(roles[j]) && same_header(h.headers[j], t.of)) {
                // Fills every entry with roles.size(), meaning 'no score column'. On later matches
                // the size is already right, so resize changes nothing and earlier entries stay.
                maximum_of.resize(roles.size(), roles.size());
                maximum_of[i] = j;
                roles[i] = Column_role::maximum;
                break;
            }
        }
    }
    return maximum_of;
}

bool is_name_kind(Title_kind k)
{
    return k == Title_kind::name || k == Title_kind::student || k == Title_kind::first_name ||
           k == Title_kind::last_name;
}

// Whether what was taken rests on a guess: an option, a header that is not its role's own
// name, a name column passed over, or a computed column left out that speaks of a score.
bool taken_on_a_guess(const Header_view& h, const std::vector<Column_role>& roles,
                      const Grading_options& options)
{
    // component_columns is not looked at here; choose_rule_roles tests it beside its call.
    if (!options.name_column.empty() || !options.midterm_column.empty() ||
        !options.final_column.empty() || !options.homework_columns.empty()) {
        return true;
    }
    for (std::size_t i = 0; i < roles.size(); ++i) {
        const Title& t = h.titles[i];
        // Two questions in one. For a column left out: was it a name passed over, or a computed
        // column that speaks of a score? For a column taken: is its title other than the role's
        // exact one? A 'yes' for a single column is enough to write the notes.
        const bool guess = is_ignored(roles[i])
                               ? is_name_kind(t.kind) || (t.kind == Title_kind::computed &&
                                                          mentions_a_score(h.headers[i]))
                               : !t.exact;
        if (guess) {
            return true;
        }
    }
    return false;
}

// Why a column that takes no role is ignored, as the note counts them.
const char* ignored_because(const Title& t)
{
    // Goes by the title's kind, not the role. The last answer, 'not chosen', is left for titles
    // that could have served, such as a name or homework column passed over. The strings are
    // literals, so the pointers may be kept.
    if (t.kind == Title_kind::computed) {
        return "computed";
    }
    if (t.kind == Title_kind::availability || t.kind == Title_kind::username) {
        return "telling who is left out";
    }
    if (t.kind == Title_kind::other) {
        return "neither a name nor a score";
    }
    if (t.kind == Title_kind::maximum || t.kind == Title_kind::companion) {
        return "beside a score (its maximum, a time, a comment, a marker)";
    }
    return "not chosen";
}

// The notes of which column took which role, a role a line, then how many columns were
// ignored and why.
std::vector<std::string> taken_notes(const Header_view& h, const Role_columns& c,
                                     const std::vector<Column_role>& roles)
{
    // May be called only once check_complete has passed with scores: the column numbers below are
    // used as indexes without a test for 'no column'.
    const auto header = [&h](std::size_t i) { return quoted(trim_blanks(h.headers[i])); };
    std::vector<std::string> notes;
    notes.push_back(c.name != h.headers.size()
                        ? "column taken for the name: " + header(c.name)
                        : "columns taken for the name: " + header(c.last) + ", " + header(c.first));
    notes.push_back("column taken for the midterm: " + header(c.midterm));
    notes.push_back("column taken for the final: " + header(c.final));
    notes.push_back(std::string(c.homework.size() == 1 ? "column" : "columns") +
                    " taken for the homework: " + with_headers(h.headers, c.homework));
    // The reasons in the order they are first met, each with its columns.
    std::vector<std::pair<const char*, std::vector<std::string>>> reasons;
    std::size_t ignored = 0;
    for (std::size_t i = 0; i < roles.size(); ++i) {
        if (!is_ignored(roles[i])) {
            continue;
        }
        ++ignored;
        const char* why = ignored_because(h.titles[i]);
        // Compares the text and not the pointers, since equal string literals need not share an
        // address.
        auto at = std::find_if(reasons.begin(), reasons.end(),
                               [why](const auto& r) { return std::string_view(r.first) == why; });
        if (at == reasons.end()) {
            // The iterator is taken from insert because growing the vector may invalidate the old
            // one, and the next statement writes through it.
            at = reasons.insert(reasons.end(), {why, {}});
        }
        at->second.emplace_back(trim_blanks(h.headers[i]));
    }
    // Two computed columns and one that is neither name nor score give '3 columns ignored: 2
    // computed (...); 1 neither a name nor a score (...)'. Each reason shows up to three titles,
    // then how many more there are.
    std::string note =
        std::to_string(ignored) + (ignored == 1 ? " column" : " columns") + " ignored";
    for (std::size_t r = 0; r < reasons.size(); ++r) {
        note += (r == 0 ? ": " : "; ") + std::to_string(reasons[r].second.size()) + " " +
                reasons[r].first + " (" + quoted_list(reasons[r].second, 3) + ")";
    }
    notes.push_back(note);
    return notes;
}

// The patterns given for a component's columns, by its name, case ignored.
std::vector<std::string> patterns_for(const Grading_options& options, std::string_view component)
{
    // Keeps the order in which the patterns were given; component_columns relies on it where a
    // component takes one column and the last pattern wins.
    std::vector<std::string> patterns;
    for (const auto& c : options.component_columns) {
        if (equals_ignoring_case(c.component, lowered(component))) {
            patterns.push_back(c.pattern);
        }
    }
    return patterns;
}

// The columns a component of the rule takes: the midterm, the final and the homework as
// those roles are chosen; any other as its patterns name them, or as its titles say it.
std::vector<std::size_t> component_columns(const Header_view& h, const Grading_options& options,
                                           const Rule_component& component)
{
    const std::vector<std::string> patterns = patterns_for(options, component.name);
    const auto one = [&](const std::string& option, Title_kind kind, const char* role,
                         Setting setting) {
        // For the midterm and the final a component pattern overrides the plain option, and of
        // several patterns the last one counts. An empty choice falls back to the titles, as
        // without a rule.
        const std::string& chosen = patterns.empty() ? option : patterns.back();
        const std::size_t i = one_column(h, chosen, kind, role, setting);
        // 'No column' becomes an empty list, which is how take_components recognises a component
        // that found nothing.
        return i == h.headers.size() ? std::vector<std::size_t>{} : std::vector<std::size_t>{i};
    };
    if (equals_ignoring_case(component.name, "midterm")) {
        return one(options.midterm_column, Title_kind::midterm, "midterm", Setting::midterm_column);
    }
    if (equals_ignoring_case(component.name, "final")) {
        return one(options.final_column, Title_kind::final, "final", Setting::final_column);
    }
    if (equals_ignoring_case(component.name, "homework")) {
        // A fresh options object carries only the homework patterns: the homework option's first,
        // then the component's. If both are empty, choose_homework reads the titles and refuses
        // unclear ones as it does without a rule.
        Grading_options homework;
        homework.homework_columns = options.homework_columns;
        homework.homework_columns.insert(homework.homework_columns.end(), patterns.begin(),
                                         patterns.end());
        return choose_homework(h, homework);
    }
    std::vector<std::size_t> taken;
    if (!patterns.empty()) {
        for (const std::string& pattern : patterns) {
            for (const std::size_t i :
                 score_columns_named(h, pattern, Setting::component_columns)) {
                // Overlapping patterns of one component must not list a column twice, or
                // take_components would refuse it as taken by two.
                if (std::find(taken.begin(), taken.end(), i) == taken.end()) {
                    taken.push_back(i);
                }
            }
        }
        std::sort(taken.begin(), taken.end());
        return taken;
    }
    // With no pattern given, every column whose title belongs to the component's name is taken,
    // already in header order.
    for (std::size_t i = 0; i < h.titles.size(); ++i) {
        if (belongs_to(h.titles[i], component.name)) {
            taken.push_back(i);
        }
    }
    return taken;
}

// Gives each component's columns their role, refusing a column taken twice and a component
// that takes none; then reads the maxima the header states.
void take_components(const Header_view& h, const Rule& rule,
                     const std::vector<std::vector<std::size_t>>& taken, char separator,
                     Choice& choice)
{
    std::vector<Column_role>& roles = choice.roles;
    // 0 is also the number of the first component, so an entry means something only where the
    // column's role is component.
    choice.component_of.assign(h.headers.size(), 0);
    std::vector<std::string> missing;
    for (std::size_t k = 0; k < taken.size(); ++k) {
        if (taken[k].empty()) {
            missing.push_back(quoted(rule.components[k].name));
        }
        for (const std::size_t i : taken[k]) {
            // Availability and username were given by title alone, so a component may take such a
            // column over. The name, or a column an earlier component took, may not be replaced.
            if (roles[i] != Column_role::ignored && roles[i] != Column_role::availability &&
                roles[i] != Column_role::username) {
                refuse_header(h.line, h.text,
                              "the column " + quoted(trim_blanks(h.headers[i])) +
                                  " is taken by two of the rule's components, or by one and "
                                  "the name",
                              Remedy::one_role, Setting::component_columns);
            }
            roles[i] = Column_role::component;
            choice.component_of[i] = k;
        }
        // One entry a component, in the rule's order. A component counts as a series if the rule
        // says so or if it took more than one column, even when the rule does not call it one.
        choice.series.push_back(rule.components[k].series || taken[k].size() > 1 ? 1 : 0);
    }
    // Tested after the loop, so that one error names every component without a column.
    if (!missing.empty()) {
        refuse_header(h.line, h.text,
                      "the header line has no column for the rule's " +
                          std::string(missing.size() == 1 ? "component " : "components ") +
                          missing_list(missing) + " (fields separated by " +
                          separator_name(separator) + "); its columns are " +
                          quoted_list(h.headers, 40),
                      Remedy::choose_column, Setting::component_columns);
    }
    // Must follow the loop above: a maximum is matched against columns that already have their
    // score role. Passing true leaves out the test for 100.
    choice.maximum_of = read_maxima(h, roles, true);
    for (std::size_t i = 0; i < roles.size(); ++i) {
        // Exactly one entry a column, so stated can be indexed like roles; it is empty for columns
        // that are no component.
        choice.stated.push_back(roles[i] == Column_role::component ? h.titles[i].maximum : "");
    }
}

// Which column each component took, a component a line.
std::vector<std::string> rule_notes(const Header_view& h, const Role_columns& c, const Rule& rule,
                                    const std::vector<std::vector<std::size_t>>& taken)
{
    const auto header = [&h](std::size_t i) { return quoted(trim_blanks(h.headers[i])); };
    std::vector<std::string> notes;
    notes.push_back(c.name != h.headers.size()
                        ? "column taken for the name: " + header(c.name)
                        : "columns taken for the name: " + header(c.last) + ", " + header(c.first));
    for (std::size_t k = 0; k < taken.size(); ++k) {
        notes.push_back(std::string(taken[k].size() == 1 ? "column" : "columns") + " taken for " +
                        quoted(rule.components[k].name) + ": " + with_headers(h.headers, taken[k]));
    }
    return notes;
}

// The roles of a header graded by a course's rule: the name as without one, and each
// component's columns.
Choice choose_rule_roles(const Header_view& h, const Grading_options& options, const Rule& rule,
                         char separator)
{
    const std::size_t none = h.headers.size();
    // Only the name fields are ever filled on this path. The rest stay at 'none', so assign_roles
    // hands out the name, availability and username, and the scores are left to take_components.
    Role_columns c{none, none, none, none, none, {}};
    std::vector<std::vector<std::size_t>> taken(rule.components.size());
    std::vector<Class_file_error> undecided;
    // Runs one choice and stores its refusal instead of letting it end the search, so a header
    // with several unclear components is told in one go. Other exceptions pass through.
    const auto decide = [&undecided](const auto& choose) {
        try {
            choose();
        } catch (const Class_file_error& e) {
            undecided.push_back(e);
        }
    };
    decide([&] { choose_name(h, options, c); });
    for (std::size_t k = 0; k < taken.size(); ++k) {
        decide([&] { taken[k] = component_columns(h, options, rule.components[k]); });
    }
    // Two or more refusals are thrown as one combined error; a single one is thrown as itself
    // below, so callers must be ready for both types.
    if (undecided.size() > 1) {
        throw Class_input_errors(std::move(undecided), 0);
    }
    if (!undecided.empty()) {
        throw undecided.front();
    }
    Choice choice;
    choice.roles = assign_roles(h, c);
    check_complete(h, c, separator, false);
    take_components(h, rule, taken, separator, choice);
    if (taken_on_a_guess(h, choice.roles, options) || !options.component_columns.empty()) {
        choice.notes = rule_notes(h, c, rule, taken);
    }
    return choice;
}

}  // namespace

std::string separator_name(char separator)
{
    // A tab between quotes could not be seen in a message, so it is spelled out.
    return separator == '\t' ? "a tab" : "'" + std::string(1, separator) + "'";
}

// Counts fields that read as a name or a score, each at most once however many components it fits.
// Homework titles that are unclear on their own are not counted. rule may be null, and then only
// the built-in kinds count.
std::size_t known_columns(const std::vector<std::string>& fields, const Rule* rule)
{
    return static_cast<std::size_t>(
        std::count_if(fields.begin(), fields.end(), [rule](const auto& f) {
            const Title t = read_title(f);
            const Title_kind k = t.kind;
            if (k == Title_kind::name || k == Title_kind::student || k == Title_kind::first_name ||
                k == Title_kind::last_name || k == Title_kind::midterm || k == Title_kind::final ||
                k == Title_kind::homework || k == Title_kind::homework_bare) {
                return true;
            }
            // A rule's own components name columns too ('Quiz 1', 'Project').
            return rule != nullptr &&
                   std::any_of(rule->components.begin(), rule->components.end(),
                               [&t](const Rule_component& c) { return belongs_to(t, c.name); });
        }));
}

// Chooses each column's role from the header's fields.
Choice choose_roles(const std::vector<std::string>& headers, const Grading_options& options,
                    char separator, std::size_t line, std::string_view text)
{
    Header_view h{headers, {}, line, text};
    h.titles.reserve(headers.size());
    for (const std::string& header : headers) {
        h.titles.push_back(read_title(header));
    }
    // A rule takes over here, before any of the fixed roles are chosen, as its components decide
    // which scores are needed.
    if (options.rule != nullptr) {
        return choose_rule_roles(h, options, *options.rule, separator);
    }
    const std::size_t none = headers.size();
    Role_columns c{none, none, none, none, none, {}};
    // Every role that needs the caller's word is told at once, not one a run.
    std::vector<Class_file_error> undecided;
    const auto decide = [&undecided](const auto& choose) {
        try {
            choose();
        } catch (const Class_file_error& e) {
            undecided.push_back(e);
        }
    };
    // Each choice writes only its own fields of c, so one that fails leaves the others intact and
    // their refusals can still be found.
    decide([&] { choose_name(h, options, c); });
    decide([&] {
        c.midterm = one_column(h, options.midterm_column, Title_kind::midterm, "midterm",
                               Setting::midterm_column);
    });
    decide([&] {
        c.final =
            one_column(h, options.final_column, Title_kind::final, "final", Setting::final_column);
    });
    decide([&] { c.homework = choose_homework(h, options); });
    if (undecided.size() > 1) {
        throw Class_input_errors(std::move(undecided), 0);
    }
    if (!undecided.empty()) {
        throw undecided.front();
    }
    // Reached only when every choice succeeded. Columns with two roles are refused before missing
    // ones, so a header with both faults reports the double role.
    std::vector<Column_role> roles = assign_roles(h, c);
    check_complete(h, c, separator);
    Choice choice;
    // Passes false, so a score column whose header states a maximum other than 100 is refused. It
    // also changes roles, and so comes before the notes are made.
    choice.maximum_of = read_maxima(h, roles, false);
    if (taken_on_a_guess(h, roles, options)) {
        choice.notes = taken_notes(h, c, roles);
    }
    // Moved last, because the guess test and the notes above still read roles.
    choice.roles = std::move(roles);
    return choice;
}

}  // namespace fails_bench
