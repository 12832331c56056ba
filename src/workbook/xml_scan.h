// xml_scan: a part of a workbook read as spreadsheets write it, each tag found at its '<' and
// its attributes at their places, at the speed of memory: tags and text within one root
// element whose namespaces it declares, in UTF-8. At anything else (a declaration, a comment,
// CDATA, an instruction, an entity of its own, a prefix declared below the root, a line end
// in text that matters, any fault) it stops before the token, and expat reads the part
// instead; the scanner never reports a fault of the XML itself. A format's reader (.xlsx's
// sheet, .ods's content) gets the tags and text through Xml_scan_reader.
#ifndef FAILS_BENCH_SRC_WORKBOOK_XML_SCAN_H
#define FAILS_BENCH_SRC_WORKBOOK_XML_SCAN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/xml.h"
#include "workbook/zip.h"

namespace fails_bench {

// What a byte may be, looked up once for each byte of a name, a value or text.
enum Xml_byte_class : unsigned char {
    kNameStart = 1,
    kNameChar = 2,
    kPlainText = 4,   // text's that needs no second look: ASCII, no '<', '&' or ']'
    kPlainValue = 8,  // a value's: ASCII, no '<', '&' or quote
    kXmlSpace = 16,
};

struct Xml_byte_classes {
    unsigned char of[256];
};

constexpr Xml_byte_classes xml_byte_classes()
{
    Xml_byte_classes b{};
    for (int c = 0; c != 256; ++c) {
        const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool name = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
        const bool plain = c >= 0x20 && c < 0x80 && c != '<' && c != '&';
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        b.of[c] = static_cast<unsigned char>((start ? kNameStart : 0) | (name ? kNameChar : 0) |
                                             (plain && c != ']' ? kPlainText : 0) |
                                             (plain && c != '"' && c != '\'' ? kPlainValue : 0) |
                                             (space ? kXmlSpace : 0));
    }
    return b;
}

inline constexpr Xml_byte_classes kXmlBytes = xml_byte_classes();

inline bool xml_byte_is(char c, Xml_byte_class k)
{
    return (kXmlBytes.of[static_cast<unsigned char>(c)] & k) != 0;
}

inline bool xml_space(char c)
{
    return xml_byte_is(c, kXmlSpace);
}

// A prefix the root element declares, its namespace, and what the reader calls it.
struct Xml_prefix {
    std::string prefix;
    std::string uri;
    unsigned char kind = 0;
};

// The kinds of namespace every reader has; a reader numbers those it knows from 2.
constexpr unsigned char kXmlNoNamespace = 0;
constexpr unsigned char kXmlOtherNamespace = 1;

// Bytes of the part, as a trivial record, so that a tag's room for attributes costs nothing
// until they are read.
struct Xml_span {
    const char* first;
    std::size_t size;
};

inline std::string_view view(Xml_span s)
{
    return {s.first, s.size};
}

inline Xml_span span_of(std::string_view s)
{
    return {s.data(), s.size()};
}

// An attribute of a tag: the reader's kind of its namespace, its local name, and its value
// with references replaced.
struct Xml_scan_attribute {
    unsigned char kind;
    Xml_span local;
    Xml_span value;
};

// More attributes on one tag than any spreadsheet writes are left to expat: LibreOffice
// declares some 35 namespaces on content.xml's root.
constexpr std::size_t kMostScanAttributes = 64;

// A start tag as the scanner hands it to the reader.
struct Xml_scan_tag {
    unsigned char kind = 0;  // of the element's namespace
    Xml_span local;
    // Left uninitialised: a tag has a few attributes, and this is every tag's cost.
    Xml_scan_attribute attributes[kMostScanAttributes];
    std::size_t count = 0;
};

// What a format's reader does with what the scanner reads, on owner.
struct Xml_scan_reader {
    void* owner = nullptr;
    // The kind of a namespace the root declares: kXmlOtherNamespace for one the reader does
    // not know.
    unsigned char (*kind)(std::string_view uri) = nullptr;
    // An element's start: the reader's code for it, handed back at its end; pause is set when
    // the step is to end after it.
    unsigned char (*start)(void* owner, const Xml_scan_tag& tag, bool& pause) = nullptr;
    // An element's end: true when the step is to end after it.
    bool (*end)(void* owner, unsigned char code) = nullptr;
    // Whether text is taken now, where a line end is expat's to normalise.
    bool (*taking)(void* owner) = nullptr;
    void (*text)(void* owner, std::string_view text) = nullptr;
    // A start tag below the root at p that the reader reads itself, as the scanner would hand
    // it over, in the shapes it writes most; scan.at is moved past what it read. False, with
    // nothing done, for the scanner to read the tag. None: the scanner reads every tag.
    bool (*quick_start)(void* owner, struct Xml_scan& scan, const char* p, const char* last,
                        bool& pause) = nullptr;
};

struct Xml_scan {
    Zip_part zip;
    std::vector<char> buffer;  // inflated bytes not yet scanned are [at, size)
    std::size_t at = 0;
    std::size_t size = 0;
    std::uint64_t base = 0;  // where buffer[0] lies in the part
    bool part_ended = false;
    bool wants_block = true;  // the bytes at hand ran out in the last step
    enum class Where : unsigned char { prolog, root, epilog } where = Where::prolog;
    std::string default_uri;  // of names with no prefix ("" for none)
    unsigned char default_kind = 0;
    std::vector<Xml_prefix> prefixes;       // at most kMostScanAttributes
    unsigned char prefix_places[64] = {};   // where a prefix was found, by its hash
    std::string open_names;                 // the open elements' names, end to end
    std::vector<std::size_t> opened;        // where each open element's name starts in open_names
    std::vector<unsigned char> open_codes;  // each open element's code from the reader
    std::string decoded;                    // text or values with their references replaced
    std::uint64_t stopped_at = 0;           // where expat's events begin to count
};

// Opens the part name of archive for scanning.
void open_xml_scan(Xml_scan& scan, Zip_archive& archive, const std::string& name,
                   const Inflate_budget& budget);

enum class Scan_step : unsigned char {
    more,     // the reader paused the step, or may after another step
    ended,    // the part is read to its end
    unknown,  // the scanner met what it does not read at stopped_at: expat reads the part
};

// Reads the part on as a step of expat's would: the next block if the bytes at hand ran
// out, then until the reader pauses or they run out again; or says that the part has ended,
// or that the scanner met what it does not read. Throws what the reader throws, and
// Class_file_error where inflating fails, as step_xml_part would at the same point.
Scan_step step_xml_scan(Xml_scan& scan, const Xml_scan_reader& reader, Inflate_budget& budget);

// A step of a sheet's part read by the scanner (scan) until it meets what it does not know,
// then by expat (opened by open_expat) from the part's start, its events up to where the
// scanner stopped passed over; false once the part is read to its end. A fault is told at
// line, or, up to where the scanner stopped, at the line of the scanner's last step, where
// expat alone would have told it. Sheet holds scanning, scan, passed_over, stopped_on_line
// and xml.
template <class Sheet>
bool step_handing_over(Sheet& sheet, Inflate_budget& budget, std::uint64_t line,
                       Scan_step (*scan)(Sheet&, Inflate_budget&),
                       void (*open_expat)(Sheet&, const Inflate_budget&))
{
    if (sheet.scanning) {
        switch (scan(sheet, budget)) {
            case Scan_step::more:
                return true;
            case Scan_step::ended:
                return false;
            case Scan_step::unknown:
                break;
        }
        // Expat reads the part from its start as if it had read it alone: what the scanner
        // inflated is not counted twice.
        budget.inflated -= sheet.scan.zip.inflated;
        sheet.passed_over = sheet.scan.stopped_at;
        sheet.stopped_on_line = line;
        Xml_scan fresh;
        sheet.scan = std::move(fresh);
        sheet.scanning = false;
        open_expat(sheet, budget);
    }
    const bool scanned = sheet.xml.fed <= sheet.passed_over && sheet.passed_over != 0;
    return step_xml_part(sheet.xml, budget, scanned ? sheet.stopped_on_line : line);
}

}  // namespace fails_bench

#endif
