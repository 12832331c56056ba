// Feeds the same sheet to the scanner and to expat alone, which must come to the same CSV
// text, or to the same refusal with its line, after the same text. The input is a whole
// workbook (from the tests' .xlsx and .ods workbooks), or else a part: an .xlsx sheet's part,
// put in a package with shared strings and percent styles, or an .ods's content.xml, put in a
// package with a settings part that opens on the table named "Second sheet"; stored or
// deflated. The first byte chooses the size of the reads, whether the part is stored, whether
// it is content.xml, and whether the sheet named "Second sheet" is read.
// This target alone sees the library's internals: the choice of reader is no caller's.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fails_bench/class_file_error.h"
#include "workbook/workbook.h"

using namespace fails_bench;

namespace {

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRelations =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A package of parts made in memory; empty when libzip cannot make it.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& parts,
                   zip_int32_t method)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* zip = buffer == nullptr ? nullptr : zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (zip == nullptr) {
        std::abort();
    }
    zip_source_keep(buffer);
    for (const auto& [name, data] : parts) {
        zip_source_t* part = zip_source_buffer(zip, data.data(), data.size(), 0);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), part, ZIP_FL_ENC_UTF_8);
        if (index < 0 ||
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), method, 0) != 0) {
            std::abort();
        }
    }
    if (zip_close(zip) != 0) {
        std::abort();
    }
    std::string out;
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    out.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, out.data(), out.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

std::string book_of(const std::string& sheet, zip_int32_t method)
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
              kRelations +
              "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" +
              kRelations + "/styles\" Target=\"styles.xml\"/></Relationships>"},
         {"xl/sharedStrings.xml", "<sst xmlns=\"" + kMain +
                                      "\"><si><t>Name</t></si><si><t>Midterm</t></si><si><t>"
                                      "Final</t></si><si><t>0,5</t></si></sst>"},
         {"xl/styles.xml", "<styleSheet xmlns=\"" + kMain +
                               "\"><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"9\"/>"
                               "<xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
         {"xl/worksheets/sheet1.xml", sheet}},
        method);
}

std::string ods_of(const std::string& content, zip_int32_t method)
{
    return zip_of(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
         {"settings.xml",
          "<office:document-settings xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:"
          "office:1.0\" xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\">"
          "<office:settings><config:config-item-set><config:config-item-map-indexed><config:"
          "config-item-map-entry><config:config-item config:name=\"ActiveTable\" "
          "config:type=\"string\">Second sheet</config:config-item></config:config-item-map-"
          "entry></config:config-item-map-indexed></config:config-item-set></office:settings>"
          "</office:document-settings>"},
         {"content.xml", content}},
        method);
}

// The CSV text, then the refusal's line and message if there is one.
std::string outcome(const std::string& book, const std::string& sheet, std::size_t room,
                    Sheet_reader reader)
{
    std::string out;
    try {
        Workbook_ptr wb = open_workbook_bytes(book, sheet, reader);
        std::vector<char> buf(room);
        for (std::size_t n; (n = read_workbook_csv(*wb, buf.data(), room)) != 0;) {
            out.append(buf.data(), n);
        }
    } catch (const Class_file_error& e) {
        out += "\n" + std::to_string(e.line) + ": " + e.what();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::size_t room = std::size_t{1} << (data[0] & 0x0F);
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string sheet = (data[0] & 0x80) != 0 ? "Second sheet" : "";
    const zip_int32_t method = (data[0] & 0x40) != 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    const std::string book = bytes.compare(0, 2, "PK") == 0 ? bytes
                             : (data[0] & 0x20) != 0        ? ods_of(bytes, method)
                                                            : book_of(bytes, method);
    const std::string scanned = outcome(book, sheet, room, Sheet_reader::scanner);
    const std::string expat = outcome(book, sheet, room, Sheet_reader::expat);
    if (scanned != expat) {
        std::fprintf(stderr, "scanner: [%s]\nexpat alone: [%s]\n", scanned.c_str(), expat.c_str());
        std::abort();
    }
    return 0;
}
