// The binary workbook reader's own package handling: content types, relationships, content-type
// checks and required parts, over a strict metadata parser (a malformed or unexpected document is an
// error here, where the XLSX reader would go on without it).
#include "tabryn/xlsx/xlsb_package.h"

#include <array>
#include <unordered_set>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/xlsx/list_selection.h"
#include "tabryn/xlsx/xlsb_records.h"
#include "utf8_util.h"
#include "xml_ns_walker.h"

namespace tabryn::xlsb {

namespace {

// The relationship-type prefixes whose removal gives the short type, in the order they are tried:
// transitional ECMA-376, ISO/IEC 29500 Strict, and the 2006 office one of macro-sheet relationships.
constexpr std::array<std::string_view, 3> kRelationshipPrefixes = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/",
    "http://purl.oclc.org/ooxml/officeDocument/relationships/",
    "http://schemas.microsoft.com/office/2006/relationships/",
};

// Package problems are reported as general spreadsheet errors.
XlsxError error(std::string_view message) { return spreadsheet_error(message); }

// A metadata parse error names the part for the user; other kinds keep their text.
XlsxError in_part(XlsxError e, std::string_view part) {
  // Only a parse error gains the part name, for example "[Content_Types].xml: …". Missing-part and
  // structural errors are returned unchanged.
  if (e.kind == XlsxError::Kind::InvalidXml) e.message = fmt::format("{}: {}", part, e.message);
  return e;
}

// A part in a folder gets its relationships in that folder's _rels: "xl/workbook.bin" gives
// "xl/_rels/workbook.bin.rels". A part with no folder gives "_rels/<name>.rels".
std::string rels_part_for(std::string_view source) {
  auto [folder, file] = package::split_part_name(source);
  if (folder.empty()) return "_rels/" + file + ".rels";
  return folder + "/_rels/" + file + ".rels";
}

// The text after the last '.', when there is one.
std::optional<std::string_view> extension_of(std::string_view part) {
  // For example, "xl/a.b.bin" gives "bin", and a trailing dot gives an empty extension.
  const size_t dot = part.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return part.substr(dot + 1);
}

// Whether a part name's key (package::normalize_part_name) equals `key`, without building it: the
// check runs once per Override for every part an import reads.
bool part_key_equals(std::string_view name, std::string_view key) noexcept {
  // Leading slashes and backslashes are skipped. The remaining length must match, then each
  // character is compared after mapping '\' to '/' and ASCII lowercasing, so "/XL\Workbook.bin"
  // matches "xl/workbook.bin".
  size_t i = 0;
  while (i < name.size() && (name[i] == '/' || name[i] == '\\')) ++i;
  if (name.size() - i != key.size()) return false;
  for (size_t k = 0; k < key.size(); ++k, ++i) {
    char c = name[i];
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != key[k]) return false;
  }
  return true;
}

// The first element named `name` whose first `attr_name` attribute satisfies `match`.
template <class Match>
const MetadataElement* find_element(std::span<const MetadataElement> elements, std::string_view name,
                                    std::string_view attr_name, Match&& match) {
  // Elements are scanned in document order, so the first match wins when names repeat.
  for (const MetadataElement& e : elements) {
    if (e.name != name) continue;
    const auto value = e.attr(attr_name);
    if (value && match(*value)) return &e;
  }
  return nullptr;
}

}  // namespace

// The first attribute with exactly this name wins; a missing one gives nullopt.
std::optional<std::string_view> MetadataElement::attr(std::string_view attr_name) const noexcept {
  for (const auto& [n, v] : attributes) {
    if (n == attr_name) return std::string_view(v);
  }
  return std::nullopt;
}

// Strict single pass. The root must be root_name in namespace ns and appear once. Only its direct
// children in ns are collected, with their unprefixed attributes; deeper elements are walked for
// depth but not kept. Top-level text other than white space, a DOCTYPE, unbalanced ends, or a
// missing root all fail.
std::expected<std::vector<MetadataElement>, XlsxError> parse_package_metadata(std::string_view bytes,
                                                                              std::string_view ns,
                                                                              std::string_view root_name) {
  xml::NsWalker walker(bytes);
  xml::NsEvent ev;
  std::vector<MetadataElement> out;
  size_t depth = 0;
  bool root_seen = false;
  std::string value;
  while (true) {
    if (auto r = walker.next(ev); !r) return std::unexpected(XlsxError::invalid_xml(std::move(r.error().message)));
    switch (ev.kind) {
      case xml::NsEventKind::StartElement:
      case xml::NsEventKind::EmptyElement:
        if (depth == 0) {
          if (root_seen || !ev.name.is(ns, root_name)) return std::unexpected(error("invalid package metadata root"));
          root_seen = true;
        } else if (depth == 1 && ev.name.bound && ev.name.ns == ns) {
          MetadataElement element{std::string(ev.name.local), {}};
          for (const xml::NsAttribute& a : ev.attributes) {
            // Each attribute is unescaped into one reused buffer before the prefix check, so a
            // malformed escape fails even on an attribute that is then dropped.
            if (auto u = xml::unescape_attribute(a.raw_value, value); !u) {
              return std::unexpected(XlsxError::invalid_xml(std::move(u.error())));
            }
            // A prefixed attribute is dropped, so lookups only see plain names such as "Id" or
            // "PartName".
            if (a.name.qname.find(':') != std::string_view::npos) continue;
            element.attributes.emplace_back(std::string(a.name.qname), value);
          }
          out.push_back(std::move(element));
        }
        // Only a start tag raises the depth, since an empty element has no matching end event.
        if (ev.kind == xml::NsEventKind::StartElement && ++depth > kMaxMetadataDepth) {
          return std::unexpected(error("package metadata is nested too deeply"));
        }
        break;
      case xml::NsEventKind::EndElement:
      case xml::NsEventKind::EndWithoutStart:
        if (depth == 0) return std::unexpected(error("unexpected metadata end"));
        --depth;
        break;
      case xml::NsEventKind::Text:
        if (depth == 0 && !xlsx_detail::trim_unicode_white_space(ev.text).empty()) {
          return std::unexpected(error("text outside package metadata"));
        }
        break;
      case xml::NsEventKind::Doctype: return std::unexpected(error("DOCTYPE in package metadata is unsupported"));
      case xml::NsEventKind::CData:
      case xml::NsEventKind::Reference:
      case xml::NsEventKind::Comment:
      case xml::NsEventKind::ProcessingInstruction:
      case xml::NsEventKind::Declaration: break;
      case xml::NsEventKind::Eof:
        if (!root_seen || depth != 0) return std::unexpected(error("incomplete package metadata"));
        return out;
    }
  }
}

