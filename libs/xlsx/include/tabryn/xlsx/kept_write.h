// Where the worksheet writer hands over to the writing of kept content: package content that a
// read kept without modelling it (printer settings, a kept VML drawing, pictures, embedded
// objects and controls). Kept parts go into the new package under names that cannot clash with
// the writer's own, and every relationship id they were known by is mapped to its new one.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/xlsx/kept_content.h"
#include "tabryn/xlsx/package_write.h"

namespace tabryn {
struct Sheet;
struct Workbook;
struct XmlElement;
}

namespace tabryn::passthrough {

// The kept content of one sheet being written: new names of its kept parts and new ids of its
// kept relationships, by the names and ids they had when read.
struct KeptWriteContext {
  std::map<std::string, std::string> new_names;
  std::map<std::string, std::string> ids;
  std::shared_ptr<const KeptContent> kept;  // null when the sheet keeps nothing
};

// The name under which to write a kept part read as `name`.
std::string kept_part_name(PackageParts& package, std::string_view name);
// Writes the parts with their relationships parts; gives normalised old name -> new name.
std::map<std::string, std::string> write_kept_part_list(PackageParts& package, std::span<const KeptPart> parts);
std::string kept_rels_xml(std::span<const Relationship> rels, const std::map<std::string, std::string>& new_names);
// The target to write for a kept relationship, or none when its part was not written.
std::optional<std::string> map_kept_target(const Relationship& rel, const std::map<std::string, std::string>& new_names);
// Adds the kept relationships that can be written; gives old id -> new id.
std::map<std::string, std::string> add_kept_relationships(Relationships& rels, std::span<const Relationship> kept,
                                                          const std::map<std::string, std::string>& new_names);
// Every normalised name reached from the relationship through the kept parts.
std::set<std::string> reachable_parts(const KeptContent& kept, const Relationship& start);

// Writes the sheet's kept parts and adds its kept relationships after those already in `rels`.
KeptWriteContext begin_sheet(const Sheet& sheet, Relationships& rels, PackageParts& package);
// The new id of the sheet's kept printer settings, if any.
std::optional<std::string> page_setup_rel_id(const KeptWriteContext& context);
// The VML text to store for the sheet's notes: merged into the kept drawing when the sheet has
// one, else `notes` unchanged.
std::string write_vml_notes(const KeptWriteContext& context, std::string notes, std::string_view part_name,
                            PackageParts& package);
// Stores the sheet's kept VML drawing alone and gives the id of its relationship, if it has one.
std::optional<std::string> write_kept_vml(const KeptWriteContext& context, Relationships& rels, PackageParts& package);
// Writes the relationships part of a kept drawing stored as `part_name`, its targets mapped to the
// kept parts' new names; nothing when it has no relationships.
void write_vml_rels(const KeptWriteContext& context, std::span<const Relationship> rels, std::string_view part_name,
                    PackageParts& package);
// The kept picture, oleObjects and controls elements of the sheet, empty when there are none.
std::string sheet_fragments_xml(const KeptWriteContext& context);

// What the workbook part lists of its kept content: the externalReferences element (empty when
// there is none) and the chart sheets with their new relationship ids.
struct KeptWorkbookEntries {
  std::string external_references;
  std::vector<KeptChartSheet> chart_sheets;
};

// Writes the workbook's kept parts and relationships, before the writer adds its own to `rels`,
// and queues the kept relationships of the package root. Chart sheets that no longer fit the
// workbook are left out with every kept part only they used.
KeptWorkbookEntries write_kept_parts(const Workbook& workbook, Relationships& rels, PackageParts& package);
// A kept chart sheet fits while no worksheet has its name (first 31 characters, ASCII case
// ignored) and every sheet named in its charts' formulas still exists.
bool chart_sheet_writable(const Workbook& workbook, const KeptContent& kept, const KeptChartSheet& chart_sheet);
// The trimmed texts of every "f" element, depth first.
void collect_formula_texts(const XmlElement& element, std::vector<std::string>& texts);
// The sheet names that qualify references in a formula text ('My Data'!A1 gives My Data); names
// of other workbooks ("[1]Sheet1") are not sheets of this one.
std::vector<std::string> sheet_qualifiers(std::string_view formula);
void names_reachable_from_chart_sheets(std::set<std::string>& names, std::span<const KeptChartSheet> chart_sheets,
                                       const KeptContent& kept);
// The chart sheet with its new relationship id, or none when its relationship was not written.
std::optional<KeptChartSheet> remap_chart_sheet(const std::map<std::string, std::string>& ids,
                                                const KeptChartSheet& chart_sheet);
// The sheet-list entries of the chart sheets placed before worksheet `position` (in the final call,
// of those placed at or after it, `position` being the number of worksheets), numbered from
// `next_id` on; gives the entries and the next free sheet id.
std::pair<std::string, uint32_t> write_chart_sheet_entries(std::span<const KeptChartSheet> chart_sheets,
                                                           size_t position, bool final_call, uint32_t next_id);
// The kept workbook fragments of that name, concatenated.
std::string workbook_fragments_xml(const Workbook& workbook, std::string_view name);
// Adds the queued kept relationships of the package root after the writer's own.
void add_root_relationships(Relationships& root, PackageParts& package);

}  // namespace tabryn::passthrough

namespace tabryn::passthrough {

// A folder split into its root and folder names, "." and ".." applied.
struct SplitFolder {
  std::string root;
  std::vector<std::string> names;
  bool operator==(const SplitFolder&) const = default;
};

// Paths are POSIX: absolute when they start with "/", whose root is "/". None when not absolute.
std::optional<SplitFolder> split_absolute_folder(std::string_view path);
std::string percent_encode_segment(std::string_view text);
// A copy of the workbook whose relative links to other workbooks reach the same files from
// `new_folder`, or none when no link target has to change. The workbook itself is never changed,
// so each save rebases from the folder it was opened from.
std::optional<Workbook> rebase_external_links(const Workbook& workbook, std::string_view new_folder);

}  // namespace tabryn::passthrough
