// A class graded by a course's rule: the columns its components take, their maxima, the
// empty and excused cells, and the report's letters and incomplete students.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fails_bench/class_grading.h"
#include "fails_bench/rule.h"
#include "report_testing.h"

using namespace fails_bench;

namespace {

// The two things one run gives: the report's lines joined in the order they were handed out, and
// the summary returned at the end.
struct Graded {
    std::string report;
    Class_summary summary;
};

// Parses the rule from its text and asks for every student, not just those who fail. The expected
// reports therefore hold passing students and a result after each grade;
// LettersStandBeforeTheResultOfEveryStudent turns all off again to see the short form.
Grading_options with_rule(const std::string& rule)
{
    Grading_options options;
    // Copies of these options, such as zero and csv made from skip further down, share this one
    // parsed rule, and none of them can change it.
    options.rule = std::make_shared<const Rule>(parse_rule(rule));
    options.all = true;
    return options;
}

Graded grade(const std::string& text, const Grading_options& options)
{
    Graded g;
    // The callback appends to g.report while the class is being graded, and the summary is stored
    // once the call returns. If the class is refused the exception leaves this function, so the
    // lines already gathered are lost with g.
    g.summary = grade_class_input(
        Short_reads{text, std::size_t{1} << 20}, [&g](std::string_view line) { g.report += line; },
        options);
    return g;
}

// The first fault's message, or "" when the class is graded.
std::string refusal(const std::string& text, const Grading_options& options)
{
    try {
        // The graded class is dropped, since just the refusal matters here. A rule that does not
        // parse is not caught: with_rule runs in the caller, before this try is entered.
        grade(text, options);
    } catch (const Class_file_error& e) {
        return std::to_string(e.line) + ": " + e.what();
    }
    return "";
}

// Reads the bytes as they are; binary mode keeps CR LF line ends from being translated on Windows.
// A file that cannot be opened gives an empty string and no error.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RuleGrading, ComponentsTakeTheColumnsTheirNamesTitle)
{
    // 'Quiz Total' is computed and 'Lab' no component's; the quizzes are out of 10, the
    // lowest dropped: Ann's 7, 9 and 4 make 80, and 30% of it with 70% of 52 is 60.4.
    const std::string text =
        "Name,Quiz 1,Quiz2,quiz-3,Quiz Total,Final Exam,Lab\n"
        "Ann,7,9,4,20,52,1\n"
        "Bob,10,10,10,30,10,1\n";
    // Bob's best two quizzes make 100, so 30 and 70% of 10 make 37, under the rule's pass mark of
    // 50.
    const Graded g =
        grade(text, with_rule("quiz = 30% drop 1 out of 10\nfinal = 70%\npass = 50\n"));
    EXPECT_EQ(g.report, "Ann 60.4 pass\nBob 37 fail\n");
    EXPECT_EQ(g.summary.passed, 1U);
    EXPECT_EQ(g.summary.failed, 1U);
    // ASSERT rather than EXPECT, because the lines after it index the components and would read
    // past the end if one were missing.
    ASSERT_EQ(g.summary.components.size(), 2U);
    EXPECT_EQ(g.summary.components[0].component, "quiz");
    std::vector<std::string> quizzes;
    // The columns are expected in the order of the header, and spelled as the header spells them,
    // though all three match the one component 'quiz'.
    for (const Taken_column& c : g.summary.components[0].columns) {
        quizzes.push_back(c.header + " /" + c.maximum);
        EXPECT_EQ(c.source, Maximum_source::rule);
    }
    EXPECT_EQ(quizzes, (std::vector<std::string>{"Quiz 1 /10", "Quiz2 /10", "quiz-3 /10"}));
    EXPECT_EQ(g.summary.components[1].columns.at(0).header, "Final Exam");
}

// Ann's 7 is the same in most rows, so that the maximum alone moves the grade: 7 of 10 is 70, 7 of
// 20 is 35, and 7 of 100 is 7. With decimal commas, 5 of 12.5 is 40. The points row sets a maximum
// and is not graded as a student.
TEST(RuleGrading, EachScoreIsAShareOfTheMaximumTheGradebookStates)
{
    const struct {
        const char* what;
        std::string text;
        std::string rule;
        std::string report;
        Maximum_source source;
    } cases[] = {
        {"nothing stated: out of 100", "Name,HW 1\nAnn,7\n", "homework = 100%\n", "Ann 7 fail\n",
         Maximum_source::unstated},
        {"Blackboard's header", "Name,HW 1 [Total Pts: 10 Score] |3\nAnn,7\n", "homework = 100%\n",
         "Ann 70 pass\n", Maximum_source::header},
        {"Brightspace's header", "Name,HW 1 Points Grade <Numeric MaxPoints:20 Weight:10>\nAnn,7\n",
         "homework = 100%\n", "Ann 35 fail\n", Maximum_source::header},
        {"Canvas's points row", "Name,HW 1\nPoints Possible,10.00\nAnn,7\n", "homework = 100%\n",
         "Ann 70 pass\n", Maximum_source::points_row},
        {"Gradescope's column, row by row", "Name,HW 1,HW 1 - Max Points\nAnn,7,10\nBob,7,20.0\n",
         "homework = 100%\n", "Ann 70 pass\nBob 35 fail\n", Maximum_source::maximum_column},
        {"the rule's out of, over the header", "Name,HW 1 [Total Pts: 10 Score] |3\nAnn,7\n",
         "homework = 100% out of 20\n", "Ann 35 fail\n", Maximum_source::rule},
        {"a percentage is a share already", "Name,HW 1 [Total Pts: 10 Score] |3\nAnn,80%\n",
         "homework = 100%\n", "Ann 80 pass\n", Maximum_source::header},
        {"decimal commas in the points row", "Name;HW 1\nPoints Possible;12,5\nAnn;5\n",
         "homework = 100%\n", "Ann 40 fail\n", Maximum_source::points_row},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Graded g = grade(c.text, with_rule(c.rule));
        EXPECT_EQ(g.report, c.report);
        ASSERT_EQ(g.summary.components.size(), 1U);
        // Where the maximum came from is checked apart from the grade: for '80%' the header's 10
        // is still the column's maximum, though it has no part in the grade of 80.
        EXPECT_EQ(g.summary.components[0].columns.at(0).source, c.source);
    }
}

// The number before each message is the line at fault: 1 when the header cannot be matched to the
// rule, 2 when a points row or a student's own maximum is wrong. Two maxima that disagree are
// refused, not ranked, unlike the rule's 'out of', which wins over the header.
TEST(RuleGrading, ColumnsAndMaximaThatCannotBeTakenAreRefused)
{
    const struct {
        std::string text;
        std::string rule;
        std::string refusal;
    } cases[] = {
        {"Name,Quiz 1,Final\nAnn,5,5\n", "lab = 50%\nfinal = 50%\n",
         "1: the header line has no column for the rule's component 'lab' (fields separated by "
         "','); its columns are 'Name', 'Quiz 1', 'Final'"},
        {"Name,Quiz 1,Final\nPoints Possible,0,100\nAnn,5,5\n", "quiz = 50%\nfinal = 50%\n",
         "2: column 'Quiz 1' is out of '0', which is not a number of points above 0"},
        {"Name,Quiz 1 [Total Pts: 10 Score] |1,Final\nPoints Possible,20,100\nAnn,5,5\n",
         "quiz = 50%\nfinal = 50%\n",
         "2: column 'Quiz 1 [Total Pts: 10 Score] |1' is out of '10' points as its header says, "
         "and out of '20' as this points row says"},
        {"Name,Quiz 1,Quiz 1 - Max Points,Final\nAnn,5,ten,5\n", "quiz = 50%\nfinal = 50%\n",
         "2: column 'Quiz 1 - Max Points': 'ten' is not a number of points above 0"},
        // 'Assignment 1' is homework, and an assignment too.
        {"Name,Assignment 1,Final\nAnn,5,5\n", "homework = 25%\nassignment = 25%\nfinal = 50%\n",
         "1: the column 'Assignment 1' is taken by two of the rule's components, or by one and "
         "the name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(refusal(c.text, with_rule(c.rule)), c.refusal);
    }
}

TEST(RuleGrading, EmptyCellsOfASeriesAreAsTheCourseSaysAndOfOneColumnUngraded)
{
    // Neither component drops a score or states a pass mark, so each grade is half the midterm
    // plus half the mean of the quizzes that count; 60 passes and 55 does not.
    const std::string rule = "midterm = 50%\nquiz = 50%\n";
    const std::string text =
        "Name,Midterm,Quiz 1,Quiz 2\n"
        "Ann,80,,60\n"   // a quiz empty
        "Bob,,70,70\n"   // the midterm empty: never counted as 0
        "Cy,80,EX,40\n"  // excused: left out whatever empty cells are
        "Di,80,-,-\n";   // no quiz at all
    // Skipping leaves Ann the quiz of 60, so 80 and 60 make 70. Di has no quiz left to average,
    // which makes her incomplete just as Bob's empty midterm does.
    Grading_options skip = with_rule(rule);
    skip.missing = Missing_marks::skip;
    skip.incomplete = Incomplete::report;
    const Graded skipped = grade(text, skip);
    EXPECT_EQ(skipped.report, "Ann 70 pass\nBob - incomplete\nCy 60 pass\nDi - incomplete\n");
    ASSERT_EQ(skipped.summary.ungraded.size(), 2U);
    EXPECT_EQ(skipped.summary.ungraded[0].name, "Bob");
    EXPECT_EQ(skipped.summary.ungraded[0].line, 3U);
    EXPECT_NE(std::string(skipped.summary.ungraded[0].what()).find("has no midterm score"),
              std::string::npos);
    EXPECT_EQ(skipped.summary.passed, 2U);

    // As 0, Ann's empty quiz gives a mean of 30 and a grade of 55, and Di's two give 0 and 40.
    // Cy's excused quiz still does not count, and Bob's midterm is still not taken as 0.
    Grading_options zero = skip;
    zero.missing = Missing_marks::zero;
    EXPECT_EQ(grade(text, zero).report, "Ann 55 fail\nBob - incomplete\nCy 60 pass\nDi 40 fail\n");

    Grading_options error = with_rule(rule);
    EXPECT_EQ(refusal(text, error), "2: column 'Quiz 1' is empty");

    // In CSV the grade of an incomplete student is an empty field, where the text form writes '-'.
    Grading_options csv = skip;
    csv.output = Report_form::csv;
    EXPECT_EQ(grade(text, csv).report,
              "name,grade,result\nAnn,70,pass\nBob,,incomplete\nCy,60,pass\nDi,,incomplete\n");
}

TEST(RuleGrading, LettersStandBeforeTheResultOfEveryStudent)
{
    const std::string text = "Name,Final\nAnn,93\nBob,89.99\nCy,80\nDi,59.5\n";
    // The pass mark is given as a letter, so passing means reaching C, which starts at 60.
    Grading_options options =
        with_rule("final = 100%\nletters = A 93, B 80, C 60, F 0\npass = C\nround = 1 half-up\n");
    // Rounded first: 89.99 is 90, a B; 59.5 is 60, a C, and passes.
    EXPECT_EQ(grade(text, options).report,
              "Ann 93 A pass\nBob 90 B pass\nCy 80 B pass\nDi 60 C pass\n");
    options.output = Report_form::csv;
    EXPECT_EQ(
        grade(text, options).report,
        "name,grade,letter,result\nAnn,93,A,pass\nBob,90,B,pass\nCy,80,B,pass\nDi,60,C,pass\n");
    // Without all, the report holds the failing students alone, with neither letter nor result:
    // Ann's 93 is left out.
    options.all = false;
    options.output = Report_form::text;
    EXPECT_EQ(grade("Name,Final\nAnn,93\nBob,40\n", options).report, "Bob 40\n");
}

TEST(RuleGrading, ComponentColumnsCanBeNamedByHeader)
{
    Grading_options options = with_rule("quiz = 50%\nfinal = 50%\n");
    // The pattern replaces the match by title: 'Test 1' and 'Test 2' are the quizzes, and 'Quiz 9'
    // is not. The mean of 60 and 80 is 70, which with the final's 50 makes 60; counting the 0 of
    // 'Quiz 9' would have made Ann fail.
    options.component_columns.push_back({"Quiz", "Test ?"});
    const std::string text = "Name,Test 1,Test 2,Quiz 9,Final\nAnn,60,80,0,50\n";
    EXPECT_EQ(grade(text, options).report, "Ann 60 pass\n");
    options.component_columns.back().pattern = "Exam*";
    // rfind from position 0 finds the text at the very start or not at all, so the rest of the
    // message is free to change.
    EXPECT_EQ(refusal(text, options).rfind("1: 'Exam*' names no column of the header", 0), 0U);
}

TEST(RuleGrading, ThePlainFormatHoldsTheMidtermTheFinalAndTheHomeworkOnly)
{
    // The numbers after the name are the midterm, the final and then the homework. The final has
    // no part in this rule: Ann's 50 and her highest homework, 80, make 65, and Bob's 90 and 10
    // make 50.
    const std::string text = "Ann 50 60 70 80\nBob 90 90 10 10\n";
    EXPECT_EQ(grade(text, with_rule("midterm = 50%\nhomework = 50% highest\n")).report,
              "Ann 65 pass\nBob 50 fail\n");
    EXPECT_EQ(refusal(text, with_rule("midterm = 50%\nquiz = 50%\n")),
              "1: the class is in the plain format, whose lines hold a midterm, a final and "
              "homework, and no column for the rule's 'quiz'");
}

TEST(RuleGrading, TheDefaultRuleWrittenOutGradesAsNoRule)
{
    // This text has to state what grading without a rule does; when those defaults change, it must
    // change with them.
    const std::string written = "midterm = 20%\nfinal = 40%\nhomework = 40% median\npass = 60\n";
    const std::string files[] = {
        contents(TEST_DATA_DIR "/class.txt"),
        contents(TEST_DATA_DIR "/pass_mark.txt"),
        contents(TEST_DATA_DIR "/gradebook/en-US.csv"),
        contents(TEST_DATA_DIR "/gradebook/de-DE.csv"),
        contents(TEST_DATA_DIR "/platforms/canvas.csv"),
        contents(TEST_DATA_DIR "/platforms/gradescope.csv"),
        contents(TEST_DATA_DIR "/platforms/moodle.csv"),
    };
    for (const std::string& text : files) {
        for (const Missing_marks missing :
             {Missing_marks::error, Missing_marks::zero, Missing_marks::skip}) {
            for (const bool all : {false, true}) {
                SCOPED_TRACE(text.substr(0, 40));
                Grading_options fixed;
                fixed.missing = missing;
                fixed.all = all;
                fixed.incomplete = Incomplete::report;
                Grading_options ruled = fixed;
                ruled.rule = std::make_shared<const Rule>(parse_rule(written));
                ruled.all = false;  // under a rule, --all lists the students not graded too
                fixed.all = false;
                std::string a;
                std::string b;
                // A refusal is an outcome to compare too. Its message takes the place of the
                // report, so a class that one way refuses and the other grades shows up as a
                // difference.
                try {
                    a = grade(text, fixed).report;
                } catch (const Class_file_error& e) {
                    a = e.what();
                }
                try {
                    b = grade(text, ruled).report;
                } catch (const Class_file_error& e) {
                    b = e.what();
                }
                EXPECT_EQ(b, a);
            }
        }
    }
}

}  // namespace
