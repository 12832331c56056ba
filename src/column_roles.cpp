/*
 * Gives each column of a class table one role, working from the header's fields and from the
 * options that name columns. read_title sorts the titles into kinds, and an option for a role
 * replaces the search by kind for that role. The chosen columns are then claimed one by one, so
 * that none serves two roles, and a role left without a column is refused. What cannot be settled
 * ends in a Class_file_error that shows the header line; what was settled but might surprise the
 * user goes into a note returned with the roles.
 */
#include "column_roles.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "column_titles.h"
#include "line_frame.h"

namespace fails_bench {

namespace {

// Quotes at most the first most items and counts the rest: ten items with the default limit give
// eight quoted ones and then " and 2 more".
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

// The error carries only the first 200 bytes of the header line, so a very long header does not
// swamp the message.
[[noreturn]] void refuse_header(std::size_t line, std::string_view text, const std::string& what)
{
    throw Class_file_error(line, std::string(text.substr(0, 200)), what);
}

// The columns an option names; refuses an option that names none.
std::vector<std::size_t> named_by(const std::string& option, const char* flag,
                                  const std::vector<std::string>& headers, std::size_t line,
                                  std::string_view text)
{
    // One option may match several columns, which come back in header order. The homework takes
    // them all, while a role with one column passes them through single, which refuses more than
    // one.
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (option_names(option, headers[i])) {
            found.push_back(i);
        }
    }
    if (found.empty()) {
        refuse_header(line, text,
                      std::string(flag) + "=" + quoted(option).substr(0) +
                          " names no column of the header, whose columns are " +
                          quoted_list(headers, 40));
    }
    return found;
}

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

// One column for a role that takes one: the option's, or the only candidate; two
// candidates are refused, never guessed.
std::size_t single(const std::vector<std::size_t>& candidates, const char* role, const char* flag,
                   const std::vector<std::string>& headers, std::size_t line, std::string_view text)
{
    if (candidates.size() > 1) {
        // Repeats of one header get their own message, because --name or a similar option could
        // not tell them apart. There are at least two candidates here, so candidates[1] exists.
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
                          with_headers(headers, candidates) + " (" + flag + "=HEADER says which)");
    }
    // With no candidate the result is headers.size(), one past the last column. choose_roles
    // compares against it as n to see that a role has no column, so it must not be used as an
    // index before that check.
    return candidates.empty() ? headers.size() : candidates.front();
}

std::string missing_list(const std::vector<std::string>& missing)
{
    std::string what;
    for (std::size_t i = 0; i != missing.size(); ++i) {
        // The first item is tested for before the last, so a single item gets no joining word: one
        // gives "a", two give "a and b", three give "a, b and c".
        what += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    }
    return what;
}

}  // namespace

std::string separator_name(char separator)
{
    return separator == '\t' ? "a tab" : "'" + std::string(1, separator) + "'";
}

// Counts the fields whose titles could fill a role by themselves. Titles that are homework_like,
// computed, availability or username do not count, though choose_roles does look at those kinds.
std::size_t known_columns(const std::vector<std::string>& fields)
{
    return static_cast<std::size_t>(std::count_if(fields.begin(), fields.end(), [](const auto& f) {
        const Title_kind k = read_title(f).kind;
        return k == Title_kind::name || k == Title_kind::student || k == Title_kind::first_name ||
               k == Title_kind::last_name || k == Title_kind::midterm || k == Title_kind::final ||
               k == Title_kind::homework || k == Title_kind::homework_bare;
    }));
}

