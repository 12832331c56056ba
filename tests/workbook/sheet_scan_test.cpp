// An .xlsx sheet's part, and an .ods's content.xml, read by the scanner: the shapes
// spreadsheets write read by it to the end, and everything else handed to expat at the token
// where the scanner stopped; both ways come to the cells or the refusal expat alone comes to.
#include "workbook/xlsx/sheet_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fails_bench/class_file_error.h"
#include "fails_bench/class_limits.h"
#include "workbook/csv_text.h"
#include "workbook/ods.h"
#include "workbook/xlsx/sheet.h"
#include "workbook/xlsx/strings.h"
#include "workbook/zip.h"
#include "zip_testing.h"

using namespace fails_bench;

namespace {

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kStrict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
const std::string kRelations =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A package whose one sheet is the part given, with two shared strings.
std::string book_of(const std::string& sheet, zip_int32_t method = ZIP_CM_DEFLATE)
{
    return zip_of(
        {{"xl/workbook.xml", "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelations +
                                 "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                 "</sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" +
              kRelations +
              "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
              kRelations + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
         {"xl/sharedStrings.xml",
          "<sst xmlns=\"" + kMain + "\"><si><t>Name</t></si><si><t>Zoë</t></si></sst>"},
         {"xl/worksheets/sheet1.xml", sheet}},
        method);
}

struct Read {
    std::string outcome;           // the CSV text, then "LINE: message" for a refusal
    bool scanned = false;          // the scanner read the part to its end
    std::uint64_t expat_from = 0;  // else where expat's events began to count
};

// The sheet of book read by reader, opened by open and stepped by step.
template <class Sheet>
Read read_with(const std::string& book, Sheet_reader reader,
               void (*open)(Sheet&, Zip_archive&, Inflate_budget&, const std::string&, Csv_rows&,
                            Sheet_reader),
               bool (*step)(Sheet&, Inflate_budget&))
{
    Zip_archive archive;
    Inflate_budget budget;
    Csv_rows rows;
    Sheet sheet;
    Read read;
    limit_csv_text(rows, book.size());
    try {
        open_zip_bytes(archive, book);
        open(sheet, archive, budget, "", rows, reader);
        char buf[4096];
        for (bool more = true;;) {
            const std::size_t n = take_csv(rows, buf, sizeof buf);
            read.outcome.append(buf, n);
            if (n == 0 && !more) {
                break;
            }
            if (n == 0) {
                more = step(sheet, budget);
            }
        }
    } catch (const Class_file_error& e) {
        read.outcome += std::to_string(e.line) + ": " + e.what();
    }
    read.scanned = sheet.scanning;
    read.expat_from = sheet.passed_over;
    return read;
}

Read read_sheet(const std::string& book, Sheet_reader reader)
{
    return read_with<Xlsx_sheet>(book, reader, open_xlsx_sheet, step_xlsx_sheet);
}

std::string worksheet(const std::string& data)
{
    return "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + data + "</sheetData></worksheet>";
}

// A part, what both readers come to, and where expat takes over: the first place of expat_at
// in the part; none when the scanner reads it all.
struct Scan_case {
    std::string part;
    std::string expected;
    std::optional<std::string> expat_at;
};

// Reads each case's part, put in a package by book_of, stored and deflated, by expat alone
// and by the scanner, with read.
void expect_reads(const std::vector<Scan_case>& cases,
                  std::string (*book_of)(const std::string&, zip_int32_t),
                  Read (*read)(const std::string&, Sheet_reader))
{
    for (const Scan_case& c : cases) {
        SCOPED_TRACE(c.part.substr(0, 300));
        for (const zip_int32_t method : {ZIP_CM_DEFLATE, ZIP_CM_STORE}) {
            const std::string book = book_of(c.part, method);
            const Read expat = read(book, Sheet_reader::expat);
            const Read scanned = read(book, Sheet_reader::scanner);
            EXPECT_EQ(expat.outcome, c.expected);
            EXPECT_EQ(scanned.outcome, c.expected);
            if (!c.expat_at) {
                EXPECT_TRUE(scanned.scanned) << "handed to expat at " << scanned.expat_from;
            } else {
                EXPECT_FALSE(scanned.scanned);
                EXPECT_EQ(scanned.expat_from, c.part.find(*c.expat_at));
            }
        }
    }
}

const std::string kCells = "<row><c t=\"s\"><v>0</v></c><c><v>65.5</v></c></row>";

TEST(XlsxScan, ReadsWhatSpreadsheetsWriteAndHandsTheRestToExpat)
{
    const std::string big_tag = "<c r=\"B1\" x=\"" + std::string(400 << 10, 'x') + "\"/>";
    const std::vector<Scan_case> cases = {
        // As Excel writes a sheet: the declaration, a line end, namespaces and prefixed
        // attributes the root declares, elements around the cells.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet xmlns=\"" +
             kMain + "\" xmlns:r=\"" + kRelations +
             "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
             "mc:Ignorable=\"x14ac\" xmlns:x14ac=\"http://schemas.microsoft.com/office/"
             "spreadsheetml/2009/9/ac\"><dimension ref=\"A1:B2\"/><sheetViews><sheetView "
             "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\" "
             "x14ac:dyDescent=\"0.25\"/><sheetData><row r=\"1\" spans=\"1:2\" "
             "x14ac:dyDescent=\"0.25\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"0\"><v>1.5"
             "</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\"><f>B1*2</f>"
             "<v>3</v></c></row></sheetData><pageMargins left=\"0.7\" right=\"0.7\"/>"
             "</worksheet>",
         "Name,1.5\nZoë,3\n", std::nullopt},
        // SpreadsheetML under a prefix, and strict Office Open XML's namespace.
        {"<x:worksheet xmlns:x=\"" + kMain +
             "\"><x:sheetData><x:row><x:c t=\"inlineStr\"><x:is><x:t>a</x:t></x:is></x:c>"
             "</x:row></x:sheetData></x:worksheet>",
         "a\n", std::nullopt},
        {"<worksheet xmlns=\"" + kStrict + "\"><sheetData>" + kCells + "</sheetData></worksheet>",
         "Name,65.5\n", std::nullopt},
        // The same names in another namespace, or in none, hold no cell.
        {"<worksheet xmlns=\"urn:other\"><sheetData>" + kCells + "</sheetData></worksheet>", "",
         std::nullopt},
        {"<worksheet><sheetData>" + kCells + "</sheetData></worksheet>", "", std::nullopt},
        // References, characters beyond ASCII, blanks in tags, quotes of either kind, runs
        // and phonetic runs, empty elements.
        {worksheet("<row>\n  <c  r = 'A1'\tt=\"inlineStr\" ><is><r><t xml:space=\"preserve\">"
                   "&lt;&amp;&#65;&#x42;&quot;&apos;&gt; Zoë ]]</t></r><rPh><t>no</t></rPh>"
                   "</is></c>\n<c/><c><v/></c><c r=\"D1\"><v>&#13;1</v></c></row>"),
         "\"<&AB\"\"'> Zoë ]]\",,,\\x0d1\n", std::nullopt},
        // What the scanner leaves to expat, which comes to the same: a declaration of another
        // encoding, a byte-order mark, comments, CDATA, instructions, namespaces declared
        // below the root, a line end within a cell's text, an attribute value expat changes,
        // a reference to an entity of the part's own, and a tag too long to hold.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
             worksheet("<row><c t=\"inlineStr\"><is><t>Zo\xEB</t></is></c></row>"),
         "Zoë\n", "<?xml"},
        {"\xEF\xBB\xBF" + worksheet(kCells), "Name,65.5\n", "\xEF\xBB\xBF"},
        {worksheet(kCells + "<row><!-- a note --><c><v>2</v></c></row>"), "Name,65.5\n2,\n",
         "<!--"},
        {worksheet("<row><c><v><![CDATA[7]]></v></c></row>"), "7\n", "<![CDATA["},
        {worksheet(kCells + "<?note?>"), "Name,65.5\n", "<?note"},
        {worksheet("<row xmlns:y=\"" + kMain + "\"><y:c><y:v>1</y:v></y:c></row>"), "1\n",
         "<row xmlns:y"},
        {worksheet(kCells + "<row><c xmlns=\"urn:other\"><v>1</v></c></row>"), "Name,65.5\n",
         "<c xmlns"},
        {worksheet("<row><c t=\"inlineStr\"><is><t>a\r\nb</t></is></c></row>"), "a\\x0ab\n",
         "a\r\nb"},
        {worksheet("<row><c r=\"A\t1\"><v>1</v></c></row>"),
         "1: the cell reference 'A 1' is not one", "<c r="},
        {worksheet("<row><c><v>&pct;</v></c></row>"),
         "1: the part 'xl/worksheets/sheet1.xml' is not well-formed XML (undefined entity, at "
         "its line 1, column 100)",
         "&pct;"},
        {worksheet("<row>" + big_tag + "</row>"), "", "<c r=\"B1\" x="},
        // Faults of the XML are expat's to tell, at the same row and place; those of the
        // cells are the reader's either way.
        {worksheet(kCells + "<row><c><v>2</c></row>"),
         "Name,65.5\n2: the part 'xl/worksheets/sheet1.xml' is not well-formed XML (mismatched "
         "tag, at its line 1, column 153)",
         "</c></row></sheetData>"},
        {worksheet("<row><c><v>1]]>2</v></c></row>"),
         "1: the part 'xl/worksheets/sheet1.xml' is not well-formed XML (not well-formed "
         "(invalid token), at its line 1, column 103)",
         "1]]>"},
        {worksheet("<row><c><v>\x01</v></c></row>"),
         "1: the part 'xl/worksheets/sheet1.xml' is not well-formed XML (not well-formed "
         "(invalid token), at its line 1, column 100)",
         "\x01"},
        {worksheet("<row><c t=\"inlineStr\"><is><t>\xC3\x28</t></is></c></row>"),
         "1: the part 'xl/worksheets/sheet1.xml' is not well-formed XML (not well-formed "
         "(invalid token), at its line 1, column 118)",
         "\xC3\x28"},
        {worksheet("<row><c r=\"A1\" r=\"B1\"/></row>"),
         "1: the part 'xl/worksheets/sheet1.xml' is not well-formed XML (duplicate attribute, "
         "at its line 1, column 104)",
         "<c r="},
        {worksheet("<row><c r=\"A1\"t=\"s\"/></row>"),
         "1: the part 'xl/worksheets/sheet1.xml' is not well-formed XML (not well-formed "
         "(invalid token), at its line 1, column 103)",
         "<c r="},
        {worksheet("<row><p:c/></row>"),
         "1: the part 'xl/worksheets/sheet1.xml' is not well-formed XML (unbound prefix, at "
         "its line 1, column 94)",
         "<p:c"},
        {"<!DOCTYPE worksheet>" + worksheet(kCells),
         "0: the part 'xl/worksheets/sheet1.xml' declares a document type (<!DOCTYPE>), which "
         "no workbook does: refused, since its entities could expand without bound",
         "<!DOCTYPE"},
        {worksheet(kCells).substr(0, 122),
         "1: the part 'xl/worksheets/sheet1.xml' is not well-formed XML (no element found, at "
         "its line 1, column 123)",
         "65"},
        // A fault after a row with no content is told on the line the step began on, which
        // is the line after the last row handed out.
        {worksheet(kCells + "<row><c/></row><row><c><v>1</v></c><c t=\"s<\"/></row>"),
         "Name,65.5\n2: the part 'xl/worksheets/sheet1.xml' is not well-formed XML (not "
         "well-formed (invalid token), at its line 1, column 181)",
         "<c t=\"s<"},
        {worksheet("<row r=\"2\"/><row r=\"1\"><c><v>1</v></c></row>"),
         "1: the rows are out of order: row 1 comes after row 2", std::nullopt},
    };
    expect_reads(cases, book_of, read_sheet);
}

