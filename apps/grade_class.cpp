// grade_class: reads a class file (or standard input) and reports its failing students.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "fails_bench/class_file.h"
#include "fails_bench/class_grading.h"
#include "fails_bench/printable.h"
#include "fails_bench/rule.h"
#include "remedy_words.h"

namespace {

using fails_bench::Class_file_error;
using fails_bench::Class_input_errors;
using fails_bench::Grading_options;
using fails_bench::printable;

// The project's version, which the tests check against CMake's.
constexpr const char* kVersion = "grade_class (fails_bench) " FAILS_BENCH_VERSION "\n";

// Plain prose that main prints for --help: the weights, defaults and exit statuses here set
// nothing, so a change to the grading, to kOptions or to the returns of run has to be repeated in
// this text by hand. usage_error prints its own short copy of the first line.
constexpr const char* kUsage =
    "Usage: grade_class [OPTION]... [FILE]\n"
    "Reads a class from FILE, or from standard input when FILE is absent or -, and\n"
    "prints each failing student's name and grade, in name order (byte order of the\n"
    "names' UTF-8 text).\n"
    "\n"
    "The grade is 20% of the midterm, 40% of the final and 40% of the median homework\n"
    "score (the mean of the middle two of an even count); a grade below 60 fails.\n"
    "Verdicts and grades are those of exact arithmetic on the scores as typed.\n"
    "A course's own rule, --rule=FILE, grades otherwise, one setting a line:\n"
    "  quiz     = 20% mean drop 1 out of 10   (a component: its weight, then any of\n"
    "  final    = 50% at least 40              mean, median, points, lowest, highest,\n"
    "  homework = 30% median                   drop N, best N, out of M, at least X,\n"
    "  bonus    = 5% extra                     extra)\n"
    "  letters  = A 90, B 80, C 70, D 60, F 0\n"
    "  pass     = D                            (a grade, or a letter)\n"
    "  round    = 1 half-up                    (half-up, half-even, up or down)\n"
    "  empty    = skip                         (error, zero or skip; --missing wins)\n"
    "A component takes the columns its name titles ('quiz' takes 'Quiz 1', 'Quiz 2'),\n"
    "each score out of the rule's 'out of', or the maximum the gradebook states, or\n"
    "100. The weights but extra ones add up to 100%. See docs/grade_class.md.\n"
    "\n"
    "The plain format: one student a line, a name (no spaces), then the midterm, the\n"
    "final and one or more homework scores, separated by spaces or tabs; blank lines\n"
    "and lines starting with # are skipped. CSV, as spreadsheets and learning\n"
    "platforms export it: a header line, below any blank or title lines, names the\n"
    "columns: the name ('name', 'student', or 'first name' and 'last name'), the\n"
    "midterm, the final and the homework ('HW 1', 'Homework 2', 'Assignment 3'),\n"
    "matched by the words of their titles; computed columns (totals, averages,\n"
    "current scores) and others are ignored, and standard error says which column\n"
    "took which role where a title was not the role's own name. Points rows, test\n"
    "students and students marked unavailable are left out, and named. 'EX' is\n"
    "excused, '-' no mark, '80%' is 80. Workbooks (.xlsx, .ods) are read directly.\n"
    "\n"
    "Text in any encoding is read: a byte-order mark (UTF-8, UTF-16, UTF-32) says it;\n"
    "else UTF-8, or Windows-1252 where the bytes are not UTF-8 (standard error says\n"
    "so). The report is always UTF-8. In --output=csv a name that a spreadsheet would\n"
    "run as a formula, or that starts with a ', is written behind a '.\n"
    "\n"
    "  --input=KIND       plain or csv (default: csv when a header names the columns)\n"
    "  --separator=SEP    CSV's field separator: ',', ';' or tab (default: found from\n"
    "                     the header)\n"
    "  --decimal-comma    CSV scores are written 70,5\n"
    "  --decimal-point    CSV scores are written 70.5 (default: told by the scores;\n"
    "                     where they do not tell, a comma when ';' separates)\n"
    "  --missing=HOW      an empty homework cell is an error (the default), counts as\n"
    "                     zero, or is skipped: left out of the median ('EX' or\n"
    "                     'excused' is always left out, '-' is an empty cell)\n"
    "  --incomplete=HOW   a student who cannot be graded (an exam empty or excused, no\n"
    "                     homework left) is an error (the default), or is reported:\n"
    "                     named on standard error, the others graded, exit status 3\n"
    "  --rule=FILE        grade by the course's rule in FILE (above)\n"
    "  --explain          print the rule, the columns each of its components takes\n"
    "                     and their maxima, and the rows left out; grade no one\n"
    "  --column=NAME=HEADER  the columns of the rule's component NAME, repeatable\n"
    "                     (HEADER as for --homework)\n"
    "  --name=HEADER      the column of the name; --midterm=HEADER, --final=HEADER:\n"
    "                     of those exams; --homework=HEADER, repeatable: the homework\n"
    "                     columns, and no others (HEADER as written, or a pattern\n"
    "                     such as 'HW*'; case is ignored)\n"
    "  --output=FORM      text (default): 'name grade'; csv: RFC 4180 under 'name,grade'\n"
    "  --encoding=NAME    the input's encoding, any that iconv knows (iconv -l)\n"
    "  --sheet=NAME       the sheet of a workbook to read (default: the first)\n"
    "  --all              list every student, with pass or fail after the grade (and\n"
    "                     the letter before it, where the rule gives letters); with\n"
    "                     --incomplete=report and --rule, one who cannot be graded\n"
    "                     as 'name - incomplete' ('name,,incomplete' in CSV)\n"
    "  --threads=N        grade on at most N threads, never more than the cores\n"
    "                     (default: one a core)\n"
    "  -h, --help         show this help and exit\n"
    "  --version          show the version and exit\n"
    "  --                 end the options: what follows is the FILE\n"
    "\n"
    "After the report, standard error says how many students passed, failed and\n"
    "could not be graded.\n"
    "\n"
    "Exit status: 0 when the report is written, 1 when the input cannot be read or\n"
    "holds a bad line (every bad line is reported, up to the first 20, and nothing is\n"
    "written on standard output), 2 for a usage error, 3 when the report is written\n"
    "but leaves out students who could not be graded (--incomplete=report).\n";

// Writes all of [p, p + size) to standard output; throws std::system_error with the cause.
void write_out(const char* p, std::size_t size)
{
    // write may take fewer bytes than it is offered, as pipes often do, so the loop goes on from
    // where the last call stopped. If 65536 of 100000 bytes are taken, p moves on by 65536 and
    // 34464 are left for the next turn. A size of 0 makes no call at all.
    while (size != 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size);
        if (n < 0) {
            // A signal that arrives before any byte is written ends the call with EINTR; nothing
            // is lost, so the same bytes are offered again. Any other cause goes to the caller in
            // the exception.
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category());
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A failed write of the report, told apart from a failed read of the class.
struct Write_error {
    // The struct does not derive from std::exception, so neither the handlers for
    // std::system_error nor those in main would catch it: run must catch it by its own type.
    std::system_error error;
};

// Gathers the report's lines and writes them a large block at a time.
struct Report_writer {
    // 65536 bytes. The text is written once it reaches this size, so a report of many short lines
    // costs few system calls.
    static constexpr std::size_t kFlushAt = std::size_t{64} << 10;
    std::string out;
};

// Appends the line as it stands, with no newline added, and writes the whole buffer once it is
// large enough. Text below that size stays in w.out after the last line, so the caller has to
// write the rest itself, as run does.
void add_line(Report_writer& w, std::string_view line)
{
    w.out += line;
    if (w.out.size() >= Report_writer::kFlushAt) {
        // This runs inside the callback that run hands to grade_class_file, whose own read
        // failures can surface as std::system_error too. Wrapping the failure in Write_error keeps
        // run from reporting a full disk as an unreadable class.
        try {
            write_out(w.out.data(), w.out.size());
        } catch (const std::system_error& e) {
            throw Write_error{e};
        }
        // Emptied after a complete write, so that no line goes out twice.
        w.out.clear();
    }
}

// "SOURCE:LINE: ", or "SOURCE: " for a fault of the whole input.
std::string where(const std::string& source, std::size_t line)
{
    return source + ":" + (line != 0 ? std::to_string(line) + ":" : std::string()) + " ";
}

// Prints one message and returns the exit status 1, so that a caller can report and leave in one
// statement, 'return fail(...)'. The message should come without the program's name or a newline,
// as both are added here.
int fail(const std::string& message)
{
    std::cerr << "grade_class: " << message << '\n';
    return 1;
}

// The counterpart of fail for a wrong command line: it returns 2, so that scripts can tell a
// mistyped option from a class that cannot be read.
int usage_error(const std::string& what)
{
    std::cerr << "grade_class: " << what << '\n'
              << "Usage: grade_class [OPTION]... [FILE]\n"
              << "Try 'grade_class --help' for more.\n";
    return 2;
}

// What parse_command_line found, before any file is opened. main looks at error first, then at
// help and version, and hands the rest to run, which works on a copy of options.
struct Command_line {
    bool help = false;
    bool version = false;
    bool explain = false;
    // Set when --missing appears, whatever its value, because options.missing alone cannot tell a
    // default from an explicit choice. read_rule needs the difference: the rule's own empty
    // setting gives way to the command line.
    bool missing_given = false;
    // Kept as a path and read in run, once the whole command line is known. This is why --missing
    // wins over the rule whether it stands before or after --rule, and why --help does not need
    // the rule to be readable.
    std::string rule_file;
    std::string error;  // a usage error, when not empty
    std::vector<std::string> files;
    Grading_options options;
};

// Reads the choice of one of names for an option's value; returns its index, or -1.
int choice(const char* value, std::initializer_list<const char*> names)
{
    // The comparison is exact, case included, and the index follows the order of the list. With
    // the names plain and csv, 'csv' gives 1 and 'CSV' gives -1. Callers test these positions as
    // numbers, so reordering a list means changing its caller too.
    int i = 0;
    for (const char* name : names) {
        if (std::strcmp(value, name) == 0) {
            return i;
        }
        ++i;
    }
    return -1;
}

// The long options without a letter, numbered past every char.
enum Option : int {
    // getopt_long returns these values as well as plain characters such as 'h', ':' and '?'.
    // Starting at 256 keeps the two kinds apart in the switch of read_option; the names after it
    // count up from there.
    kThreads = 256,
    kVersion_,
    kInput,
    kSeparator,
    kDecimalComma,
    kMissing,
    kOutput,
    kAll,
    kDecimalPoint,
    kIncomplete,
    kEncoding,
    kSheet,
    kName,
    kMidterm,
    kFinal,
    kHomework,
    kRule,
    kExplain,
    kColumn,
};

// A null flag field makes getopt_long return the last field, which read_option switches on. The
// row of zeros ends the table and has to stay last. getopt_long also accepts a unique beginning of
// a name, such as --thr for --threads, so a new option can make a short form ambiguous that used
// to work.
const option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion_},
    {"threads", required_argument, nullptr, kThreads},
    {"input", required_argument, nullptr, kInput},
    {"separator", required_argument, nullptr, kSeparator},
    {"decimal-comma", no_argument, nullptr, kDecimalComma},
    {"missing", required_argument, nullptr, kMissing},
    {"output", required_argument, nullptr, kOutput},
    {"all", no_argument, nullptr, kAll},
    {"decimal-point", no_argument, nullptr, kDecimalPoint},
    {"incomplete", required_argument, nullptr, kIncomplete},
    {"encoding", required_argument, nullptr, kEncoding},
    {"sheet", required_argument, nullptr, kSheet},
    {"name", required_argument, nullptr, kName},
    {"midterm", required_argument, nullptr, kMidterm},
    {"final", required_argument, nullptr, kFinal},
    {"homework", required_argument, nullptr, kHomework},
    {"rule", required_argument, nullptr, kRule},
    {"explain", no_argument, nullptr, kExplain},
    {"column", required_argument, nullptr, kColumn},
    {nullptr, 0, nullptr, 0},
};

