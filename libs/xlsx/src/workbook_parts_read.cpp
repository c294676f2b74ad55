// Shared strings, persons, defined names and document properties of a package.
#include "tabryn/xlsx/workbook_parts_read.h"

#include <array>
#include <string>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/formula_text.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/reader_ops.h"

namespace tabryn::xlsx {

namespace {

// Returns the first relationship whose type matches exactly; later ones of the same type are
// ignored.
const Relationship* find_type(std::span<const Relationship> rels, std::string_view type) {
  for (const Relationship& r : rels) {
    if (r.rel_type == type) return &r;
  }
  return nullptr;
}

// Lowers only A to Z, so all other bytes, including UTF-8 sequences, stay unchanged.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// An absent child and an empty one both give an empty string.
std::string child_text(const XmlElement& root, std::string_view name) {
  const XmlElement* e = root.child(name);
  return e != nullptr ? e->text : std::string();
}

}  // namespace

// A missing sharedStrings relationship is not an error. Only a failure from read_part aborts. A
// relationship that points at a missing part adds a warning and leaves the table empty.
std::expected<void, XlsxError> read_shared_strings(XlsxReadContext& context, std::span<const Relationship> workbook_rels) {
  const Relationship* rel = find_type(workbook_rels, "sharedStrings");
  if (rel == nullptr) return {};
  auto bytes = package::read_part(context.package, rel->target, package::kMaxPartBytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) {
    warnings_push(context.warnings, fmt::format("missing part {}", rel->target));
    return {};
  }
  // Each si element named here is passed to the callback on its own, and its text is appended in
  // order, so a string's index is its position in the part.
  static constexpr std::array<std::string_view, 1> kStreamed = {"si"};
  auto parsed = xml::parse_document(**bytes, kStreamed, [&](XmlElement si) -> std::expected<void, XlsxError> {
    context.shared_strings.push_back(Value::text(xml::string_item_text(si)));
    return {};
  });
  // A parse failure part way through keeps the strings appended so far and only adds a warning.
  if (!parsed) {
    warnings_push(context.warnings, fmt::format("shared strings are damaged ({}); kept {} strings",
                                                parsed.error().message, context.shared_strings.size()));
  }
  return {};
}

// Read failures are ignored. A person needs both id and displayName, and a repeated id keeps the
// last displayName.
void read_persons(XlsxReadContext& context, std::span<const Relationship> workbook_rels) {
  const Relationship* rel = find_type(workbook_rels, "person");
  if (rel == nullptr) return;
  auto root = package::read_xml_part(context.package, rel->target);
  if (!root || !*root) return;
  for (const XmlElement& p : (**root).children) {
    if (p.name != "person") continue;
    const auto id = p.attr("id");
    const auto name = p.attr("displayName");
    if (id && name) context.persons[std::string(*id)] = std::string(*name);
  }
}

// sheet_map maps each position in the file's sheet list to the model's sheet index, or to nothing
// for skipped entries. A name scoped to a skipped or out-of-range position is dropped.
void read_defined_names(const XmlElement& workbook, std::span<const std::optional<size_t>> sheet_map, Workbook& book) {
  const XmlElement* names = workbook.child("definedNames");
  if (names == nullptr) return;
  for (const XmlElement& e : names->children) {
    if (e.name != "definedName") continue;
    const auto name = e.attr("name");
    if (!name) continue;
    std::optional<size_t> scope;
    if (const auto local = e.attr_u32("localSheetId")) {
      if (*local >= sheet_map.size() || !sheet_map[*local]) continue;
      scope = sheet_map[*local];
    }
    const std::string_view source = core::trim_white_space(e.text);
    const std::string lower = lower_ascii(*name);
    // The filter-database name is dropped, matched ignoring ASCII case.
    if (lower == "_xlnm._filterdatabase") continue;
    // The data names of extended charts; the drawing reader has put back the references they stand for.
    if (lower.starts_with("_xlchart.")) continue;
    // Print area and print titles names go into the sheet's print settings instead of the name
    // list. Names of this kind without a sheet scope are discarded.
    if (lower == "_xlnm.print_area") {
      if (scope) book.sheet_mut(*scope)->print.print_area = parse_print_area(source);
      continue;
    }
    if (lower == "_xlnm.print_titles") {
      if (scope) {
        // Both rows and columns are overwritten, so a title set with only rows clears any earlier
        // columns.
        const PrintTitles titles = parse_print_titles(source);
        Sheet* s = book.sheet_mut(*scope);
        s->print.title_rows = titles.rows;
        s->print.title_cols = titles.cols;
      }
      continue;
    }
    DefinedName d;
    d.name = std::string(*name);
    d.scope = scope;
    // The text is trimmed before conversion; the name itself keeps its case as written.
    d.formula = formula_from_file(source);
    d.comment = std::string(e.attr("comment").value_or(""));
    d.hidden = e.attr_bool("hidden").value_or(false);
    book.names.push_back(std::move(d));
  }
}

// Both parts are optional, and read failures are ignored. Only the listed fields are taken from
// the core part, and only Company from the extended part.
void read_doc_props(XlsxReadContext& context, std::span<const Relationship> package_rels, Workbook& book) {
  if (const Relationship* rel = find_type(package_rels, "core-properties")) {
    auto root = package::read_xml_part(context.package, rel->target);
    if (root && *root) {
      const XmlElement& r = **root;
      book.props.title = child_text(r, "title");
      book.props.subject = child_text(r, "subject");
      book.props.author = child_text(r, "creator");
      book.props.keywords = child_text(r, "keywords");
      book.props.description = child_text(r, "description");
    }
  }
  if (const Relationship* rel = find_type(package_rels, "extended-properties")) {
    auto root = package::read_xml_part(context.package, rel->target);
    if (root && *root) book.props.company = child_text(**root, "Company");
  }
}

}  // namespace tabryn::xlsx