const std::string kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
const std::string kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
const std::string kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";

// An .ods package whose content.xml is the part given.
std::string ods_book_of(const std::string& content, zip_int32_t method = ZIP_CM_DEFLATE)
{
    return zip_of(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}},
        method);
}

Read read_ods(const std::string& book, Sheet_reader reader)
{
    return read_with<Ods_sheet>(book, reader, open_ods_sheet, step_ods_sheet);
}

// content.xml with one table of rows, under the three prefixes it needs.
std::string content(const std::string& rows, const std::string& after = "")
{
    return "<office:document-content xmlns:office=\"" + kOffice + "\" xmlns:table=\"" + kTable +
           "\" xmlns:text=\"" + kText +
           "\"><office:body><office:spreadsheet><table:table table:name=\"S\">" + rows +
           "</table:table>" + after +
           "</office:spreadsheet></office:body></office:document-content>";
}

std::string cell(const std::string& attributes, const std::string& paragraphs = "")
{
    return "<table:table-cell " + attributes + ">" + paragraphs + "</table:table-cell>";
}

const std::string kOdsCells =
    "<table:table-row>" + cell("office:value-type=\"string\"", "<text:p>Name</text:p>") +
    cell("office:value-type=\"float\" office:value=\"65.5\"") + "</table:table-row>";

