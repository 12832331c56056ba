// sheet_scan: an .xlsx sheet's part read as spreadsheets write it, each tag found with memchr
// and its attributes at their places, at the speed of memory: tags and text within one root
// element whose namespaces it declares, in UTF-8. At anything else (a declaration, a comment,
// CDATA, an instruction, an entity of its own, a prefix declared below the root, a line end
// in a cell's text, any fault) it stops before the token, and expat reads the part instead;
// the scanner never reports a fault of the XML itself.
#ifndef FAILS_BENCH_SRC_WORKBOOK_XLSX_SHEET_SCAN_H
#define FAILS_BENCH_SRC_WORKBOOK_XLSX_SHEET_SCAN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workbook/zip.h"

namespace fails_bench {

struct Xlsx_sheet;

// A prefix the root element declares, and its namespace.
struct Xml_prefix {
    std::string prefix;
    std::string uri;
};

struct Xlsx_scan {
    Zip_part zip;
    std::vector<char> buffer;  // inflated bytes not yet scanned are [at, size)
    std::size_t at = 0;
    std::size_t size = 0;
    std::uint64_t base = 0;  // where buffer[0] lies in the part
    bool part_ended = false;
    bool wants_block = true;  // the bytes at hand ran out in the last step
    enum class Where : unsigned char { prolog, root, epilog } where = Where::prolog;
    std::string default_uri;           // of names with no prefix ("" for none)
    bool default_spreadsheet = false;  // that is SpreadsheetML's
    std::vector<Xml_prefix> prefixes;
    std::string open_names;                // the open elements' names, end to end
    std::vector<std::size_t> opened;       // where each open element's name starts in open_names
    std::vector<unsigned char> open_tags;  // each open element's Xlsx_tag
    // The text between two tags being read: where it began, and how long the cell's text was
    // then, so that expat reads it again whole.
    std::uint64_t text_start = 0;
    std::size_t cell_before_text = 0;
    bool in_text = false;
    std::string decoded;           // text with its references replaced
    std::uint64_t stopped_at = 0;  // where expat's events begin to count
};

// Opens the part name of archive for scanning.
void open_xlsx_scan(Xlsx_scan& scan, Zip_archive& archive, const std::string& name,
                    const Inflate_budget& budget);

enum class Scan_step : unsigned char {
    more,     // a row is ready, or may be after another step
    ended,    // the part is read to its end
    unknown,  // the scanner met what it does not read at stopped_at: expat reads the part
};

// Reads the sheet's part on as a step of expat's would: the next block if the bytes at hand
// ran out, then until a row is ready in the sheet's rows or they run out again; or says that
// the part has ended, or that the scanner met what it does not read. Throws what the sheet's reader
// throws, and Class_file_error where inflating fails, as step_xml_part would at the same point.
Scan_step scan_xlsx_sheet(Xlsx_sheet& sheet, Inflate_budget& budget);

}  // namespace fails_bench

#endif
