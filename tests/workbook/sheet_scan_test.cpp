// An .xlsx sheet's part read by the scanner: the shapes spreadsheets write read by it to the
// end, and everything else handed to expat at the token where the scanner stopped; both ways
// come to the cells or the refusal expat alone comes to.
#include "workbook/xlsx/sheet_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fails_bench/class_file_error.h"
#include "fails_bench/class_limits.h"
#include "workbook/csv_text.h"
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

Read read_sheet(const std::string& book, Sheet_reader reader)
{
    Zip_archive archive;
    Inflate_budget budget;
    Csv_rows rows;
    Xlsx_sheet sheet;
    Read read;
    limit_csv_text(rows, book.size());
    try {
        open_zip_bytes(archive, book);
        open_xlsx_sheet(sheet, archive, budget, "", rows, reader);
        char buf[4096];
        for (bool more = true;;) {
            const std::size_t n = take_csv(rows, buf, sizeof buf);
            read.outcome.append(buf, n);
            if (n == 0 && !more) {
                break;
            }
            if (n == 0) {
                more = step_xlsx_sheet(sheet, budget);
            }
        }
    } catch (const Class_file_error& e) {
        read.outcome += std::to_string(e.line) + ": " + e.what();
    }
    read.scanned = sheet.scanning;
    read.expat_from = sheet.passed_over;
    return read;
}

std::string worksheet(const std::string& data)
{
    return "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + data + "</sheetData></worksheet>";
}

const std::string kCells = "<row><c t=\"s\"><v>0</v></c><c><v>65.5</v></c></row>";

TEST(XlsxScan, ReadsWhatSpreadsheetsWriteAndHandsTheRestToExpat)
{
    const std::string big_tag = "<c r=\"B1\" x=\"" + std::string(400 << 10, 'x') + "\"/>";
    const struct {
        std::string part;
        std::string expected;
        // Where expat takes over: the first place of this in the part; none when the scanner
        // reads it all.
        std::optional<std::string> expat_at;
    } cases[] = {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part.substr(0, 300));
        for (const zip_int32_t method : {ZIP_CM_DEFLATE, ZIP_CM_STORE}) {
            const std::string book = book_of(c.part, method);
            const Read expat = read_sheet(book, Sheet_reader::expat);
            const Read scanned = read_sheet(book, Sheet_reader::scanner);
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