// The usage error of an option without the value it needs, or with one it cannot take.
std::string needs(int option)
{
    // Reached in two ways: with optopt when getopt_long finds no value, and from the readers below
    // when the value is not one they take. Each option marked required_argument in kOptions has a
    // case here; one added without it would get the vague default text.
    switch (option) {
        case kThreads:
            return "--threads needs a number of threads from 1 to 9999";
        case kInput:
            return "--input needs 'plain' or 'csv'";
        case kSeparator:
            return "--separator needs ',', ';' or 'tab'";
        case kMissing:
            return "--missing needs 'error', 'zero' or 'skip'";
        case kOutput:
            return "--output needs 'text' or 'csv'";
        case kIncomplete:
            return "--incomplete needs 'error' or 'report'";
        case kEncoding:
            return "--encoding needs the name of an encoding, such as UTF-8 or WINDOWS-1252";
        case kSheet:
            return "--sheet needs the name of a sheet";
        case kName:
        case kMidterm:
        case kFinal:
        case kHomework:
            return "--name, --midterm, --final and --homework need a column's header";
        case kRule:
            return "--rule needs the file of a course's rule";
        case kColumn:
            return "--column needs a component's name and a column's header: "
                   "--column=quiz='Quiz*'";
        default:
            return "an option needs a value";
    }
}

