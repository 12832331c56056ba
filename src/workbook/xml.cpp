/*
 * Feeds a zip part to expat a block at a time and turns expat's events, pauses and errors into
 * calls and C++ exceptions for the part's owner. Opening a part makes its parser and installs the
 * handlers; each step then parses one block or resumes a paused one. Exceptions cannot cross
 * expat's C frames, so a failing handler stores its exception in Xml_part and stops the parser,
 * and the step throws it again. The remaining functions compare expanded names and event positions
 * for handlers.
 */
#include "workbook/xml.h"

#include <cstddef>
#include <new>

#include "fails_bench/class_file_error.h"
#include "workbook/limits.h"

namespace fails_bench {

namespace {

constexpr int kXmlBlock = 64 << 10;

Xml_part& part_of(void* user)
{
    return *static_cast<Xml_part*>(user);
}

// Throws and catches at once because fail_xml_part takes the exception being handled; a failed
// allocation while building the message is kept the same way.
void refuse_declaration(Xml_part& xml) noexcept
{
    try {
        throw Class_file_error(0, "",
                               "the part " + part_quoted(xml.zip.name) +
                                   " declares a document type (<!DOCTYPE>), which no "
                                   "workbook does: refused, since its entities could expand "
                                   "without bound");
    } catch (...) {
        fail_xml_part(xml);
    }
}

void XMLCALL refuse_doctype(void* user, const XML_Char* /*name*/, const XML_Char* /*sysid*/,
                            const XML_Char* /*pubid*/, int /*has_internal_subset*/)
{
    refuse_declaration(part_of(user));
}

void XMLCALL refuse_entity(void* user, const XML_Char* /*name*/, int /*parameter*/,
                           const XML_Char* /*value*/, int /*length*/, const XML_Char* /*base*/,
                           const XML_Char* /*sysid*/, const XML_Char* /*pubid*/,
                           const XML_Char* /*notation*/)
{
    refuse_declaration(part_of(user));
}

// The line given is the caller's own position; the parser's line and column go in the message, the
// column plus 1 since expat counts columns from 0. Running out of memory is no fault of the XML,
// so it becomes bad_alloc.
[[noreturn]] void refuse_malformed(const Xml_part& xml, std::uint64_t line)
{
    XML_Parser parser = xml.parser.get();
    const XML_Error code = XML_GetErrorCode(parser);
    if (code == XML_ERROR_NO_MEMORY) {
        throw std::bad_alloc();
    }
    throw Class_file_error(line, "",
                           "the part " + part_quoted(xml.zip.name) + " is not well-formed XML (" +
                               XML_ErrorString(code) + ", at its line " +
                               std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                               std::to_string(XML_GetCurrentColumnNumber(parser) + 1) + ")");
}

// Makes the parser of a part opened, for owner.
void make_parser(Xml_part& xml, void* owner, const Xml_handlers& handlers)
{
    xml.parser.reset(XML_ParserCreateNS(nullptr, kXmlNameSeparator));
    if (!xml.parser) {
        throw std::bad_alloc();
    }
    xml.owner = owner;
    XML_Parser parser = xml.parser.get();
    // The parser keeps this address, so xml must stay where it is for as long as it is parsed.
    XML_SetUserData(parser, &xml);
    XML_SetStartDoctypeDeclHandler(parser, refuse_doctype);
    XML_SetEntityDeclHandler(parser, refuse_entity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
#ifdef FAILS_BENCH_EXPAT_AMPLIFICATION
    // No entity is ever declared, so no text may come out larger than it went in; this
    // stands in case a declaration ever got past the handlers above.
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, 2.0F);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, 1U << 20);
#endif
    XML_SetElementHandler(parser, handlers.start, handlers.end);
    XML_SetCharacterDataHandler(parser, handlers.text);
}

}  // namespace

void open_xml_part(Xml_part& xml, Zip_archive& archive, const std::string& name,
                   const Inflate_budget& budget, void* owner, const Xml_handlers& handlers)
{
    xml.zip = open_sheet_part(archive, name, budget);
    make_parser(xml, owner, handlers);
}

