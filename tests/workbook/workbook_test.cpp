// A sheet of an .xlsx or .ods workbook read as CSV text: workbooks LibreOffice made, cells
// and rows of every kind in workbooks built here, and the refusal of hostile ones.
#include "workbook/workbook.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "encoding/sniff.h"
#include "fails_bench/class_file_error.h"
#include "fails_bench/class_grading.h"
#include "remedy_words.h"
#include "report_testing.h"
#include "workbook/xlsx/strings.h"
#include "workbook/xlsx/styles.h"
#include "zip_testing.h"

using namespace fails_bench;

namespace {

const std::string kWorkbooks = TEST_DATA_DIR "/workbooks/";

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kDocRelations =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

struct Xlsx_sheet_part {
    std::string name;
    std::string data;  // what sheetData holds
    std::string kind = "worksheet";
    std::string state = "visible";
};

// An .xlsx package of sheets, and the shared strings (si elements), styles (styleSheet's
// content) and what the workbook part holds before its sheets (its views) given.
std::string xlsx_of(const std::vector<Xlsx_sheet_part>& sheets, const std::string& strings = "",
                    const std::string& styles = "", const std::string& views = "")
{
    std::string book =
        "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kDocRelations + "\">" + views + "<sheets>";
    std::string relations =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    Parts parts;
    for (std::size_t i = 0; i != sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        book += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" state=\"" +
                sheets[i].state + "\" r:id=\"rId" + n + "\"/>";
        relations += "<Relationship Id=\"rId" + n + "\" Type=\"" + kDocRelations + "/" +
                     sheets[i].kind + "\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.emplace_back("xl/worksheets/sheet" + n + ".xml",
                           "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + sheets[i].data +
                               "</sheetData></worksheet>");
    }
    book += "</sheets></workbook>";
    relations += "<Relationship Id=\"rS\" Type=\"" + kDocRelations +
                 "/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/><Relationship Id=\"rT\" "
                 "Type=\"" +
                 kDocRelations + "/styles\" Target=\"./styles.xml\"/></Relationships>";
    parts.emplace_back("xl/workbook.xml", book);
    parts.emplace_back("xl/_rels/workbook.xml.rels", relations);
    parts.emplace_back("xl/sharedStrings.xml",
                       "<sst xmlns=\"" + kMain + "\">" + strings + "</sst>");
    parts.emplace_back("xl/styles.xml",
                       "<styleSheet xmlns=\"" + kMain + "\">" + styles + "</styleSheet>");
    return zip_of(parts);
}

std::string xlsx_of(const std::string& data, const std::string& strings = "",
                    const std::string& styles = "")
{
    return xlsx_of({{"Sheet1", data}}, strings, styles);
}

const std::string kOdsNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\"";

// content.xml's automatic styles: ta2 hides a table, ce1 shows numbers as percentages.
const std::string kOdsStyles =
    "<office:automatic-styles xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\">"
    "<style:style style:name=\"ta2\" style:family=\"table\"><style:table-properties "
    "table:display=\"false\"/></style:style>"
    "<number:percentage-style style:name=\"N11\"><number:number/><number:text>%</number:text>"
    "</number:percentage-style>"
    "<style:style style:name=\"ce1\" style:family=\"table-cell\" "
    "style:data-style-name=\"N11\"/></office:automatic-styles>";

// An .ods package whose spreadsheet holds tables (table:table elements), with the parts
// given beside content.xml.
std::string ods_of(const std::string& tables, Parts more = {}, zip_int32_t method = ZIP_CM_DEFLATE)
{
    more.emplace_back("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
    more.emplace_back("content.xml", "<office:document-content" + kOdsNamespaces + ">" +
                                         kOdsStyles + "<office:body><office:spreadsheet>" + tables +
                                         "</office:spreadsheet></office:body>"
                                         "<!-- the end -->"
                                         "</office:document-content>");
    return zip_of(more, method);
}

std::string ods_table(const std::string& rows, const std::string& name = "Sheet1",
                      const std::string& style = "")
{
    return "<table:table table:name=\"" + name + "\"" +
           (style.empty() ? "" : " table:style-name=\"" + style + "\"") + ">" + rows +
           "</table:table>";
}

// The settings part of an .ods that opens on the table named active.
std::pair<std::string, std::string> ods_settings(const std::string& active)
{
    return {"settings.xml",
            "<office:document-settings "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"><office:settings>"
            "<config:config-item-set config:name=\"ooo:view-settings\">"
            "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>"
            "<config:config-item config:name=\"ActiveTable\" config:type=\"string\">" +
                active +
                "</config:config-item></config:config-item-map-entry>"
                "</config:config-item-map-indexed></config:config-item-set></office:settings>"
                "</office:document-settings>"};
}

// The sheet's CSV text, or where keep is false its size alone, as a hostile file's text is
// more than a test may hold under a limit on its memory.
std::string read_all(Workbook& book, std::size_t room, bool keep = true)
{
    std::string out;
    std::size_t size = 0;
    std::vector<char> buf(room);
    for (;;) {
        const std::size_t n = read_workbook_csv(book, buf.data(), room);
        if (n == 0) {
            return keep ? out : std::to_string(size) + " bytes";
        }
        if (keep) {
            out.append(buf.data(), n);
        }
        size += n;
    }
}

// The sheet's CSV text, read in blocks of room bytes.
std::string csv_of(std::string bytes, const std::string& sheet = "", std::size_t room = 1 << 16,
                   Sheet_reader reader = Sheet_reader::scanner)
{
    Workbook_ptr book = open_workbook_bytes(std::move(bytes), sheet, reader);
    return read_all(*book, room);
}

// As a program reads a file: its first bytes to tell what it is, then the workbook from the
// same descriptor, which stays open for the program to close.
std::string csv_of_file(const std::string& path, const std::string& sheet, std::size_t room,
                        bool keep = true, Sheet_reader reader = Sheet_reader::scanner)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    char head[8];
    std::string out;
    try {
        if (::read(fd, head, sizeof head) != sizeof head) {
            throw std::runtime_error("cannot read " + path);
        }
        Workbook_ptr book = open_workbook_file(fd, sheet, reader);
        out = read_all(*book, room, keep);
    } catch (...) {
        ::close(fd);
        throw;
    }
    EXPECT_EQ(::close(fd), 0);
    return out;
}

// The CSV text, or the refusal as "LINE: message".
template <class Read>
std::string outcome(Read read)
{
    try {
        return read();
    } catch (const Class_file_error& e) {
        return std::to_string(e.line) + ": " + e.what();
    }
}

// The outcome, which expat alone reading an .xlsx sheet must come to as well.
std::string outcome_of(const std::string& bytes, const std::string& sheet = "")
{
    const std::string scanned = outcome([&] { return csv_of(bytes, sheet); });
    EXPECT_EQ(outcome([&] { return csv_of(bytes, sheet, 1 << 16, Sheet_reader::expat); }), scanned)
        << "read by expat alone";
    return scanned;
}

// grades.fods, made into grades.xlsx and grades.ods by LibreOffice: a header, three
// students, two empty rows between them, and the sheet's empty rows after them. The
// boolean and the date are no scores, and say where they are; the line break in a name is
// escaped. Both formats read the same.
const std::string kGradesXlsx =
    "Name,Midterm,Final,HW 1,HW 2,HW 3,Passed,Due,Check\n"
    "\"Smith, Jr., John\",65.5,48.25,74.6%,0.001,60,G2: the boolean TRUE,"
    "H2: the date 2024-03-15,#DIV/0!\n"
    "\"Robert \"\"Bob\"\"   Lee\",40,50,,,100%,x,,\n"
    "\n"
    "\n"
    "\" AnnLee\\x0asecond line\",70,,-0.5,,,,,\n";
const std::string& kGradesOds = kGradesXlsx;
// Its second sheet: two empty rows, then a header and two students from column B.
const std::string kSecondSheet = "\n\n,Name,Score\n,Zoë,5%\n,Zoë,5%\n";

