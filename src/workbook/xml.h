// xml: a part of a workbook parsed as XML with expat, a block at a time, refusing
// any document type declaration so that no entity can expand.
#ifndef FAILS_BENCH_SRC_WORKBOOK_XML_H
#define FAILS_BENCH_SRC_WORKBOOK_XML_H

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "workbook/zip.h"

namespace fails_bench {

// What expat puts between an element's namespace and its local name: no namespace name holds
// a space.
constexpr XML_Char kXmlNameSeparator = ' ';

struct Xml_parser_free {
    void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
};

// A part being parsed. Its handlers get the part as their user data, and what they work
// on as owner. Names are expanded: "namespace local", or "local" outside any namespace.
struct Xml_part {
    Zip_part zip;
    std::unique_ptr<XML_ParserStruct, Xml_parser_free> parser;
    void* owner = nullptr;
    std::uint64_t fed = 0;      // bytes given to the parser
    bool last_block = false;    // the part's end was given to the parser
    bool suspended = false;     // a handler paused the parser within a block
    bool done = false;          // the whole part is parsed
    std::exception_ptr thrown;  // by a handler, thrown again once the parser returns
};

// What a reader does with a part's events, each through the part's owner (xml_start,
// xml_end and xml_text below); an event without a handler is passed over.
struct Xml_handlers {
    XML_StartElementHandler start = nullptr;
    XML_EndElementHandler end = nullptr;
    XML_CharacterDataHandler text = nullptr;
};

// Opens the part name of archive, a sheet's, for parsing by handlers, for owner: inflated
// ahead as open_sheet_part says.
void open_xml_part(Xml_part& xml, Zip_archive& archive, const std::string& name,
                   const Inflate_budget& budget, void* owner, const Xml_handlers& handlers);

// Parses the next block of the part, or the rest of the block a handler paused in; false
// once the whole part is parsed. Throws what a handler threw, or Class_file_error at line
// when the XML is not well formed, declares a document type, or holds a tag longer than
// kMaxXmlPendingBytes.
bool step_xml_part(Xml_part& xml, Inflate_budget& budget, std::uint64_t line);

// Opens the part name of archive as open_xml_part does and parses the whole of it, throwing
// as step_xml_part does (at line 0): for the parts read whole before the sheet.
void parse_xml_part(Zip_archive& archive, const std::string& name, Inflate_budget& budget,
                    void* owner, const Xml_handlers& handlers);

// For a handler: pauses the parser after the event at hand, so that step_xml_part
// returns.
void pause_xml_part(Xml_part& xml);

// For a handler, within a catch: keeps the exception to be thrown once the parser has
// returned, and stops the parser.
void fail_xml_part(Xml_part& xml) noexcept;

// For a handler: whether the event at hand lies before the byte at of the part. The end of
// an empty element, which expat tells at the tag's end, lies where its tag does.
bool xml_event_before(const Xml_part& xml, std::uint64_t at);

// The local part of an expanded name.
std::string_view local_name(const XML_Char* name);

// True when name is the expanded name of local in namespace ns.
bool has_name(const XML_Char* name, std::string_view ns, std::string_view local);

// True when name is in namespace ns.
bool in_namespace(const XML_Char* name, std::string_view ns);

// The value of the attribute named local in namespace ns (empty for none), or nullptr.
const XML_Char* attribute(const XML_Char** attributes, std::string_view ns, std::string_view local);

// Handlers that call Start, End and Text on the part's owner, an Owner, and stop the
// parser with what they throw:
//   Xml_handlers{xml_start<Owner, start>, xml_end<Owner, end>, xml_text<Owner, text>}
template <class Owner, void (*Start)(Owner&, const XML_Char*, const XML_Char**)>
void XMLCALL xml_start(void* user, const XML_Char* name, const XML_Char** attributes) noexcept
{
    Xml_part& xml = *static_cast<Xml_part*>(user);
    if (xml.thrown) {
        return;
    }
    try {
        Start(*static_cast<Owner*>(xml.owner), name, attributes);
    } catch (...) {
        fail_xml_part(xml);
    }
}

template <class Owner, void (*End)(Owner&, const XML_Char*)>
void XMLCALL xml_end(void* user, const XML_Char* name) noexcept
{
    Xml_part& xml = *static_cast<Xml_part*>(user);
    if (xml.thrown) {
        return;
    }
    try {
        End(*static_cast<Owner*>(xml.owner), name);
    } catch (...) {
        fail_xml_part(xml);
    }
}

template <class Owner, void (*Text)(Owner&, std::string_view)>
void XMLCALL xml_text(void* user, const XML_Char* text, int size) noexcept
{
    Xml_part& xml = *static_cast<Xml_part*>(user);
    if (xml.thrown) {
        return;
    }
    try {
        Text(*static_cast<Owner*>(xml.owner),
             std::string_view(text, static_cast<std::size_t>(size)));
    } catch (...) {
        fail_xml_part(xml);
    }
}

}  // namespace fails_bench

#endif
