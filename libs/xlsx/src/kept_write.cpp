// Kept parts and relationships put back into a package being written.
#include "tabryn/xlsx/kept_write.h"

#include <fmt/format.h>

#include <array>
#include <deque>
#include <utility>

#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::passthrough {
namespace {

// Lowercases only ASCII letters, so names compare without regard to ASCII case and other bytes
// pass through. The folder prefixes are written in lowercase to match.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Parts that other parts of a package find by their place, so they keep their names.
constexpr std::array<std::string_view, 12> kOwnNameFolders = {
    "customui/",        "customxml/",           "docprops/custom.xml", "xl/externallinks/",
    "xl/connections.xml", "xl/xmlmaps.xml",     "xl/querytables/",     "xl/ctrlprops/",
    "xl/embeddings/",   "xl/activex/",          "xl/webextensions/",   "xl/printersettings/"};

// Gives the relationships part beside a part, in the same layout that write_vml_rels uses.
std::string rels_name_of(std::string_view part) {
  const auto [folder, file] = package::split_part_name(part);
  return folder.empty() ? fmt::format("_rels/{}.rels", file) : fmt::format("{}/_rels/{}.rels", folder, file);
}

}  // namespace

// Picks a name not yet in kept_part_names and records its lowercase form there. A name under a
// listed prefix keeps its name while that name is unused. On a clash it becomes stem_N.ext in the
// same folder. Any other part becomes keptN.ext in its folder. The counter is shared by the whole
// package and raised before every try. For example, with the counter at 4, "xl/media/image1.png"
// becomes "xl/media/kept5.png".
std::string kept_part_name(PackageParts& package, std::string_view name) {
  const std::string low = lower(name);
  bool collision = false;
  for (std::string_view folder : kOwnNameFolders) {
    if (!low.starts_with(folder)) continue;
    if (package.kept_part_names.insert(low).second) return std::string(name);
    collision = true;
    // Only the first matching prefix is considered.
    break;
  }
  const auto [folder, file] = package::split_part_name(name);
  const auto dot = file.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
  const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  const std::string base = collision ? stem + "_" : std::string("kept");
  // Loops until the lowercase candidate is unused; each try uses a new counter value.
  while (true) {
    ++package.kept_name_counter;
    std::string candidate = fmt::format("{}{}{}{}", folder.empty() ? "" : folder + "/", base,
                                        package.kept_name_counter, ext);
    if (package.kept_part_names.insert(lower(candidate)).second) return candidate;
  }
}

// External targets pass unchanged. An internal target is normalized and looked up among the
// written parts, and the new name is returned as an absolute "/" path. nullopt tells callers to
// drop the relationship.
std::optional<std::string> map_kept_target(const Relationship& rel,
                                           const std::map<std::string, std::string>& new_names) {
  if (rel.external) return rel.target;
  const auto it = new_names.find(package::normalize_part_name(rel.target));
  if (it == new_names.end()) return std::nullopt;
  return "/" + it->second;
}

// Relationships whose target maps to nothing are left out, and every attribute is escaped. An
// empty span still gives an empty Relationships element.
std::string kept_rels_xml(std::span<const Relationship> rels, const std::map<std::string, std::string>& new_names) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const Relationship& r : rels) {
    const auto target = map_kept_target(r, new_names);
    if (!target) continue;
    out += "<Relationship Id=\"";
    xml::append_escaped_attr(out, r.id);
    out += "\" Type=\"";
    xml::append_escaped_attr(out, r.rel_type);
    out += "\" Target=\"";
    xml::append_escaped_attr(out, *target);
    out += r.external ? "\" TargetMode=\"External\"/>" : "\"/>";
  }
  out += "</Relationships>";
  return out;
}