TEST(WorkbookSniff, TellsZipOle2AndOtherInputs)
{
    const struct {
        std::string head;
        Input_bytes expected;
    } cases[] = {
        {"PK\x03\x04rest", Input_bytes::zip},
        {"PK\x03\x04", Input_bytes::zip},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), Input_bytes::ole2},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), Input_bytes::text},
        {"PK\x05\x06", Input_bytes::text},
        {"Name,Midterm", Input_bytes::text},
        {"PK", Input_bytes::text},
        {"", Input_bytes::text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(sniff(c.head), c.expected);
    }
}

TEST(WorkbookLibreOffice, FirstSheetAsWholeCsvFromFileAndFromBytes)
{
    const struct {
        std::string file;
        std::string expected;
    } cases[] = {{"grades.xlsx", kGradesXlsx}, {"grades.ods", kGradesOds}};
    for (const auto& c : cases) {
        for (const std::size_t room : {1U, 7U, 64U << 10}) {
            SCOPED_TRACE(c.file + ", reads of " + std::to_string(room));
            EXPECT_EQ(csv_of_file(kWorkbooks + c.file, "", room), c.expected);
            EXPECT_EQ(csv_of(contents(kWorkbooks + c.file), "", room), c.expected);
        }
    }
}

TEST(WorkbookLibreOffice, SheetByName)
{
    for (const char* file : {"grades.xlsx", "grades.ods"}) {
        SCOPED_TRACE(file);
        Workbook_ptr book = open_workbook_bytes(contents(kWorkbooks + file), "Second sheet");
        EXPECT_EQ(workbook_sheet(*book), "Second sheet");
        EXPECT_EQ(read_all(*book, 5), kSecondSheet);
        EXPECT_EQ(csv_of(contents(kWorkbooks + file), "Grades").substr(0, 5), "Name,");
    }
}

TEST(WorkbookLibreOffice, UnknownSheetListsTheSheetsMadePrintable)
{
    for (const char* file : {"grades.xlsx", "grades.ods"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(outcome_of(contents(kWorkbooks + file), "grades"),
                  "0: the workbook has no sheet named 'grades'; its sheets are 'Grades', "
                  "'Second sheet'");
    }
    // A name may hold a bidirectional control, as XML allows.
    EXPECT_EQ(outcome_of(xlsx_of({{"A\xE2\x80\xAE"
                                   "b",
                                   ""},
                                  {"B", ""}}),
                         "C\n"),
              "0: the workbook has no sheet named 'C\\x0a'; its sheets are 'A\\xe2\\x80\\xaeb', "
              "'B'");
    std::string tables;
    for (int i = 0; i != 25; ++i) {
        tables += ods_table("", "S" + std::to_string(i));
    }
    EXPECT_EQ(outcome_of(ods_of(tables), "T"),
              "0: the workbook has no sheet named 'T'; its sheets are 'S0', 'S1', 'S2', 'S3', "
              "'S4', 'S5', 'S6', 'S7', 'S8', 'S9', 'S10', 'S11', 'S12', 'S13', 'S14', 'S15', "
              "'S16', 'S17', 'S18', 'S19' and 5 more");
}

// Through the CSV reader: empty cells at a row's end are its fields still, so that a
// missing mark is one.
TEST(WorkbookCsv, GradedByTheCsvReader)
{
    const std::string book = xlsx_of(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><t>Midterm</t></is></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>Final</t></is></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><t>HW 1</t></is></c>"
        "<c r=\"E1\" t=\"inlineStr\"><is><t>HW 2</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Smith, Ann</t></is></c>"
        "<c r=\"B2\"><v>60</v></c><c r=\"C2\"><v>60</v></c><c r=\"D2\"><v>59.999999999999999</v>"
        "</c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>Bob</t></is></c>"
        "<c r=\"B4\"><v>40</v></c><c r=\"C4\"><v>50</v></c><c r=\"D4\"><v>30</v></c>"
        "<c r=\"E4\"><v>20</v></c></row>");
    Workbook_ptr wb = open_workbook_bytes(book, "");
    Grading_options options;
    options.input = Input_kind::csv;
    options.separator = ',';
    options.missing = Missing_marks::zero;
    std::string report;
    grade_class_input(
        [&wb](char* buf, std::size_t room) { return read_workbook_csv(*wb, buf, room); },
        [&report](std::string_view line) { report += line; }, options);
    EXPECT_EQ(report, "Bob 38\nSmith, Ann 48\n");
}

// A sheet of inline strings and numbers, a row of cells each: "" for an empty cell, a number
// as it is, "=F" for a formula with no value, "D:" and a number for it in a date format, and
// any other text as a string.
std::string xlsx_rows(const std::vector<std::vector<std::string>>& rows)
{
    std::string data;
    for (const auto& r : rows) {
        data += "<row>";
        for (const std::string& c : r) {
            if (c.empty()) {
                data += "<c/>";
            } else if (c == "=F") {
                data += "<c><f>1+1</f></c>";
            } else if (c.substr(0, 2) == "D:") {
                data += "<c s=\"1\"><v>" + c.substr(2) + "</v></c>";
            } else if (c.find_first_not_of("0123456789.") == std::string::npos) {
                data += "<c><v>" + c + "</v></c>";
            } else {
                data += "<c t=\"inlineStr\"><is><t>" + c + "</t></is></c>";
            }
        }
        data += "</row>";
    }
    return xlsx_of({{"Grades", data}}, "",
                   "<numFmts><numFmt numFmtId=\"164\" formatCode=\"d/m\"/></numFmts>"
                   "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs>");
}

std::string told(const Grading_outcome& o)
{
    std::string out = o.report;
    for (const Told& n : o.notes) {
        out += "note: " + n.what + "\n";
    }
    for (const Told& f : o.faults) {
        out += std::to_string(f.line) + ": " + f.what + "\n";
    }
    return out;
}

// Through the CSV reader, from a pipe: what no score is is refused where it stands, named as
// the sheet names it, at the sheet's own row numbers.
TEST(WorkbookCsv, CellsAreWhatTheSheetShows)
{
    const std::vector<std::string> header = {"Name", "Midterm", "Final", "HW 1"};
    const std::string note = "note: a workbook: reading its first sheet, 'Grades'\n";
    const struct {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {xlsx_rows({header, {"Ann", "50", "60", "D:45419"}}),
         note + "2: column 'HW 1': 'D2: the date 2024-05-07' is not a score\n"},
        {xlsx_rows({header, {"Ann", "50", "60", "70"}, {"Bob", "50", "=F", "70"}}),
         note + "3: column 'Final': 'C3: formula with no value: open and save it' is not a "
                "score\n"},
        // A line break in a name is shown escaped, and the rows after it keep their numbers.
        {xlsx_rows({header, {"Ann&#10;Lee", "40", "40", "40"}, {"Bob", "x", "50", "50"}}),
         note + "3: column 'Midterm': 'x' is not a score\n"},
        {xlsx_rows({header, {"Ann&#10;Lee", "40", "40", "40"}}), "Ann\\x0aLee 40\n" + note},
        // A title across the top sets no width: empty cells at a row's end are its fields.
        {xlsx_rows({{"Biology 101"}, header, {"Ann", "40", "40", ""}, {"Bob", "40", "40", "50"}}),
         "Ann 24\nBob 44\n" + note + "note: 'Biology 101' is above the header: left out\n"},
    };
    Grading_options options;
    options.missing = Missing_marks::zero;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(told(input_outcome(c.bytes, 1000, options)), c.expected);
    }
    // An empty sheet, or one of empty rows, is refused as such before any reader sees it.
    for (const auto& [empty, name] : std::vector<std::pair<std::string, std::string>>{
             {xlsx_rows({}), "Grades"},
             {ods_of(ods_table("<table:table-row table:number-rows-repeated=\"3\"/>")), "Sheet1"},
             {ods_of(ods_table("")), "Sheet1"},
             {xlsx_of("<row r=\"2\"><c r=\"B2\" s=\"1\"/></row>"), "Sheet1"}}) {
        EXPECT_EQ(told(input_outcome(empty, 1000, options)),
                  "note: a workbook: reading its first sheet, '" + name + "'\n0: the sheet '" +
                      name + "' holds no cell with content\n");
    }
}