void read_threads(Command_line& c, const char* value)
{
    const std::string n = value;
    // At most four digits are let through, so std::stoul can neither throw nor overflow below.
    // Signs, spaces and an empty value fail here, while leading zeros pass: '0008' is 8.
    const bool digits =
        !n.empty() && n.size() <= 4 && n.find_first_not_of("0123456789") == std::string::npos;
    // The order matters: std::stoul would throw on text without digits, and runs only when the
    // digits test has passed. '0' and '0000' are digits but no number of threads, so they get the
    // usage error as well.
    if (!digits || std::stoul(n) == 0) {
        c.error = needs(kThreads);
    } else {
        c.options.threads = static_cast<unsigned>(std::stoul(n));
    }
}

void read_input(Command_line& c, const char* value)
{
    // A value that is not in the list sets c.error, and the assignment below still runs with k at
    // -1. That stored value has no effect, since parse_command_line returns at the first error and
    // main then grades nothing. The readers of --separator, --missing, --output and --incomplete
    // work the same way.
    const int k = choice(value, {"plain", "csv"});
    if (k < 0) {
        c.error = needs(kInput);
    }
    c.options.input = k == 1 ? fails_bench::Input_kind::csv : fails_bench::Input_kind::plain;
}

void read_separator(Command_line& c, const char* value)
{
    // A tab is hard to type in a shell, so three spellings stand for it: the word tab, a real tab
    // character, and a backslash followed by t. They have the indexes 2, 3 and 4, which is why
    // everything past the comma and the semicolon becomes a tab below.
    const int k = choice(value, {",", ";", "tab", "\t", "\\t"});
    if (k < 0) {
        c.error = needs(kSeparator);
    }
    c.options.separator = k == 0 ? ',' : k == 1 ? ';' : '\t';
}

