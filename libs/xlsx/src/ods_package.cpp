// The ODS package (mimetype, manifest, content.xml) and the XML rules of the content walk. The walk
// streams events into the table handlers and never builds a tree, so content.xml costs its own
// bytes and one sheet row of records at a time.
#include <fmt/format.h>

#include <string>

#include "ods_state.h"
#include "package_raw.h"
#include "tabryn/core/text.h"
#include "tabryn/xlsx/package.h"
#include "utf8_util.h"

namespace tabryn::ods {

namespace {

// The mimetype entry holds the 46-byte media type and nothing else; one byte more is read so that
// a longer entry (a line end after the type) shows.
constexpr size_t kMimeReadBytes = 47;

}  // namespace

// Too many entries fail before anything is read. At most 47 bytes of the mimetype entry are read,
// and its declared size and bytes must both match kMimeType. An entry with a trailing line end is
// rejected.
bool is_ods_package(const Package& pkg) {
  if (pkg.entry_count() > package::kMaxEntries) return false;
  auto entry = package::read_entry_exact(pkg, "mimetype", kMimeReadBytes);
  return entry && entry->declared_size == kMimeType.size() && entry->bytes == kMimeType;
}

namespace {

// A fault of the walker: markup and text faults are the XML reader's and read "ODS: {}"; attribute
// faults stand alone.
XlsxError walker_error(const xml::NsError& e) {
  // Attribute faults keep their own message; other faults get the "ODS: " prefix through
  // xml_error.
  return e.kind == xml::NsErrorKind::Attribute ? XlsxError::invalid_xml(e.message) : xml_error(e.message);
}

bool is_blank(std::string_view text) { return xlsx_detail::trim_unicode_white_space(text).empty(); }

}  // namespace

XlsxError xml_error(std::string_view message) { return XlsxError::invalid_xml(fmt::format("ODS: {}", message)); }

// The bytes are copied for open_zip. A package that cannot be opened gives false.
bool is_ods_package(std::string_view bytes) {
  auto pkg = package::open_zip(std::string(bytes));
  return pkg && is_ods_package(*pkg);
}

// Checks only the manifest's structure. It needs exactly one manifest root in the manifest
// namespace and nesting within kMaxXmlDepth. Encryption data anywhere and any DOCTYPE are
// rejected. Entries are otherwise ignored.
std::expected<void, XlsxError> read_manifest(std::string_view bytes) {
  xml::NsWalker walker(bytes);
  xml::NsEvent ev;
  size_t depth = 0;
  bool root_seen = false;
  while (true) {
    if (auto ok = walker.next(ev); !ok) return std::unexpected(walker_error(ok.error()));
    switch (ev.kind) {
      case xml::NsEventKind::StartElement:
      case xml::NsEventKind::EmptyElement:
        if (ev.name.is(kManifestNs, "encryption-data")) {
          return std::unexpected(XlsxError::not_spreadsheet("encrypted ODS files are not supported"));
        }
        // Depth 0 means a top-level element, so a second top-level element fails.
        if (depth == 0) {
          if (root_seen || !ev.name.is(kManifestNs, "manifest")) {
            return std::unexpected(xml_error("expected one manifest:manifest root"));
          }
          root_seen = true;
        }
        // Empty elements close themselves and leave depth unchanged.
        if (ev.kind == xml::NsEventKind::StartElement) {
          ++depth;
          if (depth > kMaxXmlDepth) return std::unexpected(xml_error("manifest nested too deeply"));
        }
        break;
      case xml::NsEventKind::EndWithoutStart:
        return std::unexpected(xml_error("unexpected manifest closing element"));
      case xml::NsEventKind::EndElement:
        // The walker matches end tags to open elements, so this one closes an element counted above.
        --depth;
        break;
      case xml::NsEventKind::Doctype: return std::unexpected(xml_error("DOCTYPE is not supported"));
      case xml::NsEventKind::Eof:
        if (!root_seen || depth != 0) return std::unexpected(xml_error("incomplete manifest"));
        return {};
      case xml::NsEventKind::Text:
      case xml::NsEventKind::CData:
      case xml::NsEventKind::Reference:
      case xml::NsEventKind::Comment:
      case xml::NsEventKind::ProcessingInstruction:
      case xml::NsEventKind::Declaration: break;
    }
  }
}

// Unbound names and names without a namespace are always Other. In the office namespace only the
// three root-level elements are recognized.
ElementKind element_kind(const xml::NsName& name) noexcept {
  if (!name.bound || name.ns.empty()) return ElementKind::Other;
  const std::string_view l = name.local;
  if (name.ns == kTableNs) {
    if (l == "table-cell") return ElementKind::Cell;
    if (l == "table-row") return ElementKind::Row;
    if (l == "covered-table-cell") return ElementKind::CoveredCell;
    if (l == "table") return ElementKind::Table;
    if (l == "table-rows" || l == "table-row-group" || l == "table-header-rows") return ElementKind::RowGroup;
    return ElementKind::Other;
  }
  if (name.ns == kTextNs) {
    if (l == "p" || l == "h") return ElementKind::Paragraph;
    if (l == "s") return ElementKind::Spaces;
    if (l == "span" || l == "a" || l == "meta" || l == "meta-field" || l == "ruby" || l == "ruby-base") {
      return ElementKind::Inline;
    }
    if (l == "tab") return ElementKind::Tab;
    if (l == "line-break") return ElementKind::LineBreak;
    return ElementKind::Other;
  }
  if (name.ns == kOfficeNs) {
    if (l == "document-content") return ElementKind::DocumentContent;
    if (l == "body") return ElementKind::Body;
    if (l == "spreadsheet") return ElementKind::Spreadsheet;
  }
  return ElementKind::Other;
}

// An absent attribute is success with no value. When unescaping is needed, the text goes into
// storage and the returned view points there, so storage must outlive the view and not be reused
// while the view is in use. The size limit is checked on the unescaped text.
std::expected<std::optional<std::string_view>, XlsxError> attribute_value(const xml::NsAttribute* found,
                                                                         std::string& storage) {
  if (!found) return std::optional<std::string_view>();
  std::string_view value = found->raw_value;
  if (xml::attribute_needs_unescape(value)) {
    if (auto ok = xml::unescape_attribute(value, storage); !ok) {
      return std::unexpected(XlsxError::invalid_xml(std::move(ok.error())));
    }
    value = storage;
  } else if (auto ok = xml::check_attribute_text(value); !ok) {
    return std::unexpected(XlsxError::invalid_xml(std::move(ok.error())));
  }
  if (value.size() > kMaxAttributeBytes) return std::unexpected(XlsxError::too_large("ODS attribute exceeds 1 MiB"));
  return std::optional<std::string_view>(value);
}

// The loop does not stop at a match, so the last matching attribute wins. Namespace declarations
// and unprefixed attributes are skipped: unprefixed attributes are in no namespace and never match
// a uri.
std::expected<std::optional<std::string_view>, XlsxError> attribute(std::span<const xml::NsAttribute> attributes,
                                                                   std::string_view uri, std::string_view local,
                                                                   std::string& storage) {
  const xml::NsAttribute* found = nullptr;
  for (const xml::NsAttribute& a : attributes) {
    // The local name first: it is short and tells most attributes apart.
    if (a.declaration || a.name.prefix.empty() || a.name.local != local) continue;
    if (a.name.is(uri, local)) found = &a;
  }
  return attribute_value(found, storage);
}

// The new workbook's sheets are cleared so that only tables from content.xml add sheets. The
// data-only note is the first warning.
OdsReadState import_note() {
  OdsReadState state;
  state.workbook = Workbook::make();
  state.workbook.sheets.clear();
  xlsx::warnings_push(state.warnings, std::string(kDataOnlyNote));
  return state;
}

// Nesting depth is the size of state.stack. The first start element must be the document-content
// root, and a second root fails. An empty element goes to the table handlers as a start followed
// at once by an end. A character reference becomes one UTF-8 character before it is appended. Eof
// needs the root seen, the stack empty and a spreadsheet seen.
std::expected<void, XlsxError> parse_content(OdsReadState& state, std::string_view content) {
  xml::NsWalker walker(content);
  xml::NsEvent ev;
  bool root_seen = false;
  while (true) {
    if (auto ok = walker.next(ev); !ok) return std::unexpected(walker_error(ok.error()));
    switch (ev.kind) {
      case xml::NsEventKind::StartElement:
        if (state.stack.size() >= kMaxXmlDepth) return std::unexpected(xml_error("XML nested too deeply"));
        if (state.stack.empty()) {
          if (root_seen || element_kind(ev.name) != ElementKind::DocumentContent) {
            return std::unexpected(xml_error("expected one office:document-content root"));
          }
          root_seen = true;
        }
        if (auto ok = read_tables(state, ev); !ok) return ok;
        break;
      // An empty element at the top cannot hold a spreadsheet, so it is rejected at once.
      case xml::NsEventKind::EmptyElement:
        if (state.stack.empty()) {
          return std::unexpected(xml_error("expected office:document-content with a spreadsheet"));
        }
        if (auto ok = read_tables(state, ev); !ok) return ok;
        if (auto ok = read_value(state); !ok) return ok;
        break;
      case xml::NsEventKind::EndElement:
        if (auto ok = read_value(state); !ok) return ok;
        break;
      case xml::NsEventKind::EndWithoutStart: return std::unexpected(xml_error("unexpected closing element"));
      case xml::NsEventKind::Text:
        // Outside the root only white space is allowed.
        if (state.stack.empty()) {
          if (!is_blank(ev.text)) return std::unexpected(xml_error("text outside the document"));
          break;
        }
        if (auto ok = append_text(state, ev.text); !ok) return ok;
        break;
      case xml::NsEventKind::CData:
        if (auto ok = append_text(state, ev.text); !ok) return ok;
        break;
      case xml::NsEventKind::Reference: {
        auto ch = xml::resolve_reference(ev.text);
        if (!ch) return std::unexpected(xml_error(ch.error()));
        // A reference that resolves to no character, such as an entity name the resolver does not
        // know, is rejected.
        if (!*ch) return std::unexpected(xml_error("unsupported XML entity"));
        std::string one;
        core::utf8_append(one, **ch);
        if (auto ok = append_text(state, one); !ok) return ok;
        break;
      }
      case xml::NsEventKind::Doctype: return std::unexpected(xml_error("DOCTYPE is not supported"));
      case xml::NsEventKind::Comment:
      case xml::NsEventKind::ProcessingInstruction:
      case xml::NsEventKind::Declaration: break;
      case xml::NsEventKind::Eof:
        if (!root_seen || !state.stack.empty() || !state.spreadsheet_seen) {
          return std::unexpected(xml_error("incomplete ODS document"));
        }
        return {};
    }
  }
}

// The order of steps is fixed: open the zip, check the mimetype, then check the manifest when it
// is present (a missing manifest is accepted). content.xml must exist, and parsing it must give at
// least one sheet. Returns the workbook and the warning sentences.
std::expected<std::pair<Workbook, std::vector<std::string>>, XlsxError> read(std::string_view bytes) {
  auto pkg = package::open_zip(std::string(bytes));
  if (!pkg) return std::unexpected(std::move(pkg.error()));
  if (!is_ods_package(*pkg)) return std::unexpected(XlsxError::not_spreadsheet("missing or invalid ODS mimetype"));
  auto manifest = package::read_part(*pkg, "META-INF/manifest.xml", kMaxPartBytes);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  if (*manifest) {
    if (auto ok = read_manifest(**manifest); !ok) return std::unexpected(std::move(ok.error()));
  }
  auto content = package::read_part(*pkg, "content.xml", kMaxPartBytes);
  if (!content) return std::unexpected(std::move(content.error()));
  if (!*content) return std::unexpected(XlsxError::not_spreadsheet("ODS content.xml is missing"));
  OdsReadState state = import_note();
  if (auto ok = parse_content(state, **content); !ok) return std::unexpected(std::move(ok.error()));
  if (state.workbook.sheets.empty()) return std::unexpected(XlsxError::not_spreadsheet("ODS contains no worksheets"));
  return std::pair{std::move(state.workbook), std::move(state.warnings.sentences)};
}

}  // namespace tabryn::ods