// The part is required; its absence is an error rather than an empty list.
std::expected<std::vector<MetadataElement>, XlsxError> read_content_types(Package& pkg) {
  constexpr std::string_view kPart = "[Content_Types].xml";
  auto bytes = package::read_part(pkg, kPart, kMaxMetadataBytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) return std::unexpected(error("missing content types"));
  auto parsed = parse_package_metadata(**bytes, kContentTypesNamespace, "Types");
  if (!parsed) return std::unexpected(in_part(std::move(parsed.error()), kPart));
  return parsed;
}

// A known prefix is stripped: ".../relationships/worksheet" gives "worksheet". An unknown
// namespace keeps its full type behind "unsupported:", so it cannot equal a short type.
std::string short_relationship_type(std::string_view type) {
  for (std::string_view prefix : kRelationshipPrefixes) {
    if (type.starts_with(prefix)) return std::string(type.substr(prefix.size()));
  }
  return "unsupported:" + std::string(type);
}

// The relationships part must exist. Each Relationship needs a unique non-empty Id, a Type and a
// Target. External targets are kept verbatim, and internal ones are resolved against the source's
// folder.
std::expected<std::vector<Relationship>, XlsxError> read_relationships(Package& pkg, std::string_view source) {
  const std::string part = rels_part_for(source);
  auto bytes = package::read_part(pkg, part, kMaxMetadataBytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) return std::unexpected(error(fmt::format("missing relationships for {}", source)));
  auto parsed = parse_package_metadata(**bytes, kRelationshipsNamespace, "Relationships");
  if (!parsed) return std::unexpected(in_part(std::move(parsed.error()), part));
  const std::string folder = package::split_part_name(source).first;
  std::vector<Relationship> out;
  // Views into the parsed attributes, which stay put: a mebibyte of relationships is tens of
  // thousands of ids, too many to compare pairwise.
  std::unordered_set<std::string_view> ids;
  for (const MetadataElement& e : *parsed) {
    if (e.name != "Relationship") continue;
    const auto id = e.attr("Id");
    if (!id || id->empty()) return std::unexpected(error("relationship has no ID"));
    if (!ids.insert(*id).second) return std::unexpected(error("duplicate relationship ID"));
    const auto type = e.attr("Type");
    if (!type) return std::unexpected(error("relationship has no type"));
    const auto target = e.attr("Target");
    if (!target) return std::unexpected(error("relationship has no target"));
    const auto mode = e.attr("TargetMode");
    Relationship r;
    r.id = std::string(*id);
    r.rel_type = short_relationship_type(*type);
    r.external = mode && *mode == "External";
    r.target = r.external ? std::string(*target) : package::resolve_target(folder, *target);
    out.push_back(std::move(r));
  }
  return out;
}

// An Override for the normalized part name is tried first. Only without one is a Default matched
// by extension, ignoring ASCII case. An Override with the wrong type fails without falling back to
// the Default. A workbook part also accepts the macro-workbook type.
std::expected<void, XlsxError> check_content_types(std::span<const MetadataElement> content_types,
                                                   std::string_view part_name, std::string_view expected) {
  const std::string key = package::normalize_part_name(part_name);
  const MetadataElement* match = find_element(content_types, "Override", "PartName",
                                              [&](std::string_view name) { return part_key_equals(name, key); });
  if (!match) {
    if (const auto ext = extension_of(part_name)) {
      match = find_element(content_types, "Default", "Extension",
                           [&](std::string_view e) { return core::ascii_iequals(e, *ext); });
    }
  }
  if (match) {
    const auto type = match->attr("ContentType");
    if (type && (*type == expected || (expected == kWorkbookType && *type == kMacroWorkbookType))) return {};
  }
  return std::unexpected(error(fmt::format("wrong or missing content type for {}", part_name)));
}

std::expected<std::string, XlsxError> read_required_part(Package& pkg, std::string_view part_name) {
  // Part size is capped at kMaxPartBytes, and an absent part is an error naming it.
  auto bytes = package::read_part(pkg, part_name, kMaxPartBytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) return std::unexpected(error(fmt::format("missing part {}", part_name)));
  return std::move(**bytes);
}

// Every failure is turned into false. The package qualifies only if the root relationships hold
// exactly one office-document relationship, it is internal, and its target has the workbook
// content type.
bool is_xlsb_package(Package& pkg) {
  auto types = read_content_types(pkg);
  if (!types) return false;
  auto rels = read_relationships(pkg, "");
  if (!rels) return false;
  const std::vector<Relationship> office = office_document_relationships(*rels);
  if (office.size() != 1 || office[0].external) return false;
  return check_content_types(*types, office[0].target, kWorkbookType).has_value();
}

}  // namespace tabryn::xlsb