// A workbook from a pipe whose first bytes refuse it is refused from them, unread past them.
TEST(WorkbookCsv, RefusedFromItsFirstBytes)
{
    std::size_t handed = 0;
    const std::string head("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    const Read_some endless_xls = [&handed, &head](char* buf, std::size_t room) {
        const std::size_t n = std::min(room, std::size_t{1} << 16);
        for (std::size_t i = 0; i != n; ++i) {
            buf[i] = handed + i < head.size() ? head[handed + i] : '\0';
        }
        handed += n;
        return handed > (std::size_t{64} << 20) ? 0 : n;
    };
    try {
        grade_class_input(
            endless_xls, [](std::string_view) {}, Grading_options{});
        ADD_FAILURE() << "graded";
    } catch (const Class_file_error& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, 37), "the file is an Excel 97-2003 workbook");
    }
    EXPECT_EQ(handed, head.size());
}

TEST(XlsxCells, WrittenAsStored)
{
    const std::string strings =
        "<si><t>Name</t></si><si><t xml:space=\"preserve\"> padded </t></si>"
        "<si><r><t>Ri</t></r><r><rPr/><t>ch</t></r><rPh><t>PHONETIC</t></rPh></si>"
        "<si><t>line_x000D__x000A_break_x005F_x0041_</t></si><si><t/></si>";
    // Cell formats: 0 General, 1 built-in 0%, 2 built-in 0.00%, 3 "0.0%", 4 a quoted
    // '%', 5 an escaped one, 6 a date, 7 a percent for negative numbers only, 8 a time, 9 a
    // date of a custom code, 10 a built-in time.
    const std::string styles =
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"0.0%\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"0.0&quot;%&quot;\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"0\\%\"/>"
        "<numFmt numFmtId=\"167\" formatCode=\"0;-0%\"/>"
        "<numFmt numFmtId=\"168\" formatCode=\"[h]:mm\"/>"
        "<numFmt numFmtId=\"169\" formatCode=\"d/m\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"9\"/><xf numFmtId=\"10\"/>"
        "<xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/>"
        "<xf numFmtId=\"14\"/><xf numFmtId=\"167\"/><xf numFmtId=\"168\"/>"
        "<xf numFmtId=\"169\"/><xf numFmtId=\"20\"/></cellXfs>";
    const struct {
        std::string data;
        std::string expected;
    } cases[] = {
        // Numbers as written, never through a double.
        {"<row><c><v>65.5</v></c><c><v>59.999999999999993</v></c><c><v>1E-3</v></c>"
         "<c><v>-0</v></c></row>",
         "65.5,59.999999999999993,1E-3,-0\n"},
        // Shared strings, quoted where the CSV reader needs it; an empty one is an empty cell.
        {"<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c>"
         "<c t=\"s\"><v>3</v></c><c t=\"s\"><v>4</v></c><c t=\"s\"><v>0</v></c></row>",
         "Name,\" padded \",Rich,line\\x0d\\x0abreak_x0041_,,Name\n"},
        // Inline strings with their runs joined, formula results, errors; booleans and
        // dates, stored as such or as numbers in a date format, say where they are.
        {"<row><c t=\"inlineStr\"><is><r><t>a,</t></r><r><t>\"b\"</t></r></is></c>"
         "<c t=\"str\"><f>A1&amp;\"!\"</f><v>x!</v></c><c><f>1+1</f><v>2</v></c>"
         "<c t=\"b\"><v>1</v></c><c t=\"b\"><v>0</v></c><c t=\"e\"><v>#N/A</v></c>"
         "<c t=\"d\"><v>2024-03-15T00:00:00</v></c><c s=\"6\"><v>45366</v></c></row>",
         "\"a,\"\"b\"\"\",x!,2,D1: the boolean TRUE,E1: the boolean FALSE,#N/A,"
         "G1: the date 2024-03-15T00:00:00,H1: the date 2024-03-15\n"},
        // Percent formats, and those that only look like one.
        {"<row><c s=\"1\"><v>0.746</v></c><c s=\"2\"><v>1</v></c><c s=\"3\"><v>1E-3</v></c>"
         "<c s=\"4\"><v>0.5</v></c><c s=\"5\"><v>0.5</v></c><c s=\"0\"><v>0.5</v></c>"
         "<c s=\"99\"><v>0.5</v></c><c s=\"1\" t=\"s\"><v>0</v></c>"
         "<c s=\"1\"><v>n/a</v></c></row>",
         "74.6%,100%,0.1%,0.5,0.5,0.5,0.5,Name,n/a\n"},
        // A format's section that applies to the value decides: 50 shows as 50 in 0;-0%.
        {"<row><c s=\"7\"><v>50</v></c><c s=\"7\"><v>-0.5</v></c></row>", "50,-50%\n"},
        // Dates and times in any format say where they are and what they hold.
        {"<row r=\"7\"><c r=\"B7\" s=\"9\"><v>45419</v></c><c s=\"8\"><v>1.5</v></c>"
         "<c s=\"10\"><v>0.5</v></c><c s=\"6\"><v>-3</v></c></row>",
         "\n\n\n\n\n\n,B7: the date 2024-05-07,C7: the time 36:00:00,D7: the time 12:00:00,"
         "E7: a date\n"},
        // Text that is a number only with a decimal comma, in a percent cell, is no
        // percentage; other text there is itself.
        {"<row><c s=\"1\" t=\"inlineStr\"><is><t>0,5</t></is></c>"
         "<c s=\"3\" t=\"str\"><v>1,5 %</v></c><c s=\"1\" t=\"inlineStr\"><is><t>HW 1</t></is>"
         "</c><c s=\"0\" t=\"inlineStr\"><is><t>0,5</t></is></c></row>",
         "A1: text in a percent cell,B1: text in a percent cell,HW 1,\"0,5\"\n"},
        // A formula whose value was never saved says so; an empty text is a value.
        {"<row><c><f>SUM(B1:C1)</f></c><c><f>1+1</f><v></v></c><c t=\"str\"><f>\"\"</f><v></v>"
         "</c><c t=\"b\"><f>TRUE()</f></c></row>",
         "A1: formula with no value: open and save it,B1: formula with no value: open and save "
         "it,,D1: formula with no value: open and save it\n"},
        // Cells placed by reference, rows by number: gaps are empty fields and lines.
        {"<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"D2\"><v>2</v></c></row>"
         "<row r=\"5\"><c r=\"A5\"><v>3</v></c><c><v>4</v></c><c r=\"F5\"><v>5</v></c></row>",
         "\n,1,,2\n\n\n3,4,,,,5\n"},
        // Rows narrower than the first are padded to it; empty rows and cells after the
        // last with content are never written.
        {"<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>3</v></c><c r=\"E1\" s=\"1\"/></row>"
         "<row r=\"2\"><c r=\"A2\"><v>4</v></c><c r=\"B2\"/></row>"
         "<row r=\"3\"><c r=\"A3\"/><c r=\"B3\" t=\"s\"><v>4</v></c></row>"
         "<row r=\"1048576\"><c r=\"XFD1048576\" s=\"1\"/></row>",
         "1,,3\n4,,\n"},
        // Rows wider than those above keep their width, and set the width of the rows
        // below: a title of one cell, merged across the top, sets none.
        {"<row><c><v>1</v></c></row><row><c><v>1</v></c><c r=\"C2\"><v>3</v></c></row>"
         "<row><c><v>4</v></c></row>",
         "1\n1,,3\n4,,\n"},
        {"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Biology</t></is></c><c r=\"B1\" s=\"1\"/>"
         "<c r=\"C1\" s=\"1\"/></row><row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"B3\"><v>2</v>"
         "</c><c r=\"C3\"><v>3</v></c></row><row r=\"4\"><c r=\"A4\"><v>4</v></c></row>",
         "Biology\n\n1,2,3\n4,,\n"},
        // A sheet with no cell is no text.
        {"", "0: the sheet 'Sheet1' holds no cell with content"},
        {"<row r=\"7\"/>", "0: the sheet 'Sheet1' holds no cell with content"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(outcome_of(xlsx_of(c.data, strings, styles)), c.expected);
    }
}

// What a number format code shows a value as: the section that applies to the value.
TEST(XlsxCells, NumberFormatCodesSectionBySection)
{
    const struct {
        std::string code;
        double value;
        Shown_as shown;
    } cases[] = {
        {"0%", 0.5, Shown_as::percent},
        {"0.00%", 0.5, Shown_as::percent},
        {"#,##0.0%;[Red]-0.0%", -0.5, Shown_as::percent},
        {"0.0\"%\"", 0.5, Shown_as::number},
        {"0\\%", 0.5, Shown_as::number},
        {"0_%", 0.5, Shown_as::number},
        {"0*%", 0.5, Shown_as::number},
        {"[$%-409]0", 0.5, Shown_as::number},
        {"General", 0.5, Shown_as::number},
        {"\"%\"0%", 0.5, Shown_as::percent},
        {"", 0.5, Shown_as::number},
        {"0.0\"pct", 0.5, Shown_as::number},
        // Sections: positive;negative;zero, or by their conditions.
        {"0;-0%", 50, Shown_as::number},
        {"0;-0%", -50, Shown_as::percent},
        {"0;-0;0%", 0, Shown_as::percent},
        {"0%;-0%;0", 0, Shown_as::number},
        {"0;0%", 0, Shown_as::number},
        {"[>1]0;0%", 50, Shown_as::number},
        {"[>1]0;0%", 0.5, Shown_as::percent},
        {"[<=1]0%;0", 0.5, Shown_as::percent},
        // Dates and times: d, m, y, h, s outside quotes and brackets.
        {"d/m/yyyy", 45419, Shown_as::date},
        {"mmm\\ yy", 45419, Shown_as::date},
        {"h:mm", 0.5, Shown_as::time},
        {"[h]:mm", 30, Shown_as::time},
        {"mm:ss", 0.5, Shown_as::time},
        {"yyyy-mm-dd hh:mm", 45419.5, Shown_as::date_time},
        {"0\"days\"", 3, Shown_as::number},
        {"[Red]0", 3, Shown_as::number},
        {"0.00E+00", 3, Shown_as::number},
        {"0;[h]:mm", 3, Shown_as::number},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + " for " + std::to_string(c.value));
        EXPECT_EQ(shown_as(read_number_format(c.code), c.value), c.shown);
    }
}