// As LibreOffice writes content.xml: the declaration, some 35 namespaces on the root,
// references in attribute values, styles, then the table.
const std::string kLibreOffice =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
    "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\" "
    "xmlns:css3t=\"http://www.w3.org/TR/css3-text/\" "
    "xmlns:grddl=\"http://www.w3.org/2003/g/data-view#\" "
    "xmlns:xhtml=\"http://www.w3.org/1999/xhtml\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xforms=\"http://www.w3.org/2002/xforms\" "
    "xmlns:dom=\"http://www.w3.org/2001/xml-events\" "
    "xmlns:script=\"urn:oasis:names:tc:opendocument:xmlns:script:1.0\" "
    "xmlns:form=\"urn:oasis:names:tc:opendocument:xmlns:form:1.0\" "
    "xmlns:math=\"http://www.w3.org/1998/Math/MathML\" xmlns:office=\"" +
    kOffice +
    "\" xmlns:ooo=\"http://openoffice.org/2004/office\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:ooow=\"http://openoffice.org/2004/writer\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:drawooo=\"http://openoffice.org/2010/draw\" "
    "xmlns:oooc=\"http://openoffice.org/2004/calc\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" xmlns:text=\"" +
    kText +
    "\" xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
    "xmlns:tableooo=\"http://openoffice.org/2009/table\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:dr3d=\"urn:oasis:names:tc:opendocument:xmlns:dr3d:1.0\" "
    "xmlns:rpt=\"http://openoffice.org/2005/report\" "
    "xmlns:formx=\"urn:openoffice:names:experimental:ooxml-odf-interop:xmlns:form:1.0\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
    "xmlns:chart=\"urn:oasis:names:tc:opendocument:xmlns:chart:1.0\" xmlns:table=\"" +
    kTable +
    "\" xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
    "xmlns:loext=\"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "xmlns:field=\"urn:openoffice:names:experimental:ooo-ms-interop:xmlns:field:1.0\" "
    "office:version=\"1.3\"><office:scripts/><office:font-face-decls><style:font-face "
    "style:name=\"DejaVu Sans\" svg:font-family=\"&apos;DejaVu Sans&apos;\"/>"
    "</office:font-face-decls><office:automatic-styles><style:style style:name=\"ta1\" "
    "style:family=\"table\"><style:table-properties table:display=\"true\"/></style:style>"
    "<number:percentage-style style:name=\"N11\"><number:number number:decimal-places=\"0\"/>"
    "<number:text>%</number:text></number:percentage-style><style:style style:name=\"ce1\" "
    "style:family=\"table-cell\" style:parent-style-name=\"Default\" "
    "style:data-style-name=\"N11\"/></office:automatic-styles><office:body><office:spreadsheet>"
    "<table:calculation-settings table:automatic-find-labels=\"false\"/><table:table "
    "table:name=\"Sheet1\" table:style-name=\"ta1\"><table:table-column "
    "table:style-name=\"co1\" table:number-columns-repeated=\"3\" "
    "table:default-cell-style-name=\"Default\"/><table:table-row table:style-name=\"ro1\">"
    "<table:table-cell office:value-type=\"string\" calcext:value-type=\"string\"><text:p>Zoë "
    "&amp; Ann</text:p></table:table-cell><table:table-cell office:value-type=\"float\" "
    "office:value=\"65.5\" calcext:value-type=\"float\"><text:p>65.5</text:p>"
    "</table:table-cell><table:table-cell table:style-name=\"ce1\" "
    "office:value-type=\"string\" calcext:value-type=\"string\"><text:p>0,5</text:p>"
    "</table:table-cell></table:table-row><table:table-row table:style-name=\"ro1\" "
    "table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"2\"/>"
    "<table:table-cell table:style-name=\"ce1\" office:value-type=\"percentage\" "
    "office:value=\"0.746\" calcext:value-type=\"percentage\"><text:p>75%</text:p>"
    "</table:table-cell></table:table-row><table:table-row table:style-name=\"ro1\" "
    "table:number-rows-repeated=\"1048573\"><table:table-cell "
    "table:number-columns-repeated=\"1024\"/></table:table-row></table:table>"
    "<table:named-expressions/></office:spreadsheet></office:body></office:document-content>";

