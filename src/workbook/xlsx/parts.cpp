/*
 * Resolves a sheet's name, or no name at all, to the package parts to read, by parsing two parts
 * with expat. The relationships come first, because the sheet list gives each sheet only a
 * relationship id, and choosing a sheet needs to know which ids lead to worksheets. The handler
 * then gathers candidates in one Sheet_choice as the list goes by, and the pick among them is made
 * once the list has ended. Last, the chosen sheet, the styles and the shared strings are looked up
 * in the relationships, and their targets turned into part names.
 */
#include "workbook/xlsx/parts.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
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

// Both names are taken as fixed. part_name resolves relative targets against "xl/", the folder of
// this part, so the two must change together.
const std::string kWorkbookPart = "xl/workbook.xml";
const std::string kRelationsPart = "xl/_rels/workbook.xml.rels";

// The relationships of the workbook part: which part each sheet, the shared strings and
// the styles are.
struct Relation {
    // What a sheet's r:id refers to, matched byte for byte.
    std::string id;
    std::string kind;  // the last segment of its type: worksheet, chartsheet, styles, ...
    // As written in the package; part_name makes a part's name of it.
    std::string target;
};

struct Relations {
    std::vector<Relation> list;
};

// Keeps the relationships in document order, which the lookups below rely on to let the first of
// several win.
void relation_start(Relations& r, const XML_Char* name, const XML_Char** attributes)
{
    if (!has_name(name, kPackageRelations, "Relationship")) {
        return;
    }
    const XML_Char* id = attribute(attributes, "", "Id");
    const XML_Char* type = attribute(attributes, "", "Type");
    const XML_Char* target = attribute(attributes, "", "Target");
    const XML_Char* mode = attribute(attributes, "", "TargetMode");
    // A relationship that lacks an attribute cannot be followed, and an external one points
    // outside the package. Neither is kept, so a sheet asked for by name through such an id is
    // refused as having no known place.
    if (id == nullptr || type == nullptr || target == nullptr ||
        (mode != nullptr && std::string_view(mode) == "External")) {
        return;
    }
    // Checked before the push, so the list never holds more than kMaxRelations.
    if (r.list.size() == kMaxRelations) {
        refuse_xlsx_part(kRelationsPart,
                         "holds more than " + std::to_string(kMaxRelations) + " relationships");
    }
    const std::string_view t(type);
    // A type ending in /relationships/worksheet gives worksheet, whatever namespace comes before
    // it. With no '/' in the type, rfind returns npos, and npos + 1 wraps to 0, which keeps the
    // whole of it.
    r.list.push_back(Relation{id, std::string(t.substr(t.rfind('/') + 1)), target});
}

