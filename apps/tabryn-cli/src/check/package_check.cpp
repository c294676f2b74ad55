// Package checks of the round trip. Part names are compared by their keys (no leading "/", ASCII
// lower case), the way packages are meant to be read, so a writer's spelling of a name never counts as
// a fault on its own.
#include "check/package_check.h"

#include <algorithm>
#include <optional>

#include "check/package_read.h"
#include "tabryn/core/text.h"

namespace tabryn::check {

namespace {

// Lower case, because part keys are ASCII-lowered.
constexpr std::string_view kContentTypesKey = "[content_types].xml";

// Where a relationship part sits and which part it describes.
struct RelsPart {
  // The folder that relationship targets resolve against; empty for the package root.
  std::string source_folder;
  // The key of the part the relationships describe; empty for the root relationship part.
  std::string source_part;
};

// "xl/worksheets/_rels/sheet1.xml.rels" gives folder "xl/worksheets" and part
// "xl/worksheets/sheet1.xml". "_rels/.rels" gives an empty folder and an empty part, meaning the
// package root. A key with no "/" before its file name, such as "a.rels", is not treated as a
// relationship part.
std::optional<RelsPart> rels_part(std::string_view key) {
  if (!key.ends_with(".rels")) return std::nullopt;
  std::string_view stem = key.substr(0, key.size() - 5);
  const size_t slash = stem.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view folder = stem.substr(0, slash);
  const std::string_view file = stem.substr(slash + 1);
  if (!folder.ends_with("_rels")) return std::nullopt;
  folder.remove_suffix(5);
  while (folder.ends_with('/')) folder.remove_suffix(1);
  RelsPart out;
  out.source_folder = std::string(folder);
  out.source_part = folder.empty() ? std::string(file) : std::string(folder) + "/" + std::string(file);
  return out;
}

// The text after the last "/" of a relationship Type.
std::string kind_of(std::string_view type) {
  const size_t slash = type.rfind('/');
  return std::string(slash == std::string_view::npos ? type : type.substr(slash + 1));
}

// The text after the last "." of the last segment; nothing when that segment has no ".".
std::optional<std::string> extension_of(std::string_view key) {
  // "xl/media/image1.png" gives "png", "_rels/.rels" gives "rels", and "a.d/file" gives nothing
  // because only the last segment is searched.
  const size_t slash = key.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return std::string(last.substr(dot + 1));
}

// TargetMode is compared ignoring ASCII case, so "External" and "EXTERNAL" both count.
bool is_external(const XmlStart& tag) {
  const std::string* mode = tag.attribute("TargetMode");
  return mode && core::ascii_iequals(*mode, "external");
}

}  // namespace

// The result follows the set's hash order; callers sort it when the order matters.
std::vector<std::string> overrides_without_part(const std::unordered_set<std::string>& overrides,
                                                const std::unordered_set<std::string>& parts) {
  std::vector<std::string> out;
  for (const auto& o : overrides)
    if (!parts.contains(o)) out.push_back(o);
  return out;
}

// When two stored names share a key, try_emplace keeps the first one listed.
std::unordered_map<std::string, std::string> part_key_map(const std::vector<std::string>& names) {
  std::unordered_map<std::string, std::string> out;
  out.reserve(names.size());
  for (const auto& n : names) out.try_emplace(part_key(n), n);
  return out;
}

// Returns one line per structural fault, in three passes. First come parts with no content type,
// in sorted stored-name order. Next come overrides naming absent parts. Last come, per
// relationship part, a missing described part, duplicate ids and internal targets naming absent
// parts. A read or parse failure of any part it needs returns that single error instead of the
// lines gathered so far.
std::vector<std::string> check_package(std::string_view bytes) {
  auto archive = Archive::open(bytes);
  if (!archive) return {"not a zip package: " + archive.error()};
  const std::vector<std::string> names = part_names(*archive);
  std::unordered_set<std::string> parts;
  parts.reserve(names.size());
  std::optional<std::string> content_types_part;
  for (const auto& n : names) {
    std::string key = part_key(n);
    // The first stored name whose key matches is the one read, whatever its spelling.
    if (!content_types_part && key == kContentTypesKey) content_types_part = n;
    parts.insert(std::move(key));
  }
  std::vector<std::string> lines;
  std::unordered_set<std::string> defaults;
  std::unordered_set<std::string> overrides;
  if (!content_types_part) {
    lines.push_back("no [Content_Types].xml");
  } else {
    auto bytes_ct = read_part(*archive, *content_types_part);
    if (!bytes_ct) return {bytes_ct.error()};
    auto tags = xml_start_tags(*bytes_ct);
    if (!tags) return {"[Content_Types].xml: " + tags.error()};
    for (const auto& t : *tags) {
      if (t.name == "Default") {
        // Default extensions are lowered and override names turned into keys, so both compare with
        // keys directly.
        if (const std::string* ext = t.attribute("Extension")) defaults.insert(core::ascii_lower(*ext));
      } else if (t.name == "Override") {
        if (const std::string* pn = t.attribute("PartName")) overrides.insert(part_key(*pn));
      }
    }
  }
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  for (const auto& n : sorted) {
    const std::string key = part_key(n);
    // The content-types part needs no content type of its own.
    if (key == kContentTypesKey) continue;
    if (overrides.contains(key)) continue;
    // An Override is looked up before a Default. The extension comes from the key, so "IMAGE1.PNG"
    // matches a Default of "png".
    if (const auto ext = extension_of(key); ext && defaults.contains(*ext)) continue;
    lines.push_back("part " + n + " has no content type");
  }
  std::vector<std::string> missing = overrides_without_part(overrides, parts);
  std::sort(missing.begin(), missing.end());
  for (const auto& m : missing) lines.push_back("content type override for missing part /" + m);
  for (const auto& n : sorted) {
    const std::string key = part_key(n);
    auto rels = rels_part(key);
    if (!rels) continue;
    // The root relationship part has an empty source_part and is never reported as describing a
    // missing part.
    if (!rels->source_part.empty() && !parts.contains(rels->source_part))
      lines.push_back(n + " describes missing part " + rels->source_part);
    auto body = read_part(*archive, n);
    if (!body) return {body.error()};
    auto tags = xml_start_tags(*body);
    if (!tags) return {n + ": " + tags.error()};
    std::unordered_set<std::string> ids;
    for (const auto& t : *tags) {
      if (t.name != "Relationship") continue;
      const std::string* id_attr = t.attribute("Id");
      // A Relationship without an Id is treated as having the empty id, so a second such tag is
      // reported as a duplicate with an empty id.
      const std::string id = id_attr ? *id_attr : std::string();
      if (!ids.insert(id).second) lines.push_back(n + ": duplicate relationship id " + id);
      // External targets are never looked up, but their ids still take part in the duplicate test.
      if (is_external(t)) continue;
      const std::string* target = t.attribute("Target");
      // A missing Target resolves as an empty target against the source folder.
      const std::string resolved = resolve_target(rels->source_folder, target ? *target : std::string());
      if (!parts.contains(core::ascii_lower(resolved))) {
        const std::string* type = t.attribute("Type");
        lines.push_back(n + ": " + id + " (" + (type ? kind_of(*type) : std::string("?")) +
                        ") targets missing part " + resolved);
      }
    }
  }
  return lines;
}

// Maps each relationship kind, lowered, to the spelling first met, but only for relationships
// whose target holds content. Relationship parts that cannot be read or parsed are skipped
// silently, unlike in check_package. A relationship counts as used unless its target exists, opens
// and is scanned to the end without content, so external links and missing or unopenable targets
// all count.
std::expected<KindMap, std::string> relationship_kinds(std::string_view bytes) {
  auto archive = Archive::open(bytes);
  if (!archive) return std::unexpected("not a zip package: " + archive.error());
  const std::vector<std::string> names = part_names(*archive);
  const auto by_key = part_key_map(names);
  KindMap out;
  for (const auto& n : names) {
    auto rels = rels_part(part_key(n));
    if (!rels) continue;
    auto body = read_part(*archive, n);
    if (!body) continue;
    auto tags = xml_start_tags(*body);
    if (!tags) continue;
    for (const auto& t : *tags) {
      if (t.name != "Relationship") continue;
      const std::string* type = t.attribute("Type");
      if (!type) continue;
      const std::string kind = kind_of(*type);
      const std::string lower = core::ascii_lower(kind);
      const std::string* target = t.attribute("Target");
      // A link to a place inside the workbook leaves nothing behind in the package.
      if (lower == "hyperlink" && target && target->starts_with('#')) continue;
      bool used = true;
      if (!is_external(t)) {
        const std::string key = core::ascii_lower(resolve_target(rels->source_folder, target ? *target : ""));
        if (auto it = by_key.find(key); it != by_key.end()) {
          if (auto entry = EntryReader::open(*archive, it->second)) {
            // A relationship counts when its target holds content: a shape, a comment, or anything
            // inside the root element for the other kinds.
            size_t tags_seen = 0;
            // The root element is the first tag seen. For vmlDrawing the scan stops at the first
            // "shape", for comments at the first "comment", and for any other kind at the second
            // tag, the first one inside the root. Any end other than Eof therefore means content
            // was found.
            const ScanEnd end = scan_entry_tags(*entry, [&](std::string_view local) {
              ++tags_seen;
              if (lower == "vmldrawing") return local == "shape" ? ScanStep::Stop : ScanStep::Continue;
              if (lower == "comments") return local == "comment" ? ScanStep::Stop : ScanStep::Continue;
              return tags_seen >= 2 ? ScanStep::Stop : ScanStep::Continue;
            });
            used = end != ScanEnd::Eof;
          }
        }
      }
      // try_emplace keeps the first spelling met for a kind across all relationship parts.
      if (used) out.try_emplace(lower, kind);
    }
  }
  return out;
}

// Lists each kind present in the file but absent after writing, using the file's spelling. The
// calcChain kind is exempt. Lines follow KindMap's iteration order.
std::vector<std::string> lost_relationships(const KindMap& file, const KindMap& written) {
  std::vector<std::string> out;
  for (const auto& [lower, kind] : file)
    if (lower != "calcchain" && !written.contains(lower)) out.push_back("lost relationship " + kind);
  return out;
}

}  // namespace tabryn::check