void read_missing(Command_line& c, const char* value)
{
    const int k = choice(value, {"error", "zero", "skip"});
    if (k < 0) {
        c.error = needs(kMissing);
    }
    c.options.missing = k == 1   ? fails_bench::Missing_marks::zero
                        : k == 2 ? fails_bench::Missing_marks::skip
                                 : fails_bench::Missing_marks::error;
}

void read_output(Command_line& c, const char* value)
{
    const int k = choice(value, {"text", "csv"});
    if (k < 0) {
        c.error = needs(kOutput);
    }
    c.options.output = k == 1 ? fails_bench::Report_form::csv : fails_bench::Report_form::text;
}

// Changes A to Z and no other byte, whatever the locale, so the bytes of a UTF-8 letter beyond
// ASCII pass unharmed. Such letters therefore still differ by case when component names are
// compared. The text is taken by value, so the caller's string stays as it was.
std::string lowered_ascii(std::string text)
{
    for (char& ch : text) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return text;
}

// Reads an option whose value is text: an encoding, a sheet, a column's header.
void read_text_option(Command_line& c, int o, const char* value)
{
    // '--sheet=' does carry a value for getopt_long, an empty one, so it has to be refused here.
    // Past this point value holds at least one character.
    if (*value == '\0') {
        c.error = needs(o);
        return;
    }
    switch (o) {
        case kEncoding:
            // Tested while the options are read, so a misspelt encoding is a usage error with
            // status 2, reported before the class is opened.
            if (!fails_bench::known_encoding(value)) {
                c.error = "unknown encoding '" + printable(value) +
                          "' (iconv -l lists those this system knows)";
                return;
            }
            c.options.encoding = value;
            break;
        case kSheet:
            c.options.sheet = value;
            break;
        case kName:
            c.options.name_column = value;
            break;
        case kMidterm:
            c.options.midterm_column = value;
            break;
        case kFinal:
            c.options.final_column = value;
            break;
        case kRule:
            c.rule_file = value;
            break;
        case kColumn: {
            // The split is at the first '=', so a header may hold others: 'quiz=Quiz=1' gives the
            // component 'quiz' and the header 'Quiz=1'. Both sides must hold something; '=Quiz'
            // and 'quiz=' are refused.
            const char* equals = std::strchr(value, '=');
            if (equals == nullptr || equals == value || equals[1] == '\0') {
                c.error = needs(kColumn);
                return;
            }
            const std::string component(value, equals);
            const std::string header(equals + 1);
            // The three the default rule has are their own options' short forms.
            const std::string lower = lowered_ascii(component);
            // The case of the name does not matter here: '--column=Final=Exam' does the same as
            // '--final=Exam'. A second header for midterm or final replaces the first, while those
            // for homework and for a rule's other components add up.
            if (lower == "midterm") {
                c.options.midterm_column = header;
            } else if (lower == "final") {
                c.options.final_column = header;
            } else if (lower == "homework") {
                c.options.homework_columns.push_back(header);
            } else {
                // The name is stored as typed. Whether the rule has such a component cannot be
                // told yet, since the rule is read later; unknown_components checks it in run.
                c.options.component_columns.push_back({component, header});
            }
            break;
        }
        default:
            // This is the case of --homework, which may be repeated. Any option sent to this
            // function without a case of its own would also end up as a homework column, so a new
            // one needs its case above.
            c.options.homework_columns.emplace_back(value);
            break;
    }
}

