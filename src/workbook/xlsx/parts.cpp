#include "workbook/xlsx/parts.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "fails_bench/class_file_error.h"
#include "text/line_frame.h"
#include "workbook/limits.h"
#include "workbook/sheets.h"
#include "workbook/xlsx/spreadsheetml.h"
#include "workbook/xml.h"

namespace fails_bench {

namespace {

constexpr std::string_view kPackageRelations =
    "http://schemas.openxmlformats.org/package/2006/relationships";

const std::string kWorkbookPart = "xl/workbook.xml";
const std::string kRelationsPart = "xl/_rels/workbook.xml.rels";

// The relationships of the workbook part: which part each sheet, the shared strings and
// the styles are.
struct Relation {
    std::string id;
    std::string kind;  // the last segment of its type: worksheet, chartsheet, styles, ...
    std::string target;
};

struct Relations {
    std::vector<Relation> list;
};

void relation_start(Relations& r, const XML_Char* name, const XML_Char** attributes)
{
    if (!has_name(name, kPackageRelations, "Relationship")) {
        return;
    }
    const XML_Char* id = attribute(attributes, "", "Id");
    const XML_Char* type = attribute(attributes, "", "Type");
    const XML_Char* target = attribute(attributes, "", "Target");
    const XML_Char* mode = attribute(attributes, "", "TargetMode");
    if (id == nullptr || type == nullptr || target == nullptr ||
        (mode != nullptr && std::string_view(mode) == "External")) {
        return;
    }
    if (r.list.size() == kMaxRelations) {
        refuse_xlsx_part(kRelationsPart,
                         "holds more than " + std::to_string(kMaxRelations) + " relationships");
    }
    const std::string_view t(type);
    r.list.push_back(Relation{id, std::string(t.substr(t.rfind('/') + 1)), target});
}

const Relation* find_relation(const std::vector<Relation>& list, std::string_view id)
{
    const auto at =
        std::find_if(list.begin(), list.end(), [id](const Relation& r) { return r.id == id; });
    return at == list.end() ? nullptr : &*at;
}

const Relation* find_kind(const std::vector<Relation>& list, std::string_view kind)
{
    const auto at = std::find_if(list.begin(), list.end(),
                                 [kind](const Relation& r) { return r.kind == kind; });
    return at == list.end() ? nullptr : &*at;
}

// A relationship's target as the name of a part: relative to the workbook part's folder,
// or to the package's root when it begins with '/'.
std::string part_name(std::string_view target)
{
    std::string base = target.substr(0, 1) == "/" ? "" : "xl/";
    std::vector<std::string> segments;
    std::string whole = base + std::string(target);
    std::size_t at = 0;
    while (at <= whole.size()) {
        std::size_t end = whole.find('/', at);
        if (end == std::string::npos) {
            end = whole.size();
        }
        const std::string segment = whole.substr(at, end - at);
        if (segment == "..") {
            if (!segments.empty()) {
                segments.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        at = end + 1;
    }
    std::string name;
    for (const std::string& s : segments) {
        name += (name.empty() ? "" : "/") + s;
    }
    return name;
}

// The sheets the workbook part lists, and the one asked for.
struct Sheet_choice {
    const std::string* wanted = nullptr;  // empty for the first sheet of cells
    const std::vector<Relation>* relations = nullptr;
    Sheet_names names;
    bool found = false;
    std::string name;
    std::string id;
};

// The sheet's relationship id: r:id, in the relationships namespace of either flavour.
const XML_Char* relation_id(const XML_Char** attributes)
{
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        if (local_name(a[0]) == "id" && local_name(a[0]).size() != std::string_view(a[0]).size()) {
            return a[1];
        }
    }
    return nullptr;
}

void sheet_start(Sheet_choice& c, const XML_Char* name, const XML_Char** attributes)
{
    if (!is_spreadsheet_name(name, "sheet")) {
        return;
    }
    const XML_Char* sheet = attribute(attributes, "", "name");
    const XML_Char* id = relation_id(attributes);
    if (sheet == nullptr || id == nullptr) {
        return;
    }
    note_sheet(c.names, sheet);
    if (c.found) {
        return;
    }
    if (c.wanted->empty()) {
        const Relation* r = find_relation(*c.relations, id);
        c.found = r != nullptr && r->kind == "worksheet";
    } else {
        c.found = *c.wanted == sheet;
    }
    if (c.found) {
        c.name = sheet;
        c.id = id;
    }
}

void read_relations(Zip_archive& archive, Inflate_budget& budget, std::vector<Relation>& list)
{
    if (!has_part(archive, kRelationsPart)) {
        throw Class_file_error(0, "",
                               "the workbook has no part " + part_quoted(kRelationsPart) +
                                   ", which says where its sheets are");
    }
    Relations relations;
    parse_xml_part(archive, kRelationsPart, budget, &relations,
                   Xml_handlers{xml_start<Relations, relation_start>, nullptr, nullptr});
    list = std::move(relations.list);
}

}  // namespace

Xlsx_parts find_xlsx_parts(Zip_archive& archive, Inflate_budget& budget, const std::string& name)
{
    std::vector<Relation> relations;
    read_relations(archive, budget, relations);

    Sheet_choice choice;
    choice.wanted = &name;
    choice.relations = &relations;
    parse_xml_part(archive, kWorkbookPart, budget, &choice,
                   Xml_handlers{xml_start<Sheet_choice, sheet_start>, nullptr, nullptr});
    if (!choice.found) {
        refuse_unknown_sheet(name, choice.names);
    }
    const Relation* target = find_relation(relations, choice.id);
    if (target == nullptr) {
        throw Class_file_error(
            0, "", "the workbook does not say where its sheet " + quoted(choice.name) + " is");
    }
    if (target->kind != "worksheet") {
        throw Class_file_error(0, name,
                               "the sheet " + quoted(choice.name) + " is a " + target->kind +
                                   ", not a sheet of cells");
    }
    Xlsx_parts parts;
    parts.sheet_name = choice.name;
    parts.sheet = part_name(target->target);
    if (const Relation* styles = find_kind(relations, "styles")) {
        std::string part = part_name(styles->target);
        if (has_part(archive, part)) {
            parts.styles = std::move(part);
        }
    }
    if (const Relation* strings = find_kind(relations, "sharedStrings")) {
        std::string part = part_name(strings->target);
        if (has_part(archive, part)) {
            parts.strings = std::move(part);
        }
    }
    return parts;
}

}  // namespace fails_bench
