/*
 * Turns the library's errors and notes into the sentences that the page shows, naming the page's
 * controls, or grade_class's options where the page has none. Both forms of worded build a message
 * the same way: a lead taken from the setting, the library's own text unchanged, then a hint taken
 * from the remedy. A setting or remedy of none adds nothing, so a message with neither passes
 * through as it is. No state is kept between calls.
 */
#include "page_words.h"

namespace grade_page {

namespace {

using fails_bench::Remedy;
using fails_bench::Setting;

// The control that makes a setting, as a message names it; grade_class's option for those
// the page has no control of.
const char* control_of(Setting setting)
{
    // There is no default label: a setting without a case here ends in the empty text below, and
    // messages then lack the control's name.
    switch (setting) {
        case Setting::input_plain:
            return "grade_class's --input=plain";
        case Setting::separator:
            return "Separator";
        case Setting::decimal_comma:
            return "Decimal mark: comma";
        case Setting::decimal_point:
            return "Decimal mark: point";
        case Setting::encoding:
            return "Encoding";
        case Setting::sheet:
            return "Sheet";
        case Setting::name_column:
            return "grade_class's --name";
        case Setting::midterm_column:
            return "grade_class's --midterm";
        case Setting::final_column:
            return "grade_class's --final";
        case Setting::homework_columns:
            return "grade_class's --homework";
        case Setting::component_columns:
            return "grade_class's --column";
        case Setting::rule:
            return "Course rule";
        case Setting::none:
            break;
    }
    return "";
}

// These settings get the "=" lead in worded; component_columns is not among them, so its errors
// start with the library's text.
bool names_a_column(Setting setting)
{
    return setting == Setting::name_column || setting == Setting::midterm_column ||
           setting == Setting::final_column || setting == Setting::homework_columns;
}

// What follows a message to say how to mend it, as the page's controls do it.
std::string remedy_words(Remedy remedy, Setting setting)
{
    // Each hint brings its own leading space, comma or colon, because worded joins it straight to
    // the message.
    switch (remedy) {
        case Remedy::csv_form:
            return " (a name that holds a space needs the CSV form: a header line that names "
                   "the columns)";
        case Remedy::name_encoding:
            return ": name its encoding under Encoding";
        case Remedy::one_encoding:
            return ", or name its encoding under Encoding";
        case Remedy::other_encoding:
            return " (another Encoding reads it otherwise)";
        case Remedy::other_sheet:
            return " (a name under Sheet reads another)";
        case Remedy::decimal_point:
            return " (Decimal mark: point reads '70.5' as 70.5)";
        case Remedy::decimal_comma:
            return " (Decimal mark: comma reads '70,5' as 70.5)";
        case Remedy::decimal_mark:
            return " (Decimal mark says which)";
        case Remedy::missing_marks:
            return " (An empty mark: 'counts as 0' or 'is left out' decides)";
        case Remedy::mark_choices:
            return " (An empty mark: 'counts as 0' or 'is left out' decides; Students who "
                   "cannot be graded: 'are listed' grades the others and names them)";
        case Remedy::incomplete_report:
            return " (Students who cannot be graded: 'are listed' grades the others and names "
                   "them)";
        case Remedy::choose_column:
            // The one hint that depends on setting: midterm_column gives " (grade_class's
            // --midterm=HEADER says which)". The setting should therefore be one whose option
            // takes a header.
            return std::string(" (") + control_of(setting) + "=HEADER says which)";
        case Remedy::score_columns:
            return " (grade_class's --midterm, --final or --homework=HEADER names the right "
                   "one)";
        case Remedy::homework_columns:
            return " (grade_class's --homework=HEADER names the homework columns, and no "
                   "others are taken)";
        case Remedy::leave_out_column:
            return ", or leave it out with grade_class's --homework=HEADER naming the others";
        case Remedy::one_role:
            return ": choose one with grade_class's --name, --midterm, --final or --homework";
        case Remedy::hidden_sheet:
            return " (Sheet reads a hidden sheet that it names)";
        case Remedy::separator:
            return " (Separator says which)";
        case Remedy::course_rule:
            return " (a Course rule takes each score out of its column's maximum)";
        case Remedy::none:
            break;
    }
    return "";
}

}  // namespace

std::string worded(const fails_bench::Class_file_error& e)
{
    std::string text;
    // With name_column and no remedy, the result is "grade_class's --name=" followed by the text.
    // When there is a remedy, the lead is left off and the hint does the explaining.
    if (e.remedy == Remedy::none && names_a_column(e.setting)) {
        // The value given names no column: the message starts with it.
        text = std::string(control_of(e.setting)) + "=";
    }
    text += e.what();
    // Never joins the lead above, since encoding is not a column setting; the phrase ties the
    // error to the control that chose the encoding.
    if (e.remedy == Remedy::none && e.setting == Setting::encoding) {
        text += ", the encoding that Encoding names";
    }
    return text + remedy_words(e.remedy, e.setting);
}

std::string worded(const fails_bench::Class_note& note)
{
    std::string text;
    // Unlike for errors, any setting gives a lead here, whatever the remedy. It ends in a space,
    // not "=", so the note's text has to read on from the control's name, as in "Separator " and
    // then the text.
    if (note.setting != Setting::none) {
        // A remark on a setting given: it does not apply.
        text = std::string(control_of(note.setting)) + " ";
    }
    text += note.text;
    return text + remedy_words(note.remedy, note.setting);
}

}  // namespace grade_page