// The usage error of an unknown option, or of a value given to one that takes none; arg
// is the argument that getopt_long refused.
std::string unknown_option(const char* arg)
{
    // For an unknown letter getopt_long leaves that letter in optopt. The letter is named rather
    // than the whole argument, because letters can be joined: in '-hx' it is x that is unknown.
    if (optopt != 0 && std::strncmp(arg, "--", 2) != 0) {
        return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
    }
    if (std::strchr(arg, '=') == nullptr) {
        return "unknown option '" + printable(arg) + "'";
    }
    // An argument with an '=' can be at fault in two ways, and the table tells which. For
    // '--all=yes' the part before the sign, '--all', is in kOptions, so the message says that it
    // takes no value; '--bogus=1' is not found and is called unknown.
    const std::string name(arg, std::strchr(arg, '='));
    bool known = false;
    for (const option& known_option : kOptions) {
        known = known ||
                (known_option.name != nullptr && name == std::string("--") + known_option.name);
    }
    if (!known) {
        return "unknown option '" + printable(arg) + "'";
    }
    return "option '" + printable(name) + "' takes no value";
}

// Reads the option o that getopt_long returned, with its value; arg is the argument it
// was read from.
void read_option(Command_line& c, int o, const char* value, const char* arg)
{
    // Each case either fills a field of c or sets c.error; nothing is printed and nothing exits
    // here, which leaves the order of messages to parse_command_line and main. A new option needs
    // its row in kOptions and its case here, or it falls to the default and is called unknown.
    switch (o) {
        case 'h':
            c.help = true;
            break;
        case kVersion_:
            c.version = true;
            break;
        case kThreads:
            read_threads(c, value);
            break;
        case kInput:
            read_input(c, value);
            break;
        case kSeparator:
            read_separator(c, value);
            break;
        case kDecimalComma:
            c.options.decimal_comma = true;
            break;
        case kMissing:
            read_missing(c, value);
            c.missing_given = true;
            break;
        case kExplain:
            c.explain = true;
            break;
        case kOutput:
            read_output(c, value);
            break;
        case kAll:
            c.options.all = true;
            break;
        case kDecimalPoint:
            c.options.decimal_point = true;
            break;
        case kIncomplete: {
            const int k = choice(value, {"error", "report"});
            if (k < 0) {
                c.error = needs(kIncomplete);
            }
            c.options.incomplete =
                k == 1 ? fails_bench::Incomplete::report : fails_bench::Incomplete::error;
            break;
        }
        case kEncoding:
        case kSheet:
        case kName:
        case kMidterm:
        case kFinal:
        case kHomework:
        case kRule:
        case kColumn:
            read_text_option(c, o, value);
            break;
        // getopt_long returns ':' for an option that lacks its value because the option string in
        // parse_command_line begins with a colon; without that colon it would return '?' and end
        // up as an unknown option. optopt then holds the option's number, which needs turns into
        // text.
        case ':':
            c.error = needs(optopt);
            break;
        default:
            c.error = unknown_option(arg);
            break;
    }
}

Command_line parse_command_line(int argc, char* argv[])
{
    Command_line c;
    opterr = 0;  // the messages are ours
    optind = 1;
    for (;;) {
        const int previous = optind;
        const int o = getopt_long(argc, argv, ":h", kOptions, nullptr);
        if (o == -1) {
            break;
        }
        // optarg is null for an option without a value. The empty string in its place lets the
        // readers use value without a test for null.
        const char* value = optarg != nullptr ? optarg : "";
        // An unknown option, or a value given to one that takes none, is told by the
        // argument it came in.
        const char* arg = previous < argc ? argv[previous] : "";
        read_option(c, o, value, arg);
        // The first bad option ends the reading, so its message is the one shown and later options
        // cannot overwrite it. It also comes before --help: '--help --threads=0' is a usage error.
        if (!c.error.empty()) {
            return c;
        }
    }
    // What is left from optind on are the operands. GNU getopt_long moves them behind the options
    // as it goes, so a FILE may stand before an option; after '--' everything is an operand, even
    // a name that begins with a dash. A lone '-' counts as an operand too, and run takes it for
    // standard input.
    for (int i = optind; i < argc; ++i) {
        c.files.emplace_back(argv[i]);
    }
    // Extra files do not matter when only the help or the version is printed, so they are let pass
    // then.
    if (!c.help && !c.version && c.files.size() > 1) {
        c.error = "more than one FILE given";
    }
    // Tested after the loop, because the two options may come in either order. If there are too
    // many files as well, this message replaces that one.
    if (c.options.decimal_comma && c.options.decimal_point) {
        c.error = "--decimal-comma and --decimal-point contradict each other";
    }
    return c;
}