TEST(XlsxCells, SerialNumbersAsDates)
{
    const struct {
        std::string serial;
        bool date1904;
        Shown_as shown;
        std::string expected;
    } cases[] = {
        {"45419", false, Shown_as::date, "2024-05-07"},
        {"1", false, Shown_as::date, "1900-01-01"},
        {"61", false, Shown_as::date, "1900-03-01"},
        {"25569", false, Shown_as::date, "1970-01-01"},
        {"0", true, Shown_as::date, "1904-01-01"},
        {"43957", true, Shown_as::date, "2024-05-07"},
        {"45419.5", false, Shown_as::date_time, "2024-05-07T12:00:00"},
        {"0.520833333333333", false, Shown_as::time, "12:30:00"},
        {"1.25", false, Shown_as::time, "30:00:00"},
        {"-1", false, Shown_as::date, ""},
        {"3000000", false, Shown_as::date, ""},
        {"x", false, Shown_as::date, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(serial_date_text(c.serial, c.date1904, c.shown), c.expected);
    }
}

TEST(XlsxCells, EscapesDecoded)
{
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"a_x000D_b", "a\rb"},        {"_x00e9_", "\xC3\xA9"},
        {"_x20AC_", "\xE2\x82\xAC"},  {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
        {"_xD83D_", "_xD83D_"},       {"_xDE00_", "_xDE00_"},
        {"_x005F_x000D_", "_x000D_"}, {"_x00G0_", "_x00G0_"},
        {"_x000D", "_x000D"},         {"plain_text", "plain_text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        decode_xlsx_escapes(text);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(OdsCells, WrittenAsStored)
{
    const auto cell = [](const std::string& attributes, const std::string& content = "") {
        return "<table:table-cell " + attributes + ">" + content + "</table:table-cell>";
    };
    const std::string p1 = "<text:p>shown</text:p>";
    const struct {
        std::string rows;
        std::string expected;
    } cases[] = {
        // Each value type by its attribute; strings by their paragraphs.
        {"<table:table-row>" + cell("office:value-type=\"float\" office:value=\"65.5\"", p1) +
             cell("office:value-type=\"float\" office:value=\"59.999999999999993\"", p1) +
             cell("office:value-type=\"currency\" office:value=\"1E-3\"", p1) +
             cell("office:value-type=\"percentage\" office:value=\"0.746\"", p1) +
             cell("office:value-type=\"boolean\" office:boolean-value=\"false\"", p1) +
             cell("office:value-type=\"date\" office:date-value=\"2024-03-15\"", p1) +
             cell("office:value-type=\"time\" office:time-value=\"PT12H30M00S\"", p1) +
             cell("office:value-type=\"string\"", p1) +
             cell("office:value-type=\"string\" office:string-value=\"given\"", p1) +
             cell("office:value-type=\"float\"", p1) + "</table:table-row>",
         "65.5,59.999999999999993,1E-3,74.6%,E1: the boolean FALSE,F1: the date 2024-03-15,"
         "G1: the time 12:30:00,shown,given,shown\n"},
        // An error shows its text; a cell without a value type its paragraphs.
        {"<table:table-row>" +
             cell("office:value-type=\"string\" office:string-value=\"\" "
                  "calcext:value-type=\"error\"",
                  "<text:p>#DIV/0!</text:p>") +
             cell("", "<text:p>loose</text:p>") + "</table:table-row>",
         "#DIV/0!,loose\n"},
        // Spaces, tabs, breaks and paragraphs; spans joined; notes and drawings left out.
        {"<table:table-row>" +
             cell(
                 "office:value-type=\"string\"",
                 "<office:annotation><text:p>a note</text:p></office:annotation>"
                 "<text:p>A<text:s text:c=\"3\"/>B<text:s/>C<text:tab/>D</text:p>"
                 "<text:p><text:span>E</text:span><text:line-break/>F</text:p>"
                 "<draw:frame><draw:text-box><text:p>boxed</text:p></draw:text-box></draw:frame>") +
             "</table:table-row>",
         "A   B C\tD\\x0aE\\x0aF\n"},
        // Repeated cells and rows that hold content are each written; covered cells are
        // empty, whatever they hold.
        {"<table:table-row table:number-rows-repeated=\"2\">" +
             cell("office:value-type=\"float\" office:value=\"1\" "
                  "table:number-columns-repeated=\"3\"") +
             "<table:covered-table-cell office:value-type=\"float\" office:value=\"9\">"
             "<text:p>9</text:p></table:covered-table-cell>" +
             cell("office:value-type=\"float\" office:value=\"2\"") + "</table:table-row>",
         "1,1,1,,2\n1,1,1,,2\n"},
        // Empty rows before content are empty lines; empty rows and cells after it are
        // nothing, however many they repeat.
        {"<table:table-row table:number-rows-repeated=\"3\">"
         "<table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>"
         "<table:table-row><table:table-cell table:number-columns-repeated=\"2\"/>" +
             cell("office:value-type=\"float\" office:value=\"7\"") +
             "<table:table-cell table:number-columns-repeated=\"16381\"/></table:table-row>"
             "<table:table-row table:number-rows-repeated=\"1048572\">"
             "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>",
         "\n\n\n,,7\n"},
        // Dates, times, booleans and formulas with no value say where they are: a range
        // where they repeat.
        {"<table:table-row table:number-rows-repeated=\"2\"><table:table-cell/>" +
             cell("table:number-columns-repeated=\"2\" office:value-type=\"date\" "
                  "office:date-value=\"2024-05-07T00:00:00.5\"") +
             cell("table:formula=\"of:=1+1\"") +
             cell("table:formula=\"of:=[.A1]\" office:value-type=\"float\"") + "</table:table-row>",
         ",B1:C2: the date 2024-05-07T00:00:00,B1:C2: the date 2024-05-07T00:00:00,"
         "D1:D2: formula with no value: open and save it,E1:E2: formula with no value: open "
         "and save it\n"
         ",B1:C2: the date 2024-05-07T00:00:00,B1:C2: the date 2024-05-07T00:00:00,"
         "D1:D2: formula with no value: open and save it,E1:E2: formula with no value: open "
         "and save it\n"},
        // Text that is a number only with a decimal comma, in a cell whose style, or whose
        // column's, shows percentages, is no percentage.
        {"<table:table-column/><table:table-column table:default-cell-style-name=\"ce1\" "
         "table:number-columns-repeated=\"2\"/><table:table-row>" +
             cell("table:style-name=\"ce1\" office:value-type=\"string\"", "<text:p>0,5</text:p>") +
             cell("office:value-type=\"string\"", "<text:p>0,5</text:p>") +
             cell("office:value-type=\"string\"", "<text:p>HW 1</text:p>") +
             cell("office:value-type=\"string\"", "<text:p>0,5</text:p>") + "</table:table-row>",
         "A1: text in a percent cell,B1: text in a percent cell,HW 1,\"0,5\"\n"},
        // A covered cell costs nothing, whatever it holds.
        {"<table:table-row><table:covered-table-cell><text:p><text:s text:c=\"2000000\"/>"
         "</text:p></table:covered-table-cell>" +
             cell("office:value-type=\"float\" office:value=\"1\"") + "</table:table-row>",
         ",1\n"},
        // Rows in groups and header rows count as any other; rows are padded to the first.
        {"<table:table-header-rows><table:table-row>" +
             cell("office:value-type=\"float\" office:value=\"1\"") +
             cell("office:value-type=\"float\" office:value=\"2\"") +
             "</table:table-row></table:table-header-rows><table:table-row-group>"
             "<table:table-row>" +
             cell("office:value-type=\"float\" office:value=\"3\"") +
             "</table:table-row></table:table-row-group>",
         "1,2\n3,\n"},
        {"", "0: the sheet 'Sheet1' holds no cell with content"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(outcome_of(ods_of(ods_table(c.rows))), c.expected);
    }
}

// Without a sheet named, the one the workbook opens on, unless it is hidden; else the first
// that is not hidden. A hidden sheet is read when it is named.
TEST(WorkbookSheets, TheSheetATeacherSees)
{
    const auto xlsx = [](const std::string& views, const std::string& a, const std::string& c) {
        const std::string row = "<row><c t=\"inlineStr\"><is><t>";
        const std::string end = "</t></is></c></row>";
        return xlsx_of({{"A", row + "A" + end, "worksheet", a},
                        {"Chart", "", "chartsheet"},
                        {"B", row + "B" + end},
                        {"C", row + "C" + end, "worksheet", c}},
                       "", "", views);
    };
    const auto view = [](const std::string& tab) {
        return "<bookViews><workbookView activeTab=\"" + tab + "\"/></bookViews>";
    };
    const auto ods = [](const std::string& active, const std::string& one,
                        const std::string& three) {
        const auto table = [](const std::string& name, const std::string& style) {
            return ods_table(
                "<table:table-row><table:table-cell office:value-type=\"string\">"
                "<text:p>" +
                    name + "</text:p></table:table-cell></table:table-row>",
                name, style);
        };
        return ods_of(table("One", one) + table("Two", "") + table("Three", three),
                      active.empty() ? Parts{} : Parts{ods_settings(active)});
    };
    const struct {
        std::string bytes;
        std::string sheet;
        std::string expected;  // the sheet read, why, the sheet passed over, and its text
    } cases[] = {
        {xlsx("", "visible", "visible"), "", "A first  A"},
        {xlsx(view("3"), "visible", "visible"), "", "C opened_on  C"},
        {xlsx(view("3"), "visible", "hidden"), "", "A first_visible C A"},
        {xlsx(view("0"), "hidden", "visible"), "", "B first_visible A B"},
        {xlsx(view("3"), "hidden", "veryHidden"), "", "B first_visible C B"},
        {xlsx(view("1"), "visible", "visible"), "", "A first  A"},
        {xlsx(view("9"), "hidden", "visible"), "", "B first_visible A B"},
        {xlsx(view("3"), "hidden", "hidden"), "C", "C named  C"},
        {ods("", "", ""), "", "One first  One"},
        {ods("Three", "", ""), "", "Three opened_on  Three"},
        {ods("Three", "", "ta2"), "", "One first_visible Three One"},
        {ods("Three", "ta2", "ta2"), "", "Two first_visible Three Two"},
        {ods("", "ta2", ""), "", "Two first_visible One Two"},
        {ods("Four", "", ""), "", "One first  One"},
        {ods("One", "ta2", ""), "One", "One named  One"},
    };
    const char* reasons[] = {"named", "first", "opened_on", "first_visible"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Workbook_ptr book = open_workbook_bytes(c.bytes, c.sheet);
        const Sheet_pick& pick = workbook_sheet_pick(*book);
        EXPECT_EQ(workbook_sheet(*book) + " " + reasons[static_cast<int>(pick.reason)] + " " +
                      pick.hidden + " " + read_all(*book, 7),
                  c.expected + "\n");
    }
    // Standard error says which sheet is read, and why.
    const struct {
        std::string bytes;
        std::string note;
    } notes[] = {
        {xlsx("", "visible", "visible"), "its first sheet, 'A'"},
        {xlsx(view("3"), "visible", "visible"), "the sheet it opens on, 'C'"},
        {xlsx(view("0"), "hidden", "visible"),
         "its first visible sheet, 'B', since its first sheet, 'A', is hidden"},
        {ods("Three", "", "ta2"),
         "its first visible sheet, 'One', since the sheet it opens on, 'Three', is hidden"},
    };
    for (const auto& n : notes) {
        const Grading_outcome o = input_outcome(n.bytes, 1 << 16, Grading_options{});
        ASSERT_FALSE(o.notes.empty());
        EXPECT_EQ(o.notes.front().what, "a workbook: reading " + n.note);
    }
    for (const std::string& bytes :
         {xlsx_of({{"A", "", "worksheet", "hidden"}, {"Chart", "", "chartsheet"}}),
          ods_of(ods_table("", "X", "ta2"))}) {
        SCOPED_TRACE(bytes.size());
        try {
            open_workbook_bytes(bytes, "");
            ADD_FAILURE() << "not refused";
        } catch (const Class_file_error& e) {
            EXPECT_EQ(grade_class::worded(e),
                      "every sheet of cells of the workbook is hidden (--sheet=NAME "
                      "reads a hidden sheet)");
        }
    }
}

TEST(OdsCells, TheSheetAskedForAmongOthers)
{
    const std::string row =
        "<table:table-row><table:table-cell office:value-type=\"float\" "
        "office:value=\"";
    const std::string end = "\"/></table:table-row>";
    const std::string book =
        ods_of("<table:named-expressions/>" + ods_table(row + "1" + end, "One") +
               ods_table(row + "2" + end, "Two") + ods_table(row + "3" + end, "Three"));
    EXPECT_EQ(outcome_of(book), "1\n");
    EXPECT_EQ(outcome_of(book, "Two"), "2\n");
    EXPECT_EQ(outcome_of(book, "Three"), "3\n");
}

// Each refused with a message that names the fault, at the row where it is met.
TEST(WorkbookRefusals, NamedAtTheRow)
{
    const std::string big(kMaxLineBytes, 'x');
    const struct {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"Name,Midterm\n", "0: the file is not a workbook (.xlsx or .ods)"},
        {contents(kWorkbooks + "grades.fods"), "0: the file is not a workbook (.xlsx or .ods)"},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'),
         "0: the file is an Excel 97-2003 workbook (.xls), or a password-protected one, which "
         "this program cannot read: save it as .xlsx or CSV"},
        {"PK\x03\x04 cut short",
         "0: the workbook is not a ZIP archive that can be read (Not a zip archive): it may be "
         "damaged or cut short"},
        {zip_of({{"notes.txt", "Name"}}),
         "0: the file is a ZIP archive but not a workbook: it holds neither xl/workbook.xml "
         "(.xlsx) nor content.xml (.ods)"},
        {zip_of({{"xl/workbook.bin", "binary"}}),
         "0: the file is a binary Excel workbook (.xlsb), which this program cannot read: save "
         "it as .xlsx or CSV"},
        {zip_of({{"xl/workbook.xml", "<workbook/>"}}),
         "0: the workbook has no part 'xl/_rels/workbook.xml.rels', which says where its sheets "
         "are"},
        {xlsx_of({{"Chart", "", "chartsheet"}, {"Data", "<row><c><v>1</v></c></row>"}}), "1\n"},
        {xlsx_of({{"Chart", "", "chartsheet"}}), "0: the workbook has no sheet of cells"},
        // XML that is not well formed, or not what a sheet is.
        {xlsx_of("<row><c><v>1</v></c></row><row><c><v>2</c></row>"),
         "2: the part 'xl/worksheets/sheet1.xml' is not well-formed XML (mismatched tag, at "
         "its line 1, column 129)"},
        {xlsx_of("<row r=\"3\"/><row r=\"2\"/>"),
         "2: the rows are out of order: row 2 comes after row 3"},
        {xlsx_of("<row r=\"x\"/>"), "1: the row number 'x' is not one"},
        {xlsx_of("<row><c r=\"B1\"/><c r=\"A1\"><v>1</v></c></row>"),
         "1: the cells of the row are out of order at 'A1'"},
        {xlsx_of("<row><c r=\"1A\"/></row>"), "1: the cell reference '1A' is not one"},
        {xlsx_of("<row><c r=\"ABCD1\"/></row>"), "1: the cell reference 'ABCD1' is not one"},
        {xlsx_of("<row/><row><c r=\"XFE2\"><v>1</v></c></row>"),
         "2: a cell lies past column 16384 (XFD), the last a sheet may have"},
        {xlsx_of("<row/><row><c t=\"s\"><v>5</v></c></row>", "<si><t>a</t></si>"),
         "2: a cell refers to shared string '5', and there are 1"},
        {xlsx_of("<row><c t=\"inlineStr\"><is><t>" + big + "x</t></is></c></row>"),
         "1: a cell is longer than 1048576 bytes"},
        {xlsx_of("<row><c><v>1</v></c><c t=\"inlineStr\"><is><t>" + big.substr(1) +
                 "</t></is></c></row>"),
         "1: the row is longer than 1048576 bytes as CSV text"},
        // Blanks between tags are no tag, however many.
        {xlsx_of("<row>" + std::string(3 << 20, ' ') + "</row>"),
         "0: the sheet 'Sheet1' holds no cell with content"},
        {xlsx_of("<row><c r=\"A1\" x=\"" + std::string(3 << 20, 'x') + "\"/></row>"),
         "1: the part 'xl/worksheets/sheet1.xml' holds an XML tag longer than 1 MiB, which no "
         "spreadsheet writes: refused"},
        {xlsx_of("", "<si><t>" + big + "x</t></si>"),
         "0: a shared string is longer than 1048576 bytes, which no cell holds"},
        // Entities, however few.
        {zip_of({{"xl/workbook.xml",
                  "<!DOCTYPE workbook [<!ENTITY a \"b\">]><workbook xmlns=\"" + kMain + "\"/>"},
                 {"xl/_rels/workbook.xml.rels", "<Relationships/>"}}),
         "0: the part 'xl/workbook.xml' declares a document type (<!DOCTYPE>), which no "
         "workbook does: refused, since its entities could expand without bound"},
        // .ods: past the last row or column; repeated past the limit; not a spreadsheet;
        // encrypted.
        {ods_of(ods_table("<table:table-row table:number-rows-repeated=\"16777216\"/>"
                          "<table:table-row><table:table-cell office:value-type=\"float\" "
                          "office:value=\"1\"/></table:table-row>")),
         "0: a row with content lies past row 16777216, the last a sheet may have"},
        {ods_of(ods_table("<table:table-row table:number-rows-repeated=\"99999999999999999\"/>"
                          "<table:table-row table:number-rows-repeated=\"99999999999999999\"/>"
                          "<table:table-row><table:table-cell office:value-type=\"float\" "
                          "office:value=\"1\"/></table:table-row>")),
         "0: a row with content lies past row 16777216, the last a sheet may have"},
        {ods_of(ods_table("<table:table-row><table:table-cell "
                          "table:number-columns-repeated=\"16384\"/><table:table-cell "
                          "office:value-type=\"float\" office:value=\"1\"/></table:table-row>")),
         "1: a cell lies past column 16384 (XFD), the last a sheet may have"},
        {ods_of(ods_table("<table:table-row table:number-rows-repeated=\"16000000\">"
                          "<table:table-cell office:value-type=\"float\" office:value=\"1\" "
                          "table:number-columns-repeated=\"20\"/></table:table-row>")),
         "1: the sheet repeats rows into more than 256 MiB of CSV text: refused"},
        {ods_of(ods_table("<table:table-row table:number-rows-repeated=\"0\"/>")),
         "1: the repeat count '0' is not one"},
        {ods_of(ods_table("<table:table-row><table:table-cell office:value-type=\"string\">"
                          "<text:p><text:s text:c=\"2000000\"/></text:p></table:table-cell>"
                          "</table:table-row>")),
         "1: a cell is longer than 1048576 bytes"},
        {zip_of({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "<x/>"}}),
         "0: the workbook is an OpenDocument file of the type "
         "'application/vnd.oasis.opendocument.text', not a spreadsheet"},
        {ods_of("",
                {{"META-INF/manifest.xml",
                  "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:"
                  "xmlns:manifest:1.0\"><manifest:file-entry manifest:full-path=\"content.xml\">"
                  "<manifest:encryption-data/></manifest:file-entry></manifest:manifest>"}}),
         "0: the workbook is encrypted: save it without a password"},
        {ods_of("<table:table table:name=\"S\"><table:table-row>"),
         "1: the part 'content.xml' is not well-formed XML (mismatched tag, at its line 1, "
         "column 929)"},
        // ZIP parts that are encrypted or compressed another way.
        {zip_of({{"content.xml", "<x/>"}}, ZIP_CM_DEFLATE, "secret"),
         "0: the part 'content.xml' is encrypted: save the workbook without a password"},
        {zip_of({{"content.xml", "<x/>"}}, ZIP_CM_BZIP2),
         "0: the part 'content.xml' is compressed by method 12, which spreadsheets do not use "
         "and this program does not read: save the workbook again from a spreadsheet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(outcome_of(c.bytes), c.expected);
    }
}

// The rows before a fault are handed out before it is thrown, whatever the size of the
// reads, so that the reader of the CSV sees their own faults first.
TEST(WorkbookRefusals, RowsBeforeTheFaultComeFirstInReadsOfAnySize)
{
    const struct {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {xlsx_of("<row><c><v>1</v></c></row><row><c><v>2</v></c></row><row><c><v>3</c></row>"),
         "1\n2\n3: the part 'xl/worksheets/sheet1.xml' is not well-formed XML"},
        {ods_of(ods_table("<table:table-row><table:table-cell office:value-type=\"float\" "
                          "office:value=\"1\"/></table:table-row><table:table-row>"
                          "<table:table-cell></table:table-row>")),
         "1\n2: the part 'content.xml' is not well-formed XML"},
    };
    for (const auto& c : cases) {
        for (const auto& [room, reader] : {std::pair{std::size_t{1}, Sheet_reader::scanner},
                                           {std::size_t{7}, Sheet_reader::scanner},
                                           {std::size_t{64} << 10, Sheet_reader::scanner},
                                           {std::size_t{1}, Sheet_reader::expat},
                                           {std::size_t{64} << 10, Sheet_reader::expat}}) {
            SCOPED_TRACE(c.expected + ", reads of " + std::to_string(room) +
                         (reader == Sheet_reader::expat ? ", expat alone" : ""));
            Workbook_ptr book = open_workbook_bytes(c.bytes, "", reader);
            std::string got;
            std::vector<char> buf(room);
            try {
                for (std::size_t n; (n = read_workbook_csv(*book, buf.data(), room)) != 0;) {
                    got.append(buf.data(), n);
                }
            } catch (const Class_file_error& e) {
                got += std::to_string(e.line) + ": " + e.what();
            }
            EXPECT_EQ(got.substr(0, c.expected.size()), c.expected);
        }
    }
}

// A change a checksum catches, made in a part stored as it is: the bytes of was in the
// package become now.
std::string changed(std::string bytes, const std::string& was, const std::string& now)
{
    const std::size_t at = bytes.find(was);
    EXPECT_NE(at, std::string::npos);
    return at == std::string::npos ? bytes : bytes.replace(at, was.size(), now);
}

// Every part read is read to its end and checked, wherever the sheet ends; two parts of one
// name are refused, not one of them read.
TEST(WorkbookRefusals, EveryPartCheckedAndNamedOnce)
{
    const std::string row =
        "<table:table-row><table:table-cell office:value-type=\"float\" "
        "office:value=\"1\"/></table:table-row>";
    const std::string ods = ods_of(ods_table(row), {ods_settings("Sheet1")}, ZIP_CM_STORE);
    const std::string xlsx_parts = zip_of({{"xl/workbook.xml", "<workbook/>"},
                                           {"xl/_rels/workbook.xml.rels", "<Relationships/>"},
                                           {"xl/workbook.xmm", "<workbook/>"}});
    const struct {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {ods, "1\n"},
        {changed(ods, "<!-- the end -->", "<!-- the END -->"),
         "0: the part 'content.xml' cannot be read (CRC error): the workbook is damaged"},
        {changed(ods, "application/vnd.oasis.opendocument.spreadsheet",
                 "application/vnd.oasis.opendocument.spreadsheeT"),
         "0: the part 'mimetype' cannot be read (CRC error): the workbook is damaged"},
        {changed(changed(ods_of(ods_table(row), {{"content.xmX", "<x/>"}}), "content.xmX",
                         "content.xml"),
                 "content.xmX", "content.xml"),
         "0: the workbook holds two parts named 'content.xml', which a package may not: refused, "
         "since readers differ on which they read"},
        {changed(changed(xlsx_parts, "xl/workbook.xmm", "xl/workbook.xml"), "xl/workbook.xmm",
                 "xl/workbook.xml"),
         "0: the workbook holds two parts named 'xl/workbook.xml', which a package may not: "
         "refused, since readers differ on which they read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(outcome_of(c.bytes), c.expected);
    }
}

// Repeats and long texts cost a bounded multiple of the workbook's size, however little it
// is: rows of a long text repeated across the sheet.
TEST(WorkbookRefusals, ExpansionBoundedByTheFileSize)
{
    const std::string row =
        "<table:table-row><table:table-cell office:value-type=\"string\" "
        "table:number-columns-repeated=\"1000\"><text:p>" +
        std::string(1000, 'x') + "</text:p></table:table-cell></table:table-row>";
    std::string rows;
    for (int i = 0; i != 100; ++i) {
        rows += row;
    }
    const std::string small = ods_of(ods_table(rows));
    ASSERT_LT(small.size(), 20000U);
    const std::string refused = outcome_of(small);
    EXPECT_NE(refused.find(" MiB of text (16 MiB and 300 times the workbook's size), which no "
                           "spreadsheet's cells do: refused"),
              std::string::npos)
        << refused.substr(0, 200);
    // A cell's spaces count as they are built.
    const std::string spaces =
        "<table:table-row><table:table-cell office:value-type=\"string\">"
        "<text:p><text:s text:c=\"1000000\"/></text:p></table:table-cell>"
        "</table:table-row>";
    std::string many;
    for (int i = 0; i != 40; ++i) {
        many += spaces;
    }
    EXPECT_NE(outcome_of(ods_of(ods_table(many))).find("the sheet's cells expand to more than"),
              std::string::npos);
}

TEST(WorkbookRefusals, DamagedPart)
{
    std::string book = contents(kWorkbooks + "grades.xlsx");
    const std::size_t at = book.find("xl/worksheets/sheet1.xml");
    ASSERT_NE(at, std::string::npos);
    // The sheet's first compressed bytes, just after its name in its local header.
    book[at + 30] = static_cast<char>(book[at + 30] ^ 0x55);
    const std::string refused = outcome_of(book);
    EXPECT_EQ(refused.substr(0, 38), "0: the part 'xl/worksheets/sheet1.xml'") << refused;
    EXPECT_NE(refused.find("the workbook is damaged"), std::string::npos) << refused;
}

// The hostile workbooks of make_hostile_workbooks.py, refused at once or within a few MiB
// of inflating; the test workbook.bombs_in_bounded_memory runs these under a limit on the
// address space.
TEST(WorkbookBomb, HostileFilesRefused)
{
#ifndef HOSTILE_WORKBOOKS_DIR
    GTEST_SKIP() << "no Python to write the hostile workbooks";
#else
    const std::string dir = HOSTILE_WORKBOOKS_DIR "/";
    const std::string bomb =
        "0: the part 'xl/worksheets/sheet1.xml' inflates to more than 300 times its compressed "
        "size: refused as a ZIP bomb, which no spreadsheet makes";
    const struct {
        std::string file;
        std::string expected;
    } cases[] = {
        {"bomb.xlsx", bomb},
        {"lying_bomb.xlsx", bomb},
        {"entities.xlsx",
         "0: the part 'xl/worksheets/sheet1.xml' declares a document type (<!DOCTYPE>), which "
         "no workbook does: refused, since its entities could expand without bound"},
        {"not_workbook.zip",
         "0: the file is a ZIP archive but not a workbook: it holds neither xl/workbook.xml "
         "(.xlsx) nor content.xml (.ods)"},
        {"legacy.xls",
         "0: the file is an Excel 97-2003 workbook (.xls), or a password-protected one, which "
         "this program cannot read: save it as .xlsx or CSV"},
        {"long_repeats.ods",
         "20: the sheet's cells expand to more than 17 MiB of text (16 MiB and 300 times the "
         "workbook's size), which no spreadsheet's cells do: refused"},
        {"two_names.xlsx",
         "0: the workbook holds two parts named 'xl/worksheets/sheet1.xml', which a package may "
         "not: refused, since readers differ on which they read"},
        {"damaged_end.ods",
         "0: the part 'content.xml' cannot be read (CRC error): the workbook is damaged"},
        {"hidden_only.xlsx", "0: every sheet of cells of the workbook is hidden"},
    };
    for (const auto& c : cases) {
        for (const Sheet_reader reader : {Sheet_reader::scanner, Sheet_reader::expat}) {
            SCOPED_TRACE(c.file + (reader == Sheet_reader::expat ? ", expat alone" : ""));
            EXPECT_EQ(
                outcome([&] { return csv_of_file(dir + c.file, "", 1 << 16, false, reader); }),
                c.expected);
            EXPECT_EQ(outcome([&] {
                          Workbook_ptr book =
                              open_workbook_bytes(contents(dir + c.file), "", reader);
                          return read_all(*book, 1 << 16, false);
                      }),
                      c.expected);
        }
    }
#endif
}

}  // namespace

// A sheet no one named that has no header: the class may be on another sheet, as in Apple
// Numbers' export, whose summary sheet comes first; a sheet named is the caller's choice.
TEST(WorkbookSheets, NoHeaderOnASheetNoOneNamedPointsToTheOthers)
{
    const std::string book = contents(TEST_DATA_DIR "/platforms/numbers.xlsx");
    for (const std::string& sheet : {std::string(), std::string("Export Summary")}) {
        SCOPED_TRACE(sheet);
        Grading_options options;
        options.sheet = sheet;
        try {
            grade_class_input(
                Short_reads{book, 1 << 20}, [](std::string_view) {}, options);
            ADD_FAILURE() << "graded";
        } catch (const Class_input_errors& e) {
            EXPECT_EQ(e.remedy, sheet.empty() ? Remedy::other_sheet : Remedy::none);
            EXPECT_EQ(e.line, 1U);
        }
    }
}

namespace {

// The workbooks of the tests' data: every .xlsx and .ods under it.
std::vector<std::string> data_workbooks()
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TEST_DATA_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".xlsx" || ext == ".ods")) {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// An .ods table row of cells: a number where the text is one, else a string.
std::string ods_row(const std::vector<std::string>& cells, const std::string& repeated = "")
{
    std::string row = "<table:table-row" +
                      (repeated.empty() ? "" : " table:number-rows-repeated=\"" + repeated + "\"") +
                      ">";
    for (const std::string& c : cells) {
        if (c.empty()) {
            row += "<table:table-cell/>";
        } else if (c.find_first_not_of("0123456789.") == std::string::npos) {
            row += "<table:table-cell office:value-type=\"float\" office:value=\"" + c +
                   "\"><text:p>" + c + "</text:p></table:table-cell>";
        } else {
            row += "<table:table-cell office:value-type=\"string\"><text:p>" + c +
                   "</text:p></table:table-cell>";
        }
    }
    return row + "</table:table-row>";
}

}  // namespace

// A workbook's rows graded as cells come to what the same rows written as CSV text come to,
// graded as CSV, however the rows are cut into parts: the same report, the same faults at the
// same lines, the same students left ungraded. The first part decides the format, so a score
// written with a decimal comma far down is read with the class's first rows at one size of
// part and not at another, alike either way.
TEST(WorkbookCells, GradeAsTheirCsvTextDoes)
{
    std::vector<std::pair<std::string, std::string>> books;
    for (const std::string& path : data_workbooks()) {
        books.emplace_back(path, contents(path));
    }
    std::string gaps =
        ods_row({"Roster"}) + ods_row({}) + ods_row({"Name", "Midterm", "Final", "HW"});
    for (int i = 0; i != 40; ++i) {
        gaps += ods_row({"S" + std::to_string(i), "60", std::to_string(40 + i), "70"}, "3");
        gaps += ods_row({}, "2");
    }
    gaps += ods_row({"Late", "60", "50", "12,5"});
    gaps += ods_row({"Quoted \"one\", too", " 60", "50", "70"}, "20");
    books.emplace_back("rows repeated among empty ones", ods_of(ods_table(gaps)));
    // A row far longer than a part's block among the first, whose lines are counted once each.
    books.emplace_back("a long row among the first",
                       ods_of(ods_table(ods_row({"Note: " + std::string(300000, 'x')}) +
                                        ods_row({"Name", "Midterm", "Final", "HW"}) +
                                        ods_row({"Ann", "60", "50", "70"}))));
    std::vector<std::vector<std::string>> rows = {{"Name", "Midterm", "Final", "Homework"}};
    for (int i = 0; i != 300; ++i) {
        rows.push_back({"Student " + std::to_string(i), "70.5", std::to_string(i % 100), "80"});
    }
    rows.push_back({"Comma", "70,5", "50", "80"});
    rows.push_back({"Wide", "1", "2", "3", "4"});
    books.emplace_back("a wide row and a decimal comma far down", xlsx_rows(rows));
    const std::vector<std::pair<Missing_marks, Incomplete>> settings = {
        {Missing_marks::error, Incomplete::error},
        {Missing_marks::skip, Incomplete::report},
        {Missing_marks::zero, Incomplete::report}};
    for (const auto& book : books) {
        const std::string& name = book.first;
        const std::string& bytes = book.second;
        const std::string text = outcome([&] { return csv_of(bytes); });
        for (const auto& [missing, incomplete] : settings) {
            for (const std::size_t block :
                 {std::size_t{1}, std::size_t{7}, std::size_t{300}, std::size_t{256} << 10}) {
                SCOPED_TRACE(name + ", block " + std::to_string(block) + ", missing " +
                             std::to_string(static_cast<int>(missing)));
                Grading_options o;
                o.missing = missing;
                o.incomplete = incomplete;
                o.all = true;
                o.block_bytes = block;
                o.threads = 2;
                const Grading_outcome cells = input_outcome(bytes, 1 << 16, o);
                if (!text.empty() && text.back() != '\n') {
                    // The workbook itself is refused, before any row.
                    ASSERT_EQ(cells.faults.size(), 1U);
                    continue;
                }
                o.input = Input_kind::csv;
                o.separator = ',';
                const Grading_outcome csv = input_outcome(text, 1 << 16, o);
                EXPECT_EQ(cells.report, csv.report);
                EXPECT_EQ(cells.faults, csv.faults);
                EXPECT_EQ(cells.more, csv.more);
                EXPECT_EQ(cells.ungraded, csv.ungraded);
            }
        }
    }
}

// The first part, which the format is told from, holds the whole lines within the input's first
// 256 KiB, whatever the size of the blocks it is read in and whether its rows come as cells or
// as text: a score written with a decimal comma on its last line makes the class's marks
// ambiguous, and one on the line after is read with the rows as a score that is not one.
TEST(WorkbookCells, FirstPartIsTheSameWhateverTheBlocks)
{
    std::vector<std::vector<std::string>> rows = {{"Name", "Midterm", "Final", "Homework"}};
    for (int i = 0; i != 12000; ++i) {
        rows.push_back({"Student " + std::to_string(i), "70.5", std::to_string(i % 100), "80"});
    }
    // The lines of the CSV text, to find the last that ends within the first part once its
    // score, quoted for its comma, is two bytes longer.
    const std::string plain = csv_of(xlsx_rows(rows));
    const std::size_t last_lf = plain.rfind('\n', (std::size_t{256} << 10) - 3);
    const auto last_line = static_cast<std::size_t>(
        std::count(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(last_lf), '\n'));
    for (const std::size_t line : {last_line, last_line + 1}) {
        std::vector<std::vector<std::string>> with_comma = rows;
        with_comma[line][1] = "70,5";
        const std::string book = xlsx_rows(with_comma);
        const std::string text = csv_of(book);
        std::set<std::string> outcomes;
        for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4096},
                                        std::size_t{256} << 10, std::size_t{1} << 20}) {
            SCOPED_TRACE("comma on line " + std::to_string(line + 1) + ", block " +
                         std::to_string(block));
            Grading_options o;
            o.block_bytes = block;
            const Grading_outcome cells = input_outcome(book, 1 << 16, o);
            o.input = Input_kind::csv;
            o.separator = ',';
            const Grading_outcome csv = input_outcome(text, 1 << 16, o);
            EXPECT_EQ(cells.report, csv.report);
            EXPECT_EQ(cells.faults, csv.faults);
            ASSERT_FALSE(cells.faults.empty());
            outcomes.insert(cells.faults.front().what);
        }
        ASSERT_EQ(outcomes.size(), 1U);
        const bool ambiguous =
            outcomes.begin()->find("could be read either way") != std::string::npos;
        EXPECT_EQ(ambiguous, line == last_line) << *outcomes.begin();
    }
}