bool step_xml_part(Xml_part& xml, Inflate_budget& budget, std::uint64_t line)
{
    if (xml.done) {
        return false;
    }
    XML_Parser parser = xml.parser.get();
    XML_Status status = XML_STATUS_OK;
    if (xml.suspended) {
        // Cleared first, since a handler may pause again during the resume. Nothing is read here:
        // the rest of the block is still in expat's buffer.
        xml.suspended = false;
        status = XML_ResumeParser(parser);
    } else {
        void* block = XML_GetBuffer(parser, kXmlBlock);
        if (block == nullptr) {
            refuse_malformed(xml, line);
        }
        const std::size_t n = read_part(xml.zip, budget, static_cast<char*>(block), kXmlBlock);
        xml.fed += n;
        // An empty read marks the end, so a last block of 0 bytes is parsed as final, which lets
        // expat report elements left open.
        xml.last_block = n == 0;
        status =
            XML_ParseBuffer(parser, static_cast<int>(n), xml.last_block ? XML_TRUE : XML_FALSE);
    }
    // Comes before the status check: a parser stopped by a handler also returns an error, which
    // would otherwise be reported as malformed XML.
    if (xml.thrown) {
        std::rethrow_exception(xml.thrown);
    }
    if (status == XML_STATUS_ERROR) {
        refuse_malformed(xml, line);
    }
    // A pause in the last block does not finish the part: last_block stays set, and the resume
    // that completes the block sets done.
    if (status == XML_STATUS_SUSPENDED) {
        xml.suspended = true;
    } else if (xml.last_block) {
        xml.done = true;
    }
    // Outside a handler, the parser's position is just past the last whole token: what
    // lies beyond it is held in the parser's buffer, waiting for the token's end.
    const XML_Index at = XML_GetCurrentByteIndex(parser);
    // With 131072 bytes fed and the position at 131000, 72 are pending. A negative index means
    // expat has no position to measure from.
    if (at >= 0 && xml.fed - static_cast<std::uint64_t>(at) > kMaxXmlPendingBytes) {
        throw Class_file_error(line, "",
                               "the part " + part_quoted(xml.zip.name) +
                                   " holds an XML tag longer than " +
                                   std::to_string(kMaxXmlPendingBytes >> 20) +
                                   " MiB, which no spreadsheet writes: refused");
    }
    return !xml.done;
}

void parse_xml_part(Zip_archive& archive, const std::string& name, Inflate_budget& budget,
                    void* owner, const Xml_handlers& handlers)
{
    // A part read whole before the sheet is small: inflated as it is parsed.
    Xml_part xml;
    xml.zip = open_part(archive, name, budget);
    make_parser(xml, owner, handlers);
    // A handler's pause does not end this loop; the next step resumes.
    while (step_xml_part(xml, budget, 0)) {
    }
}

void pause_xml_part(Xml_part& xml)
{
    XML_StopParser(xml.parser.get(), XML_TRUE);
}

void fail_xml_part(Xml_part& xml) noexcept
{
    // The first exception wins.
    if (!xml.thrown) {
        xml.thrown = std::current_exception();
    }
    // Not resumable, unlike a pause. Expat may still deliver an event after this, such as an empty
    // element's end, so the handler templates check thrown first.
    XML_StopParser(xml.parser.get(), XML_FALSE);
}

bool xml_event_before(const Xml_part& xml, std::uint64_t at)
{
    XML_Parser parser = xml.parser.get();
    const auto index = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser));
    // Every other event spans the bytes of its token.
    const bool empty_end = XML_GetCurrentByteCount(parser) == 0;
    // For a 4-byte empty tag at byte 100, the end event has index 104 and no bytes, so it counts
    // as before 104; a tag starting at 104 has bytes and does not.
    return index < at || (empty_end && index == at);
}

std::string_view local_name(const XML_Char* name)
{
    const std::string_view n(name);
    const std::size_t at = n.rfind(kXmlNameSeparator);
    return at == std::string_view::npos ? n : n.substr(at + 1);
}

bool has_name(const XML_Char* name, std::string_view ns, std::string_view local)
{
    const std::string_view n(name);
    if (ns.empty()) {
        return n == local;
    }
    // The sizes are compared first, which keeps the index of the separator in range.
    return n.size() == ns.size() + 1 + local.size() && n.compare(0, ns.size(), ns) == 0 &&
           n[ns.size()] == kXmlNameSeparator && n.substr(ns.size() + 1) == local;
}

bool in_namespace(const XML_Char* name, std::string_view ns)
{
    const std::string_view n(name);
    // The separator check keeps a longer namespace that merely begins with ns from matching.
    return n.size() > ns.size() && n.compare(0, ns.size(), ns) == 0 &&
           n[ns.size()] == kXmlNameSeparator;
}

const XML_Char* attribute(const XML_Char** attributes, std::string_view ns, std::string_view local)
{
    // Names and values alternate up to a null name. The value returned is expat's own, good only
    // during the handler's call.
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        if (has_name(a[0], ns, local)) {
            return a[1];
        }
    }
    return nullptr;
}

}  // namespace fails_bench