// Reads the course's rule from path into options, and the rule's empty setting where
// --missing was not given; returns the exit status of a rule that cannot be read, or 0.
int read_rule(const Command_line& c, Grading_options& options)
{
    // printable makes the path fit for a message; the file itself is opened by the name as given.
    const std::string shown = printable(c.rule_file, 4096);
    std::ifstream in(c.rule_file, std::ios::binary);
    std::ostringstream text;
    // A rule is a few lines; a larger file is no rule.
    constexpr std::size_t kMostBytes = std::size_t{1} << 20;
    if (in) {
        // One byte more than the limit is asked for, which tells a file of exactly 1 MiB from a
        // larger one without reading the rest: 1048576 bytes are accepted, 1048577 are not. The
        // fixed buffer also bounds the memory used for a path that has no end, such as a device.
        std::string buffer(kMostBytes + 1, '\0');
        in.read(&buffer[0], static_cast<std::streamsize>(buffer.size()));
        buffer.resize(static_cast<std::size_t>(in.gcount()));
        // Reaching the end before the buffer is full sets eofbit and failbit, which is the normal
        // case here. Only badbit means that the read itself went wrong, so testing the stream as a
        // whole would refuse every ordinary rule.
        if (in.bad()) {
            return fail("cannot read '" + shown + "': " + std::strerror(errno));
        }
        if (buffer.size() > kMostBytes) {
            return fail("'" + shown + "' is too large for a course's rule (over 1 MiB)");
        }
        text << buffer;
    } else {
        return fail("cannot open '" + shown + "': " + std::strerror(errno));
    }
    try {
        const fails_bench::Rule rule = fails_bench::parse_rule(text.str());
        // Both conditions are needed: --missing on the command line wins, and a rule that says
        // nothing about empty cells leaves the default in place. So 'empty = skip' takes effect
        // unless --missing was given.
        if (!c.missing_given && rule.empty_given) {
            options.missing = rule.empty;
        }
        // The pointer is also the sign that a course's rule is in force: unknown_components,
        // explanation and run test it for null to tell that from the default rule.
        options.rule = std::make_shared<const fails_bench::Rule>(rule);
    } catch (const Class_input_errors& e) {
        // The lines are gathered and written in one piece, each with the program's name and the
        // line in the rule's file. The faults beyond those listed are only counted, in e.more.
        std::string message;
        for (const Class_file_error& fault : e.errors) {
            message += "grade_class: " + where(shown, fault.line) + fault.what() + "\n";
        }
        if (e.more != 0) {
            message += "grade_class: " + shown + ": " + std::to_string(e.more) + " more " +
                       (e.more == 1 ? "line" : "lines") + " with errors not shown\n";
        }
        std::cerr << message;
        return 1;
    } catch (const Class_file_error& e) {
        return fail(where(shown, e.line) + e.what());
    }
    return 0;
}

// The usage error of a --column naming a component the rule in force does not have.
std::string unknown_components(const Grading_options& options)
{
    // Depends on options.rule being set already, so run calls this after read_rule; before it, a
    // component of the course's rule would be checked against the default rule.
    const fails_bench::Rule rule =
        options.rule != nullptr ? *options.rule : fails_bench::default_rule();
    for (const auto& column : options.component_columns) {
        bool known = false;
        for (const fails_bench::Rule_component& component : rule.components) {
            // Compared without regard to ASCII case, so '--column=QUIZ=...' fits a component
            // called quiz. The first column whose component is not found ends the search, and an
            // empty result means that all were found.
            known = known || lowered_ascii(component.name) == lowered_ascii(column.component);
        }
        if (!known) {
            return "--column=" + printable(column.component) + "=...: the " +
                   (options.rule != nullptr ? "rule" : "default rule") + " has no component '" +
                   printable(column.component) + "'";
        }
    }
    return {};
}

// Where a column's maximum was read, as --explain says it.
std::string maximum_words(const fails_bench::Taken_column& column)
{
    using fails_bench::Maximum_source;
    // Text that came from the class, a header or a cell, goes through printable, as it may hold
    // control characters. There is no default case, so a compiler that warns about unhandled
    // enumerators will point here when a source is added.
    switch (column.source) {
        case Maximum_source::rule:
            return "out of " + column.maximum + " (the rule's 'out of')";
        case Maximum_source::header:
            return "out of " + printable(column.maximum) + " (its header says)";
        case Maximum_source::points_row:
            return "out of " + printable(column.maximum) + " (the points row, line " +
                   std::to_string(column.line) + ")";
        case Maximum_source::maximum_column:
            // Here the maximum has no single value: it can differ from row to row, so the column
            // that holds it is named instead.
            return "out of each row's '" + printable(column.maximum_column) + "'";
        case Maximum_source::unstated:
            break;
    }
    return "out of " + column.maximum + " (no maximum stated)";
}

