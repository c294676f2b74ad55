// Reading the content a worksheet keeps for saving without modelling it: query tables, table single
// cells, printer settings, the background picture, and form controls and embedded objects with the
// legacy VML drawing that draws them (its note shapes taken out: notes are modelled).
#include <fmt/format.h>

#include <algorithm>

#include "tabryn/xlsx/import_warnings.h"
#include "tabryn/xlsx/kept_content.h"
#include "tabryn/xlsx/shared_lookups.h"
#include "tabryn/xlsx/xml_tokenizer.h"
#include "tabryn/xlsx/xml_tree.h"
#include "utf8_util.h"

namespace tabryn::passthrough {
namespace {

// Keeps a worksheet's unmodelled content for saving. read_table_single_cells collects query table
// and table-single-cells parts. When the sheet has relationships to objects, controls, images,
// packages or printer settings, it also calls read_sheet_extras. That function scans the
// worksheet's top-level children once with scan_worksheet, keeps the printer settings named by
// pageSetup, and captures picture, controls and oleObjects elements. It keeps the legacy VML
// drawing when controls or objects are captured, then the parts each captured element refers to.
// One scope per sheet is shared by all these collect_kept_parts calls, and each drop is reported
// as a warning.
constexpr uint64_t kMaxWorksheetScanBytes = 536870912;
// Children larger than 4 MiB are not captured as fragments.
constexpr size_t kMaxCapturedElementBytes = 4194304;
// The VML drawing is read up to 16 MiB, or less when the keep budget is smaller.
constexpr uint64_t kMaxVmlBytes = 16777216;
constexpr std::string_view kVmlType = "application/vnd.openxmlformats-officedocument.vmlDrawing";

// Strips a namespace prefix: "mc:AlternateContent" gives "AlternateContent".
std::string_view local_name(std::string_view name) {
  const auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::shared_ptr<const KeptContent> share(KeptContent&& content) {
  if (content.empty()) return nullptr;
  return std::make_shared<const KeptContent>(std::move(content));
}

// What one pass over the worksheet part finds among the root's children.
struct SheetScan {
  // Raw relationship ids from the legacyDrawing and pageSetup children; a later occurrence
  // replaces an earlier one.
  std::optional<std::string> drawing_id;
  std::optional<std::string> page_setup_id;
  // Holds at most one fragment per name, in document order.
  std::vector<KeptFragment> captured;
};

// Only the root's children are looked at; each child's content is skipped to its end tag. None
// when the XML is malformed anywhere on the way.
std::optional<SheetScan> scan_worksheet(std::string_view text) {
  SheetScan scan;
  xml::Tokenizer tok(text);
  xml::Event ev;
  do {
    // Everything before the root start tag, such as the XML declaration and comments, is skipped.
    if (!tok.next(ev)) return std::nullopt;
    if (ev.kind == xml::EventKind::Eof) return scan;
  } while (ev.kind != xml::EventKind::StartTag && ev.kind != xml::EventKind::EmptyTag);
  std::vector<std::pair<std::string, std::string>> declarations;
  xml::RawAttribute a;
  for (auto it = ev.tag.attributes(); it.next(a);) {
    // Declarations whose value contains '"' are skipped, because they are later written inside
    // double quotes.
    if (a.malformed || !a.name.starts_with("xmlns:") || a.value.find('"') != std::string_view::npos) continue;
    declarations.emplace_back(a.name.substr(6), a.value);
  }
  if (ev.kind == xml::EventKind::EmptyTag) return scan;
  while (true) {
    if (!tok.next(ev)) return std::nullopt;
    // An end tag at this level closes the root and ends the scan.
    if (ev.kind == xml::EventKind::Eof || ev.kind == xml::EventKind::EndTag) return scan;
    if (ev.kind != xml::EventKind::StartTag && ev.kind != xml::EventKind::EmptyTag) continue;
    const bool empty = ev.kind == xml::EventKind::EmptyTag;
    const xml::StartTag tag = ev.tag;
    const size_t start = ev.offset;
    // Depth counts open elements inside the child; empty tags inside it leave the count unchanged.
    for (size_t depth = empty ? 0 : 1; depth > 0;) {
      if (!tok.next(ev)) return std::nullopt;
      // Running out of text in the middle of an element returns what was found so far instead of
      // failing.
      if (ev.kind == xml::EventKind::Eof) return scan;
      if (ev.kind == xml::EventKind::StartTag) ++depth;
      if (ev.kind == xml::EventKind::EndTag) --depth;
    }
    const std::string_view element = text.substr(start, tok.position() - start);
    const std::string_view local = local_name(tag.name);
    if (local == "legacyDrawing") {
      scan.drawing_id = prefixed_id_attr(tag);
    } else if (local == "pageSetup") {
      scan.page_setup_id = prefixed_id_attr(tag);
    } else if (empty ? local == "picture"
                     : (local == "picture" || local == "controls" || local == "oleObjects" ||
                        local == "AlternateContent") &&
                           element.size() <= kMaxCapturedElementBytes) {
      capture_element(scan.captured, element, local, declarations);
    }
  }
}

// The sheet's legacy VML drawing without its note shapes, and the parts it refers to.
std::expected<void, std::string> keep_vml_drawing(ContentTypes& ct, Package& pkg,
                                                  std::span<const Relationship> sheet_rels,
                                                  const std::optional<std::string>& drawing_id, KeptContent& s,
                                                  std::set<std::string>& scope) {
  // Only an internal relationship with exactly the drawing id qualifies.
  const auto rel = !drawing_id ? sheet_rels.end() : std::ranges::find_if(sheet_rels, [&](const Relationship& r) {
    return !r.external && r.id == *drawing_id;
  });
  if (rel == sheet_rels.end()) return std::unexpected(std::string("the sheet has no VML drawing"));
  if (ct.keep_budget_bytes == 0) return std::unexpected(std::string("it is too large"));
  auto bytes = package::read_part(pkg, rel->target, std::min(ct.keep_budget_bytes, kMaxVmlBytes));
  if (!bytes) {
    // A TooLarge read error is reported with the same size message as an exhausted budget.
    if (bytes.error().kind == XlsxError::Kind::TooLarge) return std::unexpected(std::string("it is too large"));
    return std::unexpected(std::move(bytes.error().message));
  }
  if (!*bytes) return std::unexpected(fmt::format("{} is missing", rel->target));
  // The budget is charged before the UTF-8 and relationship checks, so it stays spent if they
  // fail.
  ct.keep_budget_bytes -= std::min<uint64_t>(ct.keep_budget_bytes, (*bytes)->size());
  if (xlsx_detail::utf8_check(**bytes)) return std::unexpected(std::string("the VML drawing is not UTF-8"));
  std::string text = remove_note_shapes(**bytes);
  // Swapping with an empty string frees the original bytes now that the rewritten text holds the
  // drawing.
  std::string().swap(**bytes);
  auto drawing_rels = read_relationships(pkg, rel->target);
  if (!drawing_rels) return std::unexpected(std::move(drawing_rels.error()));
  std::vector<Relationship> internal;
  // Only internal relationships lead to parts; the full list, external ones included, stays on the
  // kept drawing.
  std::ranges::copy_if(*drawing_rels, std::back_inserter(internal), [](const Relationship& r) { return !r.external; });
  KeptContent reached;
  // reached is a scratch object: only its parts move into s, because the drawing's own rels
  // already record these relationships.
  if (auto ok = collect_kept_parts(ct, pkg, reached, internal, scope); !ok) return ok;
  s.vml_drawing = KeptPart{.path = rel->target,
                           .content_type = std::string(kVmlType),
                           .rels = std::move(*drawing_rels),
                           .data = std::make_shared<const std::string>(std::move(text))};
  std::ranges::move(reached.parts, std::back_inserter(s.parts));
  return {};
}

// Keeps a captured element with every part its relationship references lead to.
std::expected<void, std::string> keep_captured(ContentTypes& ct, Package& pkg, std::span<const Relationship> sheet_rels,
                                               const KeptFragment& captured, KeptContent& s,
                                               std::set<std::string>& scope) {
  // The rewrite only lists the ids the fragment uses; its output is discarded.
  std::vector<std::string> ids;
  if (!rewrite_relationship_refs(captured.xml, collect_id, &ids)) {
    return std::unexpected(std::string("its XML is damaged"));
  }
  // A null result is reported as a missing relationship.
  const auto refs = xlsx::relationships_by_ids(ids, sheet_rels);
  if (!refs) return std::unexpected(std::string("it refers to a missing relationship"));
  return collect_kept_parts(ct, pkg, s, *refs, scope);
}

}  // namespace

// Returns none when the tag has no id attribute or its raw value fails the UTF-8 check.
std::optional<std::string> prefixed_id_attr(const xml::StartTag& tag) {
  std::string_view raw;
  if (!xml::find_id_attribute(tag, raw) || xlsx_detail::utf8_check(raw)) return std::nullopt;
  return std::string(raw);
}

void capture_element(std::vector<KeptFragment>& captured, std::string_view text, std::string_view local,
                     std::span<const std::pair<std::string, std::string>> root_declarations) {
  // Finds where the element name ends by decoding UTF-8 from just past '<' until '/', '>' or white
  // space.
  size_t name_end = 1;
  while (name_end < text.size()) {
    size_t next = name_end;
    const char32_t c = xlsx_detail::utf8_decode_at(text, next);
    if (c == '/' || c == '>' || xlsx_detail::is_unicode_white_space(c)) break;
    name_end = next;
  }
  // The start tag runs up to the first '>'; text without one is searched whole.
  const std::string_view start_tag = text.substr(0, text.find('>'));
  // Every prefix the worksheet's root declared is declared on the element itself, so that it
  // reads the same wherever it is written.
  std::string added;
  for (const auto& [prefix, uri] : root_declarations) {
    // The check is textual, so a prefix already declared on the start tag is not declared twice.
    // For example, <controls> under a root that declares r becomes <controls xmlns:r="...">.
    if (start_tag.find(fmt::format("xmlns:{}=", prefix)) == std::string_view::npos) {
      added += fmt::format(" xmlns:{}=\"{}\"", prefix, uri);
    }
  }
  // The added declarations go right after the name, before any existing attributes.
  std::string xml = std::string(text.substr(0, name_end)) + added + std::string(text.substr(name_end));
  std::string name(local);
  // An AlternateContent element is named after the first child of its Choice; one that does not
  // parse, or whose Choice is missing or empty, is dropped.
  if (local == "AlternateContent") {
    const auto root = xml::parse_document(xml);
    if (!root) return;
    const XmlElement* choice = root->child("Choice");
    if (choice == nullptr || choice->children.empty()) return;
    name = choice->children.front().name;
  }
  // Any other name, including an AlternateContent that wraps some other element, is not captured.
  if (name != "oleObjects" && name != "controls" && name != "picture") return;
  // The first element of each name wins.
  if (std::ranges::any_of(captured, [&](const KeptFragment& f) { return f.name == name; })) return;
  captured.push_back({.name = std::move(name), .xml = std::move(xml)});
}

void read_sheet_extras(ContentTypes& ct, Package& pkg, ImportWarnings& warnings, std::string_view worksheet_part,
                       std::string_view sheet_name, std::span<const Relationship> sheet_rels, KeptContent& s,
                       std::set<std::string>& scope) {
  auto bytes = package::read_part(pkg, worksheet_part, kMaxWorksheetScanBytes);
  std::optional<SheetScan> scan;
  // A read error, a missing part, text failing the UTF-8 check, or malformed XML all leave scan
  // empty.
  if (bytes && *bytes && !xlsx_detail::utf8_check(**bytes)) scan = scan_worksheet(**bytes);
  if (!scan) {
    xlsx::warnings_push(warnings,
                        fmt::format("sheet \"{}\": controls and embedded objects could not be read and were dropped",
                                    sheet_name));
    return;
  }
  // pageSetup's id counts only when it names a printerSettings relationship; the fragment stores
  // just that id.
  if (scan->page_setup_id) {
    const auto it = std::ranges::find_if(sheet_rels, [&](const Relationship& r) {
      return r.id == *scan->page_setup_id && type_is_one_of(r, {"printerSettings"});
    });
    if (it != sheet_rels.end()) {
      if (auto ok = collect_kept_parts(ct, pkg, s, std::span(&*it, 1), scope); ok) {
        s.fragments.push_back({.name = "pageSetup", .xml = it->id});
      } else {
        xlsx::warnings_push(warnings,
                            fmt::format("sheet \"{}\": printer settings were dropped: {}", sheet_name, ok.error()));
      }
    }
  }
  std::vector<KeptFragment>& captured = scan->captured;
  // The VML drawing is needed only for controls and objects; pictures are kept without it.
  if (std::ranges::any_of(captured, [](const KeptFragment& f) { return f.name != "picture"; })) {
    if (auto ok = keep_vml_drawing(ct, pkg, sheet_rels, scan->drawing_id, s, scope); !ok) {
      xlsx::warnings_push(warnings, fmt::format("sheet \"{}\": controls and embedded objects were dropped: {}",
                                                sheet_name, ok.error()));
      // Without the drawing, controls and objects are dropped, but pictures are still kept.
      std::erase_if(captured, [](const KeptFragment& f) { return f.name != "picture"; });
    }
  }
  for (KeptFragment& c : captured) {
    // Each captured fragment is kept or dropped on its own.
    if (auto ok = keep_captured(ct, pkg, sheet_rels, c, s, scope); ok) {
      s.fragments.push_back(std::move(c));
    } else {
      xlsx::warnings_push(warnings, fmt::format("sheet \"{}\": {} were dropped: {}", sheet_name, c.name, ok.error()));
    }
  }
  if (std::ranges::any_of(s.fragments, [](const KeptFragment& f) { return f.name == "controls" || f.name == "oleObjects"; })) {
    xlsx::warnings_push(warnings, fmt::format("sheet \"{}\": embedded objects and form controls are not shown; they "
                                              "are kept for saving",
                                              sheet_name));
  } else {
    // No control or object fragment was kept, so the VML drawing kept for them is released.
    s.vml_drawing.reset();
  }
}

std::shared_ptr<const KeptContent> read_table_single_cells(ContentTypes& ct, Package& pkg, ImportWarnings& warnings,
                                                           std::string_view worksheet_part,
                                                           std::string_view sheet_name) {
  // With keeping turned off, nothing is read; a relationships part that cannot be read drops all
  // of the sheet's unmodelled content.
  if (!ct.keep_unmodelled) return nullptr;
  auto rels = read_relationships(pkg, worksheet_part);
  if (!rels) {
    xlsx::warnings_push(warnings,
                        fmt::format("sheet \"{}\": relationships could not be read ({}); unmodelled content was dropped",
                                    sheet_name, rels.error()));
    return nullptr;
  }
  KeptContent s;
  std::set<std::string> scope;
  for (const Relationship& r : *rels) {
    // Types match case-insensitively, so "queryTable" matches "querytable".
    if (!type_is_one_of(r, {"querytable", "tableSingleCells"})) continue;
    if (auto ok = collect_kept_parts(ct, pkg, s, std::span(&r, 1), scope); !ok) {
      xlsx::warnings_push(warnings, fmt::format("sheet \"{}\": {} was dropped: {}", sheet_name, type_name(r.rel_type),
                                                ok.error()));
    }
  }
  // The worksheet is scanned only when it has relationships that its extras could refer to.
  if (std::ranges::any_of(*rels, [](const Relationship& r) {
        return type_is_one_of(r, {"oleObject", "ctrlProp", "control", "image", "package", "printerSettings"});
      })) {
    read_sheet_extras(ct, pkg, warnings, worksheet_part, sheet_name, *rels, s, scope);
  }
  return share(std::move(s));
}

}  // namespace tabryn::passthrough