TEST(OdsScan, ReadsWhatSpreadsheetsWriteAndHandsTheRestToExpat)
{
    const std::string big_tag =
        "<table:table-cell table:x=\"" + std::string(400 << 10, 'x') + "\"/>";
    const std::vector<Scan_case> cases = {
        {kLibreOffice, "Zoë & Ann,65.5,C1: text in a percent cell\n,,74.6%\n,,74.6%\n",
         std::nullopt},
        // Other prefixes of the same namespaces; the same names in another namespace, or in
        // none, are no table.
        {"<o:document-content xmlns:o=\"" + kOffice + "\" xmlns:t=\"" + kTable + "\" xmlns:x=\"" +
             kText +
             "\"><o:body><o:spreadsheet><t:table><t:table-row><t:table-cell "
             "o:value-type=\"float\" o:value=\"1\"/><t:table-cell><x:p>a</x:p></t:table-cell>"
             "</t:table-row></t:table></o:spreadsheet></o:body></o:document-content>",
         "1,a\n", std::nullopt},
        {"<office:document-content xmlns:office=\"" + kOffice +
             "\" xmlns:table=\"urn:other\"><office:body><office:spreadsheet><table:table>"
             "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
             "</table:table-row></table:table></office:spreadsheet></office:body>"
             "</office:document-content>",
         "0: the workbook has no sheet of cells", std::nullopt},
        {"<document-content><body><spreadsheet><table><table-row><table-cell/></table-row>"
         "</table></spreadsheet></body></document-content>",
         "0: the workbook has no sheet of cells", std::nullopt},
        // Spaces, tabs, breaks, spans and links; notes, drawings and covered cells left out;
        // references in text and in values; repeats.
        {content("<table:table-row table:number-rows-repeated=\"2\">" +
                 cell("office:value-type=\"string\"",
                      "<office:annotation><text:p>note</text:p></office:annotation><text:p>A"
                      "<text:s text:c=\"3\"/>B<text:s/>C<text:tab/>D</text:p><text:p><text:span>"
                      "E&lt;</text:span><text:line-break/><text:a>F</text:a></text:p>") +
                 "<table:covered-table-cell><text:p>hidden</text:p></table:covered-table-cell>" +
                 cell("office:value-type=\"string\" office:string-value=\"a&amp;&#x42;\" "
                      "table:number-columns-repeated=\"2\"",
                      "<text:p>shown</text:p>") +
                 "</table:table-row>"),
         "A   B C\tD\\x0aE<\\x0aF,,a&B,a&B\nA   B C\tD\\x0aE<\\x0aF,,a&B,a&B\n", std::nullopt},
        // What follows the table is not read, even when it is not XML.
        {content(kOdsCells, "<table:named-expressions></table:oops>"), "Name,65.5\n", std::nullopt},
        // What the scanner leaves to expat, which comes to the same: another encoding, a
        // byte-order mark, comments before the table and in it, CDATA, instructions,
        // namespaces declared below the root, a line end in a cell's text, a value expat
        // changes, an entity of the part's own, a tag too long to hold.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
             content("<table:table-row>" + cell("", "<text:p>Zo\xEB</text:p>") +
                     "</table:table-row>"),
         "Zoë\n", "<?xml"},
        {"\xEF\xBB\xBF" + content(kOdsCells), "Name,65.5\n", "\xEF\xBB\xBF"},
        {"<office:document-content xmlns:office=\"" + kOffice + "\" xmlns:table=\"" + kTable +
             "\"><office:body><!-- before --><office:spreadsheet><table:table><table:table-row>" +
             cell("office:value-type=\"float\" office:value=\"1\"") +
             "</table:table-row></table:table></office:spreadsheet></office:body>"
             "</office:document-content>",
         "1\n", "<!--"},
        {content(kOdsCells + "<table:table-row><!-- a note -->" +
                 cell("office:value-type=\"float\" office:value=\"2\"") + "</table:table-row>"),
         "Name,65.5\n2,\n", "<!--"},
        {content("<table:table-row>" + cell("", "<text:p><![CDATA[7]]></text:p>") +
                 "</table:table-row>"),
         "7\n", "<![CDATA["},
        {content(kOdsCells + "<?note?>"), "Name,65.5\n", "<?note"},
        // The end of an empty element, which expat tells where its tag ends, passed over
        // when the scanner stops right after it.
        {content("<table:table-row><table:table-cell office:value-type=\"float\" "
                 "office:value=\"1\"/><!-- a note --></table:table-row>"),
         "1\n", "<!--"},
        {content("<table:table-row xmlns:y=\"" + kTable + "\"><y:table-cell " +
                 "office:value-type=\"float\" office:value=\"1\"/></table:table-row>"),
         "1\n", "<table:table-row xmlns:y"},
        {content("<table:table-row>" + cell("", "<text:p>a\r\nb</text:p>") + "</table:table-row>"),
         "a\\x0ab\n", "a\r\nb"},
        {content("<table:table-row>" + cell("table:number-columns-repeated=\"\t2\"") +
                 "</table:table-row>"),
         "1: the repeat count ' 2' is not one", "<table:table-cell table:number"},
        {content("<table:table-row>" + cell("", "<text:p>&pct;</text:p>") + "</table:table-row>"),
         "1: the part 'content.xml' is not well-formed XML (undefined entity, at its line 1, "
         "column 317)",
         "&pct;"},
        {content("<table:table-row>" + big_tag + "</table:table-row>"), "",
         "<table:table-cell table:x="},
        // Faults of the XML are expat's to tell, at the same row and place; those of the
        // cells are the reader's either way.
        {content(kOdsCells + "<table:table-row>" + cell("", "<text:p>2</table:table-cell>") +
                 "</table:table-row>"),
         "Name,65.5\n2: the part 'content.xml' is not well-formed XML (mismatched tag, at its line "
         "1, "
         "column 523)",
         "</table:table-cell></table:table-cell>"},
        {content("<table:table-row>" + cell("", "<text:p>1]]>2</text:p>") + "</table:table-row>"),
         "1: the part 'content.xml' is not well-formed XML (not well-formed (invalid token), at "
         "its line 1, column 320)",
         "1]]>"},
        {content("<table:table-row>" + cell("", "<text:p>\x01</text:p>") + "</table:table-row>"),
         "1: the part 'content.xml' is not well-formed XML (not well-formed (invalid token), at "
         "its line 1, column 317)",
         "\x01"},
        {content("<table:table-row>" + cell("", "<text:p>\xC3\x28</text:p>") +
                 "</table:table-row>"),
         "1: the part 'content.xml' is not well-formed XML (not well-formed (invalid token), at "
         "its line 1, column 317)",
         "\xC3\x28"},
        {content("<table:table-row>" + cell("office:value=\"1\" office:value=\"2\"") +
                 "</table:table-row>"),
         "1: the part 'content.xml' is not well-formed XML (duplicate attribute, at its line 1, "
         "column 325)",
         "<table:table-cell office:value="},
        {content("<table:table-row><p:table-cell/></table:table-row>"),
         "1: the part 'content.xml' is not well-formed XML (unbound prefix, at its line 1, column "
         "290)",
         "<p:table-cell"},
        {"<!DOCTYPE office:document-content>" + content(kOdsCells),
         "0: the part 'content.xml' declares a document type (<!DOCTYPE>), which no workbook does: "
         "refused, since its entities could expand without bound",
         "<!DOCTYPE"},
        {content(kOdsCells).substr(0, 320),
         "1: the part 'content.xml' is not well-formed XML (unclosed token, at its line 1, column "
         "290)",
         "<table:table-cell offi"},
        // A fault after a row with no content is told on the line the step began on.
        {content(kOdsCells +
                 "<table:table-row><table:table-cell/></table:table-row>"
                 "<table:table-row>" +
                 cell("office:value-type=\"float\" office:value=\"1\"") +
                 "<table:table-cell office:value-type=\"s<\"/></table:table-row>"),
         "Name,65.5\n2: the part 'content.xml' is not well-formed XML (not well-formed (invalid "
         "token), at its line 1, column 665)",
         "<table:table-cell office:value-type=\"s<"},
        {content("<table:table-row table:number-rows-repeated=\"0\"/>"),
         "1: the repeat count '0' is not one", std::nullopt},
    };
    expect_reads(cases, ods_book_of, read_ods);
}