// What --explain prints: the rule, the columns and their maxima, and how the class was read.
std::string explanation(const Grading_options& options, const fails_bench::Class_summary& summary,
                        const std::vector<std::string>& notes)
{
    const bool given = options.rule != nullptr;
    std::string out = given ? "The course's rule:\n" : "The default rule (no --rule given):\n";
    // rule_text gives the rule as lines of text; they are split again so that each can be indented
    // and made printable.
    std::istringstream rule(
        fails_bench::rule_text(given ? *options.rule : fails_bench::default_rule()));
    for (std::string line; std::getline(rule, line);) {
        out += "  " + printable(line) + "\n";
    }
    out += "The columns each component takes:\n";
    const fails_bench::Rule fixed = fails_bench::default_rule();
    // in_force is a reference to the course's rule or to the local copy, so that copy has to live
    // as long as the loop below. Binding to a named object on both sides also avoids copying the
    // rule.
    const fails_bench::Rule& in_force = given ? *options.rule : fixed;
    for (std::size_t k = 0; k < summary.components.size(); ++k) {
        const fails_bench::Component_columns& component = summary.components[k];
        out += "  " + printable(component.component);
        // The components of the summary and of the rule are matched by position, and the size test
        // guards the index. The way scores are combined is named where it can matter: for a
        // series, or where several columns were taken. An exam with one column gets no such words.
        if (k < in_force.components.size() &&
            (in_force.components[k].series || component.columns.size() > 1)) {
            // Indexed by the number of the summary's enumerator, so these words must stay in the
            // enumerators' order. A new kind of summary needs its words here, or the index runs
            // past the end.
            constexpr const char* kSummaries[] = {"the mean", "the median", "the points",
                                                  "the lowest", "the highest"};
            out += std::string(" (") +
                   kSummaries[static_cast<int>(in_force.components[k].summary)] + " of its scores)";
        }
        out += ":";
        for (const fails_bench::Taken_column& column : component.columns) {
            out += "\n    '" + printable(column.header) + "' " + maximum_words(column);
        }
        out += "\n";
    }
    out += "How the class was read:\n";
    // Notes arrive through the remark callback that run sets. Without any there was nothing to say
    // about the reading, and a plain sentence keeps the heading from standing alone.
    if (notes.empty()) {
        out += "  every row below the header is a student's\n";
    }
    for (const std::string& note : notes) {
        out += "  " + note + "\n";
    }
    out += "No student is graded: without --explain, the report rests on the above.\n";
    return out;
}

