// sheet_scan: an .xlsx sheet's part read by the scanner of workbook/xml_scan, which reads it
// as spreadsheets write it and hands anything else to expat, with the same handlers as expat's
// (xlsx_tag_start, xlsx_tag_end and xlsx_text).
#ifndef FAILS_BENCH_SRC_WORKBOOK_XLSX_SHEET_SCAN_H
#define FAILS_BENCH_SRC_WORKBOOK_XLSX_SHEET_SCAN_H

#include <string>

#include "workbook/xml_scan.h"
#include "workbook/zip.h"

namespace fails_bench {

struct Xlsx_sheet;

using Xlsx_scan = Xml_scan;

// Opens the part name of archive for scanning.
void open_xlsx_scan(Xlsx_scan& scan, Zip_archive& archive, const std::string& name,
                    const Inflate_budget& budget);

// Reads the sheet's part on as a step of expat's would: the next block if the bytes at hand
// ran out, then until a row is ready in the sheet's rows or they run out again; or says that
// the part has ended, or that the scanner met what it does not read. Throws what the sheet's reader
// throws, and Class_file_error where inflating fails, as step_xml_part would at the same point.
Scan_step scan_xlsx_sheet(Xlsx_sheet& sheet, Inflate_budget& budget);

}  // namespace fails_bench

#endif