// Chooses each column's role from the header's fields.
Choice choose_roles(const std::vector<std::string>& headers, const Grading_options& options,
                    char separator, std::size_t line, std::string_view text)
{
    const std::size_t n = headers.size();
    std::vector<Title> titles(n);
    for (std::size_t i = 0; i < n; ++i) {
        titles[i] = read_title(headers[i]);
    }
    // The positions come out in ascending order, and an empty result means that no title is of
    // that kind.
    const auto all_of_kind = [&titles](Title_kind k) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            if (titles[i].kind == k) {
                at.push_back(i);
            }
        }
        return at;
    };

    // The name: 'Name' before 'Student' before the pair of first and last names.
    std::size_t name = n;
    std::size_t first = n;
    std::size_t last = n;
    if (!options.name_column.empty()) {
        // named_by throws when nothing matches, so a name option never falls back to the titles;
        // first and last then stay at n.
        name = single(named_by(options.name_column, "--name", headers, line, text), "name",
                      "--name", headers, line, text);
    } else {
        name = single(all_of_kind(Title_kind::name), "name", "--name", headers, line, text);
        if (name == n) {
            name = single(all_of_kind(Title_kind::student), "name", "--name", headers, line, text);
        }
        // Either half may still come back as n here; the check for missing roles below refuses a
        // pair that is not whole.
        if (name == n) {
            first = single(all_of_kind(Title_kind::first_name), "first name", "--name", headers,
                           line, text);
            last = single(all_of_kind(Title_kind::last_name), "last name", "--name", headers, line,
                          text);
        }
    }
    const std::size_t midterm =
        options.midterm_column.empty()
            ? single(all_of_kind(Title_kind::midterm), "midterm", "--midterm", headers, line, text)
            : single(named_by(options.midterm_column, "--midterm", headers, line, text), "midterm",
                     "--midterm", headers, line, text);
    const std::size_t final =
        options.final_column.empty()
            ? single(all_of_kind(Title_kind::final), "final", "--final", headers, line, text)
            : single(named_by(options.final_column, "--final", headers, line, text), "final",
                     "--final", headers, line, text);

    std::vector<std::size_t> homework;
    std::vector<std::string> notes;
    if (!options.homework_columns.empty()) {
        for (const std::string& h : options.homework_columns) {
            for (const std::size_t i : named_by(h, "--homework", headers, line, text)) {
                // Two options can match the same column. It is kept once, since a second entry
                // would make take refuse it as having two roles.
                if (std::find(homework.begin(), homework.end(), i) == homework.end()) {
                    homework.push_back(i);
                }
            }
        }
        // Puts the columns in header order, whatever order the options were given in.
        std::sort(homework.begin(), homework.end());
    } else {
        homework = all_of_kind(Title_kind::homework);
        const std::vector<std::size_t> bare = all_of_kind(Title_kind::homework_bare);
        const std::vector<std::size_t> like = all_of_kind(Title_kind::homework_like);
        // A bare title is accepted only when it is the sole homework column. One bare title beside
        // two homework ones is refused, as are two bare ones, and a homework_like title is refused
        // whatever stands beside it.
        if (!like.empty() || (!bare.empty() && !homework.empty()) || bare.size() > 1) {
            std::vector<std::size_t> unsure = like;
            // Bare columns are listed only when they are in doubt themselves: with one
            // homework_like column, one bare and no other homework, the message names just the
            // first.
            if (!homework.empty() || bare.size() > 1) {
                unsure.insert(unsure.end(), bare.begin(), bare.end());
            }
            std::sort(unsure.begin(), unsure.end());
            refuse_header(line, text,
                          "the header has columns that look like homework but name no one "
                          "piece of it: " +
                              with_headers(headers, unsure) +
                              " (--homework=HEADER names the homework columns, and no others "
                              "are taken)");
        }
        if (homework.empty() && bare.size() == 1) {
            homework = bare;
        }
    }

    // Every column an option or a rule gave two roles is refused.
    std::vector<Column_role> roles(n, Column_role::ignored);
    // Claims a column for a role, where n stands for a role without a column and is passed over.
    // Until a column is claimed its role is ignored, so any other value means that an earlier call
    // took it.
    const auto take = [&](std::size_t i, Column_role role) {
        if (i == n) {
            return;
        }
        if (roles[i] != Column_role::ignored) {
            refuse_header(line, text,
                          "the column " + quoted(trim_blanks(headers[i])) +
                              " is given two roles: choose one with --name, --midterm, "
                              "--final or --homework");
        }
        roles[i] = role;
    };
    take(name, Column_role::name);
    take(first, Column_role::first_name);
    take(last, Column_role::last_name);
    take(midterm, Column_role::midterm);
    take(final, Column_role::final);
    for (const std::size_t i : homework) {
        take(i, Column_role::homework);
    }
    // This comes after the claims, since take would refuse a column already marked here. A column
    // that an option gave a role keeps it, even if its title is of one of these two kinds.
    for (std::size_t i = 0; i < n; ++i) {
        if (roles[i] == Column_role::ignored) {
            if (titles[i].kind == Title_kind::availability) {
                roles[i] = Column_role::availability;
            } else if (titles[i].kind == Title_kind::username) {
                roles[i] = Column_role::username;
            }
        }
    }

    std::vector<std::string> missing;
    // A name column is enough by itself; without one both halves are needed. If one half was
    // found, the message asks only for the other.
    if (name == n && (first == n || last == n)) {
        missing.emplace_back(first != n ? "'last name'"
                             : last != n
                                 ? "'first name'"
                                 : "'name' (or 'student', or 'first name' and 'last name')");
    }
    if (midterm == n) {
        missing.emplace_back("'midterm'");
    }
    if (final == n) {
        missing.emplace_back("'final'");
    }
    if (homework.empty()) {
        missing.emplace_back("homework ('hw...' or 'homework...')");
    }
    // The missing roles are gathered first, so one error names them all. Past this point midterm
    // and final are real columns, and so is name or else both first and last, which lets the note
    // index headers with them.
    if (!missing.empty()) {
        refuse_header(line, text,
                      "the header line has no column for " + missing_list(missing) +
                          " (fields separated by " + separator_name(separator) +
                          "); its columns are " + quoted_list(headers, 40));
    }

    // Say what was taken wherever a header was not the role's own name, or a column was
    // left out that looked like one.
    bool guessed = !options.name_column.empty() || !options.midterm_column.empty() ||
                   !options.final_column.empty() || !options.homework_columns.empty();
    std::vector<std::string> computed;
    std::size_t ignored = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Availability and username columns have roles of their own, yet the note counts them as
        // ignored because no name or score is taken from them.
        if (roles[i] == Column_role::ignored || roles[i] == Column_role::availability ||
            roles[i] == Column_role::username) {
            ++ignored;
            const Title_kind k = titles[i].kind;
            if (k == Title_kind::computed) {
                computed.push_back(headers[i]);
                // A total of the homework, left out, is said to be left out.
                guessed = guessed || mentions_a_score(headers[i]);
            }
            // A name title that was passed over calls for the note even when the titles taken are
            // exact, as when a name column wins over a student one.
            guessed = guessed || k == Title_kind::name || k == Title_kind::student ||
                      k == Title_kind::first_name || k == Title_kind::last_name;
        } else {
            guessed = guessed || !titles[i].exact;
        }
    }
    if (guessed) {
        std::string note = "columns taken: ";
        // When name is n, the pair was found, and it is shown with the last name first.
        if (name != n) {
            note += "name " + quoted(trim_blanks(headers[name]));
        } else {
            note += "name " + quoted(trim_blanks(headers[last])) + ", " +
                    quoted(trim_blanks(headers[first]));
        }
        note += "; midterm " + quoted(trim_blanks(headers[midterm])) + "; final " +
                quoted(trim_blanks(headers[final])) + "; homework " +
                with_headers(headers, homework) + "; " + std::to_string(ignored) +
                (ignored == 1 ? " column" : " columns") + " ignored";
        // The computed columns are part of the ignored count, not added to it: five ignored with
        // two computed reads "5 columns ignored, 2 of them computed", followed by up to six of
        // their headers.
        if (!computed.empty()) {
            note += ", " + std::to_string(computed.size()) + " of them computed (" +
                    quoted_list(computed, 6) + ")";
        }
        notes.push_back(note);
    }
    // The roles are indexed as headers is, one for each column, and the notes hold one entry or
    // none.
    return Choice{std::move(roles), std::move(notes)};
}

}  // namespace fails_bench
