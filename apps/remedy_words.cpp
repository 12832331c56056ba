/*
 * Turns the faults and notes of the grading library into the command's own words. The library says
 * what is wrong and marks it with a Setting and a Remedy; here these become the names of options,
 * so the library needs no knowledge of the command line. Both forms of worded build their text
 * from left to right: an option's name where the setting calls for one, the message itself, then
 * the advice for the remedy. Nothing is stored between calls.
 */
#include "remedy_words.h"

namespace grade_class {

namespace {

using fails_bench::Remedy;
using fails_bench::Setting;

// The option that makes a setting, as a message names it.
const char* option_of(Setting setting)
{
    // These names must match the table of options that the command parses, as messages tell the
    // user to type them. Setting::none has no option and gives an empty string.
    switch (setting) {
        case Setting::input_plain:
            return "--input=plain";
        case Setting::separator:
            return "--separator";
        case Setting::decimal_comma:
            return "--decimal-comma";
        case Setting::decimal_point:
            return "--decimal-point";
        case Setting::encoding:
            return "--encoding";
        case Setting::sheet:
            return "--sheet";
        case Setting::name_column:
            return "--name";
        case Setting::midterm_column:
            return "--midterm";
        case Setting::final_column:
            return "--final";
        case Setting::homework_columns:
            return "--homework";
        case Setting::component_columns:
            return "--column";
        case Setting::rule:
            return "--rule";
        case Setting::none:
            break;
    }
    return "";
}

// True for the settings whose value is a column's header. worded puts the option's name and an '='
// before the message for these.
bool names_a_column(Setting setting)
{
    return setting == Setting::name_column || setting == Setting::midterm_column ||
           setting == Setting::final_column || setting == Setting::homework_columns ||
           setting == Setting::component_columns;
}

// What follows a message to say how to mend it.
std::string remedy_words(Remedy remedy, Setting setting)
{
    // Each text brings its own joint, a space and bracket, a comma or a colon, because it is added
    // straight to the end of a message. A remedy of none adds nothing.
    switch (remedy) {
        case Remedy::csv_form:
            return " (a name that holds a space needs the CSV form: see grade_class --help)";
        case Remedy::name_encoding:
            return ": name its encoding with --encoding=NAME";
        case Remedy::one_encoding:
            return ", or name its encoding with --encoding=NAME";
        case Remedy::other_encoding:
            return " (--encoding=NAME reads another)";
        case Remedy::other_sheet:
            return " (--sheet=NAME reads another)";
        case Remedy::decimal_point:
            return " (--decimal-point reads '70.5' as 70.5)";
        case Remedy::decimal_comma:
            return " (--decimal-comma reads '70,5' as 70.5)";
        case Remedy::decimal_mark:
            return " (--decimal-comma or --decimal-point says which)";
        case Remedy::missing_marks:
            return " (--missing zero counts a missing mark as 0, --missing skip leaves it out)";
        case Remedy::mark_choices:
            return " (--missing zero counts a missing mark as 0, --missing skip leaves it out; "
                   "--incomplete=report grades the others and names such students)";
        case Remedy::incomplete_report:
            return " (--incomplete=report grades the others and names such students)";
        case Remedy::choose_column:
            // --column needs a component's name as well as a header, so the general form below
            // would mislead. For the other columns the option is filled in: midterm_column gives '
            // (--midterm=HEADER says which)'. The setting must therefore be one that has an
            // option.
            if (setting == Setting::component_columns) {
                return " (--column=NAME=HEADER names a component's columns)";
            }
            return std::string(" (") + option_of(setting) + "=HEADER says which)";
        case Remedy::score_columns:
            return " (--midterm, --final or --homework=HEADER names the right one)";
        case Remedy::homework_columns:
            return " (--homework=HEADER names the homework columns, and no others are taken)";
        case Remedy::leave_out_column:
            return ", or leave it out with --homework=HEADER naming the others";
        case Remedy::one_role:
            return ": choose one with --name, --midterm, --final or --homework";
        case Remedy::hidden_sheet:
            return " (--sheet=NAME reads a hidden sheet)";
        case Remedy::separator:
            return " (--separator=SEP says which)";
        case Remedy::course_rule:
            return " (a course's rule, --rule=FILE, takes each score out of its column's "
                   "maximum: see grade_class --help)";
        case Remedy::none:
            break;
    }
    return "";
}

}  // namespace

std::string worded(const fails_bench::Class_file_error& e)
{
    std::string text;
    // Without a remedy, a column setting means that the user's own header is at fault. If the
    // message starts with 'Exam 1' and the setting is name_column, the text starts with
    // '--name=Exam 1'. With a remedy the setting serves the advice instead, and no prefix is
    // added.
    if (e.remedy == Remedy::none && names_a_column(e.setting)) {
        // The value given names no column: the message starts with it.
        text = std::string(option_of(e.setting)) + "=";
    }
    text += e.what();
    // The encoding was chosen by the user here, so the message says where it came from; with a
    // remedy, the advice at the end names the option already.
    if (e.remedy == Remedy::none && e.setting == Setting::encoding) {
        text += ", the encoding that --encoding names";
    }
    return text + remedy_words(e.remedy, e.setting);
}

std::string worded(const fails_bench::Class_note& note)
{
    std::string text;
    // Unlike for a fault, the option is followed by a space, not an '=', and any setting but none
    // gets it: the note's text reads on from the option's name as a sentence.
    if (note.setting != Setting::none) {
        // A remark on a setting given: it does not apply.
        text = std::string(option_of(note.setting)) + " ";
    }
    text += note.text;
    return text + remedy_words(note.remedy, note.setting);
}

}  // namespace grade_class