// The first relationship with this id, or null. The pointer is into list, so it lasts only while
// list is left unchanged.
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
    // substr rather than target[0], so that an empty target is not read out of range.
    std::string base = target.substr(0, 1) == "/" ? "" : "xl/";
    std::vector<std::string> segments;
    std::string whole = base + std::string(target);
    std::size_t at = 0;
    // For example, ../custom/s.xml becomes xl/../custom/s.xml: xl is pushed, then dropped by "..",
    // and custom/s.xml is left. /xl/styles.xml starts with an empty segment, which is skipped,
    // giving xl/styles.xml. The last segment puts at one past the size, which ends the loop.
    while (at <= whole.size()) {
        std::size_t end = whole.find('/', at);
        if (end == std::string::npos) {
            end = whole.size();
        }
        const std::string segment = whole.substr(at, end - at);
        if (segment == "..") {
            // With nothing left to drop, ".." is ignored, so a name never climbs above the
            // package's root.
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

// A sheet the workbook part lists.
struct Listed_sheet {
    std::string name;
    std::string id;
    bool hidden = false;
    bool cells = false;  // a worksheet, not a chart
};

// The sheets the workbook part lists, and the one asked for.
struct Sheet_choice {
    const std::string* wanted = nullptr;  // empty for the one the workbook opens on
    // Points at elements of find_xlsx_parts' list, which must not change while the sheets are
    // parsed.
    const std::map<std::string, const Relation*>* relations = nullptr;
    Sheet_names names;
    std::uint64_t active = 0;  // the sheet the workbook opens on, by its place in the list
    std::uint64_t listed = 0;
    bool date1904 = false;
    bool views_read = false;
    bool any_hidden = false;  // a hidden sheet of cells
    // Set only when a sheet is wanted by name; the three after it only when none is.
    std::optional<Listed_sheet> named;
    std::optional<Listed_sheet> first;
    // Stays empty when activeTab lies past the end of the list.
    std::optional<Listed_sheet> opened_on;
    std::optional<Listed_sheet> first_visible;
};

// The sheet's relationship id: r:id, in the relationships namespace of either flavour.
const XML_Char* relation_id(const XML_Char** attributes)
{
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        // A name in a namespace is longer than its local name. A plain id attribute is not, and is
        // passed over.
        if (local_name(a[0]) == "id" && local_name(a[0]).size() != std::string_view(a[0]).size()) {
            return a[1];
        }
    }
    return nullptr;
}

bool is_true(const XML_Char* value)
{
    return value != nullptr &&
           (std::string_view(value) == "1" || std::string_view(value) == "true");
}

// Counts on bookViews coming before sheets, as the schema orders them: candidates are settled as
// each sheet arrives, so active must be known by then.
void sheet_start(Sheet_choice& c, const XML_Char* name, const XML_Char** attributes)
{
    if (is_spreadsheet_name(name, "workbookPr")) {
        c.date1904 = is_true(attribute(attributes, "", "date1904"));
        return;
    }
    if (is_spreadsheet_name(name, "workbookView")) {
        // The first view is the one a spreadsheet opens the workbook in.
        const XML_Char* tab = attribute(attributes, "", "activeTab");
        // An activeTab that cannot be read counts as 0, the first sheet, just as a missing one
        // does.
        if (!c.views_read && tab != nullptr && !read_xlsx_count(tab, c.active)) {
            c.active = 0;
        }
        c.views_read = true;
        return;
    }
    if (!is_spreadsheet_name(name, "sheet")) {
        return;
    }
    // Counted before anything can return, so that a sheet lacking an attribute still takes its
    // place and activeTab goes on pointing at the right one.
    const std::uint64_t place = c.listed++;
    const XML_Char* sheet = attribute(attributes, "", "name");
    const XML_Char* id = relation_id(attributes);
    if (sheet == nullptr || id == nullptr) {
        return;
    }
    note_sheet(c.names, sheet);
    const XML_Char* state = attribute(attributes, "", "state");
    // Both of the format's other states, hidden and veryHidden, count as hidden.
    const bool hidden = state != nullptr && std::string_view(state) != "visible";
    if (!c.wanted->empty()) {
        if (!c.named && *c.wanted == sheet) {
            // cells is only assumed here; find_xlsx_parts checks the relationship's kind
            // afterwards. The first of two sheets with one name wins, and a hidden sheet may be
            // asked for by name.
            c.named = Listed_sheet{sheet, id, hidden, true};
        }
        return;
    }
    const bool needed = place == 0 || place == c.active || (!c.first_visible && !hidden);
    if (!needed) {
        return;
    }
    const auto r = c.relations->find(id);
    const bool cells = r != c.relations->end() && r->second->kind == "worksheet";
    const Listed_sheet listed{sheet, id, hidden, cells};
    c.any_hidden = c.any_hidden || (cells && hidden);
    if (place == 0) {
        c.first = listed;
    }
    if (place == c.active) {
        c.opened_on = listed;
    }
    if (!c.first_visible && !hidden && cells) {
        c.first_visible = listed;
    }
}

// The sheet read when none is named, and why.
const Listed_sheet* chosen_sheet(const Sheet_choice& c, Sheet_pick& pick)
{
    // An active of 0 may be no more than the default, so that sheet is reported as the first, not
    // as the one opened on.
    if (c.opened_on && c.opened_on->cells && !c.opened_on->hidden) {
        pick.reason = c.active == 0 ? Sheet_reason::first : Sheet_reason::opened_on;
        return &*c.opened_on;
    }
    if (!c.first_visible) {
        if (c.any_hidden || (c.opened_on && c.opened_on->cells)) {
            refuse_hidden_sheets();
        }
        return nullptr;
    }
    pick.reason = Sheet_reason::first;
    // With activeTab 2 on a hidden sheet Totals and a visible sheet Marks at place 0, Marks is
    // read, and pick says that Totals was passed over because it is hidden.
    if (c.opened_on && c.opened_on->hidden) {
        pick.reason = Sheet_reason::first_visible;
        pick.hidden = c.opened_on->name;
        pick.hidden_opened_on = c.active != 0;
    } else if (c.first && c.first->hidden) {
        pick.reason = Sheet_reason::first_visible;
        pick.hidden = c.first->name;
    }
    return &*c.first_visible;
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
    // Must not change once by_id is filled: the map, and choice through it, hold pointers to its
    // elements.
    std::vector<Relation> relations;
    read_relations(archive, budget, relations);
    std::map<std::string, const Relation*> by_id;
    for (const Relation& r : relations) {
        // emplace keeps the first of two equal ids, as find_relation does, so the kind judged
        // during the choice is the one checked below.
        by_id.emplace(r.id, &r);
    }

    Sheet_choice choice;
    choice.wanted = &name;
    choice.relations = &by_id;
    parse_xml_part(archive, kWorkbookPart, budget, &choice,
                   Xml_handlers{xml_start<Sheet_choice, sheet_start>, nullptr, nullptr});
    Xlsx_parts parts;
    const Listed_sheet* sheet =
        name.empty() ? chosen_sheet(choice, parts.pick) : (choice.named ? &*choice.named : nullptr);
    if (sheet == nullptr) {
        // sheet is dereferenced right after this, so the refusal must not return.
        refuse_unknown_sheet(name, choice.names);
    }
    parts.sheet_name = sheet->name;
    parts.date1904 = choice.date1904;
    const Relation* target = find_relation(relations, sheet->id);
    if (target == nullptr) {
        throw Class_file_error(
            0, "", "the workbook does not say where its sheet " + quoted(sheet->name) + " is");
    }
    // Matters for a sheet asked for by name, since chosen_sheet hands out only worksheets.
    if (target->kind != "worksheet") {
        throw Class_file_error(0, name,
                               "the sheet " + quoted(sheet->name) + " is a " + target->kind +
                                   ", not a sheet of cells");
    }
    parts.sheet = part_name(target->target);
    if (const Relation* styles = find_kind(relations, "styles")) {
        std::string part = part_name(styles->target);
        // A relationship to a part the package lacks counts as no styles at all, and numbers are
        // then written as stored.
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