// The shared strings as read, each on a line, or "LINE: message" for a refusal; and whether the
// scanner read them to the end.
struct Strings_read {
    std::string outcome;
    bool scanned = false;
};

Strings_read read_strings(const std::string& sst, zip_int32_t method, Sheet_reader reader)
{
    Zip_archive archive;
    Inflate_budget budget;
    std::string strings;
    std::vector<std::uint32_t> ends;
    Strings_read read;
    try {
        open_zip_bytes(archive, zip_of({{"xl/sharedStrings.xml", sst}}, method));
        read.scanned =
            read_xlsx_strings(archive, budget, "xl/sharedStrings.xml", strings, ends, reader);
        std::uint32_t begin = 0;
        for (const std::uint32_t end : ends) {
            read.outcome += strings.substr(begin, end - begin) + "|";
            begin = end;
        }
    } catch (const Class_file_error& e) {
        read.outcome += std::to_string(e.line) + ": " + e.what();
    }
    return read;
}

TEST(XlsxScan, ReadsSharedStringsAsExpatDoes)
{
    const std::string sst = "<sst xmlns=\"" + kMain + "\" count=\"2\" uniqueCount=\"2\">";
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    const std::string too_long(kMaxLineBytes + 1, 'x');
    const struct {
        std::string part;
        std::string expected;
        bool scanned;  // the scanner reads it to the end
    } cases[] = {
        // As Excel and LibreOffice write them.
        {decl + sst +
             "<si><t>Ann</t></si><si><t xml:space=\"preserve\"> Zoë _x000D_</t></si></sst>",
         "Ann| Zoë \r|", true},
        {"<sst xmlns=\"" + kStrict + "\"><si><t></t></si><si><t>a\tb\nc</t></si></sst>\n",
         "|a\tb\nc|", true},
        // Anything else is expat's, which comes to the same strings or refusal.
        {sst + "<si><t>A &amp; B</t></si></sst>", "A & B|", false},
        {sst + "<si><r><t>a</t></r><r><rPr><b/></rPr><t>b</t></r></si></sst>", "ab|", false},
        {sst + "<si><t>a</t><rPh sb=\"0\" eb=\"1\"><t>no</t></rPh></si></sst>", "a|", false},
        {sst + "\n<si><t>a</t></si>\n</sst>", "a|", false},
        {sst + "<si><t>a\r\nb</t></si></sst>", "a\nb|", false},
        {sst + "<si><t><![CDATA[x]]></t></si></sst>", "x|", false},
        {"<x:sst xmlns:x=\"" + kMain + "\"><x:si><x:t>a</x:t></x:si></x:sst>", "a|", false},
        {"<sst xmlns=\"urn:other\"><si><t>a</t></si></sst>", "", false},
        {"\xEF\xBB\xBF" + sst + "<si><t>a</t></si></sst>", "a|", false},
        {sst + "<si><t>a</t></si></sst><!-- after -->", "a|", false},
        {sst + "<si><t>a</t></si>",
         "0: the part 'xl/sharedStrings.xml' is not well-formed XML "
         "(no element found, at its line 1, column 115)",
         false},
        {sst + "<si><t>a]]>b</t></si></sst>",
         "0: the part 'xl/sharedStrings.xml' is not "
         "well-formed XML (not well-formed (invalid token), at its line 1, column 108)",
         false},
        {sst + "<si><t>\xC3\x28</t></si></sst>",
         "0: the part 'xl/sharedStrings.xml' is not "
         "well-formed XML (not well-formed (invalid token), at its line 1, column 105)",
         false},
        {sst + "<si><t>" + too_long + "</t></si></sst>",
         "0: a shared string is longer than 1048576 bytes, which no cell holds", false},
        {"<sst xmlns=\"" + kMain + "\" a=\"1\" a=\"2\"><si><t>a</t></si></sst>",
         "0: the part 'xl/sharedStrings.xml' is not well-formed XML (duplicate attribute, at "
         "its line 1, column 78)",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part.substr(0, 200));
        for (const zip_int32_t method : {ZIP_CM_DEFLATE, ZIP_CM_STORE}) {
            const Strings_read expat = read_strings(c.part, method, Sheet_reader::expat);
            const Strings_read scanned = read_strings(c.part, method, Sheet_reader::scanner);
            EXPECT_EQ(expat.outcome, c.expected);
            EXPECT_EQ(scanned.outcome, c.expected);
            EXPECT_FALSE(expat.scanned);
            EXPECT_EQ(scanned.scanned, c.scanned);
        }
    }
}

}  // namespace