// The first pass names each distinct normalized path once, with the first occurrence deciding the
// name. Every name is therefore known before any relationships part is written, and a part can
// point at one listed after it. The second pass writes each named part and its relationships once,
// skipping duplicates. Returns a map from normalized old path to new name.
std::map<std::string, std::string> write_kept_part_list(PackageParts& package, std::span<const KeptPart> parts) {
  std::map<std::string, std::string> new_names;
  for (const KeptPart& p : parts) {
    std::string norm = package::normalize_part_name(p.path);
    if (!new_names.contains(norm)) new_names.emplace(std::move(norm), kept_part_name(package, p.path));
  }
  std::set<std::string> written;
  for (const KeptPart& p : parts) {
    const std::string& name = new_names.at(package::normalize_part_name(p.path));
    if (!written.insert(name).second) continue;
    package.add_shared_part(name, p.content_type, p.data);
    if (!p.rels.empty()) package.add_part(rels_name_of(name), std::nullopt, kept_rels_xml(p.rels, new_names));
  }
  return new_names;
}

// Returns a map from each old id to the id the owner's relationships give. A relationship dropped
// by map_kept_target gets no entry, so fragments that refer to it cannot be remapped.
std::map<std::string, std::string> add_kept_relationships(Relationships& rels, std::span<const Relationship> kept,
                                                          const std::map<std::string, std::string>& new_names) {
  std::map<std::string, std::string> ids;
  for (const Relationship& r : kept) {
    const auto target = map_kept_target(r, new_names);
    if (!target) continue;
    ids[r.id] = rels.add_kept(r.rel_type, *target, r.external);
  }
  return ids;
}

// Breadth-first walk over internal relationships, starting at the start target. The result
// includes the start target and targets that are not kept parts; those are listed but not
// expanded. The `out` set stops cycles.
std::set<std::string> reachable_parts(const KeptContent& kept, const Relationship& start) {
  std::map<std::string, const KeptPart*> index;
  for (const KeptPart& p : kept.parts) index[package::normalize_part_name(p.path)] = &p;
  std::set<std::string> out;
  std::deque<std::string> queue{package::normalize_part_name(start.target)};
  while (!queue.empty()) {
    std::string name = std::move(queue.front());
    queue.pop_front();
    if (!out.insert(name).second) continue;
    if (const auto it = index.find(name); it != index.end()) {
      for (const Relationship& r : it->second->rels) {
        if (!r.external) queue.push_back(package::normalize_part_name(r.target));
      }
    }
  }
  return out;
}

// Order matters: the parts are written first so that new_names exists when the sheet's
// relationships are mapped. Without kept content the context stays empty, and the functions that
// take it then return nothing.
KeptWriteContext begin_sheet(const Sheet& sheet, Relationships& rels, PackageParts& package) {
  KeptWriteContext context;
  if (!kept_of(sheet.passthrough)) return context;
  // The aliasing constructor shares ownership of the sheet's passthrough while pointing at its
  // kept content, so the content lives as long as the context.
  context.kept = std::shared_ptr<const KeptContent>(sheet.passthrough, kept_of(sheet.passthrough));
  context.new_names = write_kept_part_list(package, context.kept->parts);
  context.ids = add_kept_relationships(rels, context.kept->part_rels, context.new_names);
  return context;
}

// The pageSetup fragment's xml holds its old relationship id, which is looked up in the remapped
// ids. Only the first pageSetup fragment is used. Without one, or without a remapped id, the
// result is nullopt.
std::optional<std::string> page_setup_rel_id(const KeptWriteContext& context) {
  if (!context.kept) return std::nullopt;
  for (const KeptFragment& f : context.kept->fragments) {
    if (f.name != "pageSetup") continue;
    const auto it = context.ids.find(f.xml);
    if (it == context.ids.end()) return std::nullopt;
    return it->second;
  }
  return std::nullopt;
}