// Does the work once the command line is known to be sound, and returns the exit status. The steps
// build on each other: the rule is read, the --column names are checked against it, the input is
// opened, the class is graded, and the rest of the report is written before the counts appear on
// standard error.
int run(const Command_line& c)
{
    // A copy, because the rule, its empty setting and the remark callback are added here while c
    // stays constant.
    Grading_options options = c.options;
    if (!c.rule_file.empty()) {
        if (const int status = read_rule(c, options); status != 0) {
            return status;
        }
    }
    if (const std::string unknown = unknown_components(options); !unknown.empty()) {
        return usage_error(unknown);
    }
    // No FILE and '-' mean the same. A file that is really called '-' can be given as './-'.
    const bool from_stdin = c.files.empty() || c.files[0] == "-";
    const std::string source = from_stdin ? "standard input" : printable(c.files[0], 4096);
    int fd = STDIN_FILENO;
    if (from_stdin && ::isatty(STDIN_FILENO) == 1) {
        // Someone who typed the command alone would otherwise see it hang.
        std::cerr << "grade_class: reading the class from standard input; end it with Ctrl-D\n";
    }
    if (!from_stdin) {
        // O_CLOEXEC keeps the descriptor from being passed on to any program that might be started
        // while the class is read.
        fd = ::open(c.files[0].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return fail("cannot open '" + source + "': " + std::strerror(errno));
        }
    }

    Report_writer writer;
    // Before each append the buffer holds less than 64 KiB, so with room for 128 KiB a line of up
    // to 64 KiB fits without the string having to grow.
    writer.out.reserve(2 * Report_writer::kFlushAt);
    std::vector<std::string> notes;  // for --explain
    // A note quotes what it takes from the input made printable already.
    options.remark = [&source, &notes, &c](const fails_bench::Class_note& note) {
        if (c.explain) {
            notes.push_back(
                (note.line != 0 ? "line " + std::to_string(note.line) + ": " : std::string()) +
                grade_class::worded(note));
            return;
        }
        std::cerr << "grade_class: " << where(source, note.line) << grade_class::worded(note)
                  << '\n';
    };
    fails_bench::Class_summary summary;
    try {
        summary = fails_bench::grade_class_file(
            fd,
            [&writer, &c](std::string_view line) {
                // --explain still goes through the whole reading, since that is what fills the
                // summary and the notes, but the report's lines are dropped.
                if (!c.explain) {
                    add_line(writer, line);
                }
            },
            options);
    } catch (const Class_input_errors& e) {
        // Built as one string and written at once. The wording differs from that in read_rule:
        // worded adds the option that would help, which suits faults of the class.
        std::string message;
        for (const Class_file_error& fault : e.errors) {
            message +=
                "grade_class: " + where(source, fault.line) + grade_class::worded(fault) + "\n";
        }
        if (e.more != 0) {
            message += "grade_class: " + source + ": " + std::to_string(e.more) + " more " +
                       (e.more == 1 ? "line" : "lines") + " with errors not shown\n";
        }
        std::cerr << message;
        return 1;
    } catch (const Class_file_error& e) {
        // A single fault that ended the reading, reported in the same form as one entry of the
        // list above.
        return fail(where(source, e.line) + grade_class::worded(e));
    } catch (const Write_error& e) {
        // Comes from add_line, when a block could not be written while the grading was under way.
        // Blocks written before that are already on standard output.
        return fail("cannot write the report to standard output: " + e.error.code().message());
    } catch (const std::system_error& e) {
        // Since failed writes arrive as Write_error, what is caught here is put down to the input.
        // The name of a file is quoted; the words 'standard input' are not.
        const std::string what = from_stdin ? source : "'" + source + "'";
        return fail("cannot read " + what + ": " + e.code().message());
    }
    if (!from_stdin) {
        ::close(fd);
    }
    if (c.explain) {
        // Nothing was added to the buffer under --explain, so the explanation takes its place and
        // goes out through the same write below.
        writer.out = explanation(options, summary, notes);
    }
    try {
        // Writes what add_line left, which is less than 64 KiB, or the whole explanation. A
        // failure is a plain std::system_error here, as no reading can be confused with it any
        // more.
        write_out(writer.out.data(), writer.out.size());
    } catch (const std::system_error& e) {
        return fail("cannot write the report to standard output: " + e.code().message());
    }
    // No student is graded under --explain, so there are no counts to give.
    if (c.explain) {
        return 0;
    }
    std::string message;
    for (const fails_bench::Ungraded_student& u : summary.ungraded) {
        message += "grade_class: " + source + ":" + std::to_string(u.line) +
                   ": not graded: " + grade_class::worded(u) + "\n";
    }
    const std::size_t ungraded = summary.ungraded.size();
    // Each student is in one of three counts. With 20 passed, 5 failed and 1 ungraded the line
    // reads '26 students: 20 pass, 5 fail, 1 not graded', followed by where that student went, and
    // the exit status is 3.
    const std::size_t students = summary.passed + summary.failed + ungraded;
    message += "grade_class: " + source + ": " + std::to_string(students) +
               (students == 1 ? " student: " : " students: ") + std::to_string(summary.passed) +
               " pass, " + std::to_string(summary.failed) + " fail";
    if (ungraded != 0) {
        message += ", " + std::to_string(ungraded) + " not graded (" +
                   (options.all && options.rule != nullptr ? "listed as incomplete"
                                                           : "not in the report") +
                   ")";
    }
    std::cerr << message << '\n';
    // 3 tells a script that the report was written but is not complete, which 1, for no usable
    // report, would not.
    return ungraded != 0 ? 3 : 0;
}

}  // namespace

int main(int argc, char* argv[])
{
#ifdef __GLIBC__
    // glibc gives each thread that contends for the heap an arena of its own, reserving
    // 64 MiB of address space apiece that it never uses here: under a limit on the address
    // space, that alone made a class that one thread grades fail on several. The grading
    // threads allocate little, so one arena for all costs nothing measurable.
    mallopt(M_ARENA_MAX, 1);
#endif
    try {
        const Command_line c = parse_command_line(argc, argv);
        // Errors come before help and version, and both of those come before run, so neither of
        // them touches a rule or a class.
        if (!c.error.empty()) {
            return usage_error(c.error);
        }
        if (c.help || c.version) {
            const char* text = c.help ? kUsage : kVersion;
            try {
                // Help and version go out with the same write loop as the report, so that a closed
                // or full output gives status 1 rather than passing unnoticed.
                write_out(text, std::strlen(text));
            } catch (const std::system_error& e) {
                return fail("cannot write to standard output: " + e.code().message());
            }
            return 0;
        }
        return run(c);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, from which it derives, so that the user reads plain
        // words instead of the library's own text for it.
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