// Fragments are written grouped in the fixed order picture, oleObjects, controls, whatever their
// stored order. The ids are copied because the rewrite takes a mutable pointer. A fragment whose
// rewrite fails is left out.
std::string sheet_fragments_xml(const KeptWriteContext& context) {
  if (!context.kept) return {};
  std::string out;
  auto ids = context.ids;
  for (std::string_view name : {"picture", "oleObjects", "controls"}) {
    for (const KeptFragment& f : context.kept->fragments) {
      if (f.name != name) continue;
      if (auto text = rewrite_relationship_refs(f.xml, remap_id, &ids)) out += *text;
    }
  }
  return out;
}

// Chart sheets that cannot be written are dropped with their relationships and with the parts only
// they reach. Everything else is written and its relationships remapped. Package-level
// relationships are queued for add_root_relationships. externalReferences fragments are remapped,
// and the writable chart sheets come back with remapped entries.
KeptWorkbookEntries write_kept_parts(const Workbook& workbook, Relationships& rels, PackageParts& package) {
  KeptWorkbookEntries out;
  const KeptContent* kept = kept_of(workbook.passthrough);
  if (kept == nullptr) return out;
  std::vector<KeptChartSheet> writable;
  std::vector<KeptChartSheet> dropped;
  for (const KeptChartSheet& c : kept->chart_sheets) {
    (chart_sheet_writable(workbook, *kept, c) ? writable : dropped).push_back(c);
  }
  std::set<std::string> dropped_ids;
  for (const KeptChartSheet& c : dropped) dropped_ids.insert(c.rel_id);
  // Parts that only dropped chart sheets reach go with them; a part another relationship also
  // reaches stays.
  std::set<std::string> only_dropped;
  // For example, a chart part reached both by a dropped chart sheet and by another kept
  // relationship is erased from only_dropped, so it is still written.
  names_reachable_from_chart_sheets(only_dropped, dropped, *kept);
  if (!only_dropped.empty()) {
    for (const Relationship& r : kept->part_rels) {
      if (dropped_ids.contains(r.id)) continue;
      for (const std::string& name : reachable_parts(*kept, r)) only_dropped.erase(name);
    }
  }
  std::vector<KeptPart> kept_parts;
  for (const KeptPart& p : kept->parts) {
    if (part_not_in(only_dropped, p)) kept_parts.push_back(p);  // the bytes stay shared
  }
  std::vector<Relationship> kept_rels;
  for (const Relationship& r : kept->part_rels) {
    if (!dropped_ids.contains(r.id)) kept_rels.push_back(r);
  }
  const auto new_names = write_kept_part_list(package, kept_parts);
  auto ids = add_kept_relationships(rels, kept_rels, new_names);
  // A package relationship is queued only when its target is external or was written.
  for (const Relationship& r : kept->package_rels) {
    if (auto target = map_kept_target(r, new_names)) {
      package.kept_root_relationships.push_back({.rel_type = r.rel_type, .target = std::move(*target), .external = r.external});
    }
  }
  for (const KeptFragment& f : kept->fragments) {
    if (f.name != "externalReferences") continue;
    if (auto text = rewrite_relationship_refs(f.xml, remap_id, &ids)) out.external_references += *text;
  }
  for (const KeptChartSheet& c : writable) {
    if (auto listed = remap_chart_sheet(ids, c)) out.chart_sheets.push_back(std::move(*listed));
  }
  return out;
}

// Concatenates, in stored order, the raw xml of every fragment with this name; no relationship ids
// are rewritten.
std::string workbook_fragments_xml(const Workbook& workbook, std::string_view name) {
  const KeptContent* kept = kept_of(workbook.passthrough);
  if (kept == nullptr) return {};
  std::string out;
  for (const KeptFragment& f : kept->fragments) {
    if (f.name == name) out += f.xml;
  }
  return out;
}

// exchange empties the queue, so a second call adds nothing more.
void add_root_relationships(Relationships& root, PackageParts& package) {
  for (const KeptRootRelationship& r : std::exchange(package.kept_root_relationships, {})) {
    root.add_kept(r.rel_type, r.target, r.external);
  }
}

}  // namespace tabryn::passthrough
