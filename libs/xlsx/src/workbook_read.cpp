// The workbook reader: finds the workbook part, then reads styles, shared strings, the workbook
// settings, every sheet, the defined names, the document properties and the VBA project, in that
// order, on one reading context.
#include "tabryn/xlsx/kept_content.h"
#include "tabryn/xlsx/workbook_read.h"

#include "tabryn/xlsx/drawing_read.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tabryn/xlsx/cell_pictures.h"
#include "tabryn/xlsx/drawing_read.h"
#include "tabryn/xlsx/feature_bags_read.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/pivot_read.h"
#include "tabryn/xlsx/protection_read.h"
#include "tabryn/xlsx/read_context.h"
#include "tabryn/xlsx/reader_ops.h"
#include "tabryn/xlsx/shared_lookups.h"
#include "tabryn/xlsx/styles_read.h"
#include "tabryn/xlsx/theme_part.h"
#include "tabryn/xlsx/workbook_parts_read.h"
#include "tabryn/xlsx/worksheet_read.h"

namespace tabryn::xlsx {

namespace {

// Used when the package relationships name no officeDocument part, and as a fallback when the
// named part is missing.
constexpr std::string_view kDefaultWorkbookPart = "xl/workbook.xml";
// Upper bound for iterateCount.
constexpr uint32_t kMaxIterations = 32767;

// Returns the first relationship with exactly this type.
const Relationship* find_type(std::span<const Relationship> rels, std::string_view type) {
  for (const Relationship& r : rels) {
    if (r.rel_type == type) return &r;
  }
  return nullptr;
}

// The style table is rebuilt only when the file has cellXfs. The first xf's font becomes the base
// font, and style_map[k] holds the interned id of the file's xf k, so cell style indices can be
// looked up. Without cellXfs the context keeps its existing table. The dxfs, palette, number
// formats and cell styles are moved in either way.
void read_styles_step(XlsxReadContext& context, const XmlElement& style_sheet, const std::vector<bool>& checkbox_flags,
                      Workbook& book) {
  ReadStyles read = read_styles(style_sheet, checkbox_flags);
  if (!read.cell_xfs.empty()) {
    Style base = Style::make_default();
    base.font = read.cell_xfs[0].font;
    context.styles = StyleTable::make(std::move(base));
    context.style_map.reserve(read.cell_xfs.size());
    for (Style& s : read.cell_xfs) context.style_map.push_back(context.styles.intern(std::move(s)));
  }
  context.dxf_styles = std::move(read.dxfs);
  context.indexed_colors = std::move(read.palette);
  context.num_fmts = std::move(read.num_fmts);
  book.cell_styles = std::move(read.cell_styles);
}

// date1904 is set both on the book and on the context.
void read_settings(XlsxReadContext& context, const XmlElement& workbook, Workbook& book) {
  if (const XmlElement* pr = workbook.child("workbookPr")) {
    if (pr->attr_bool("date1904").value_or(false)) {
      book.date_system = DateSystem::D1904;
      context.date1904 = true;
    }
  }
  if (const XmlElement* calc = workbook.child("calcPr")) {
    const auto mode = calc->attr("calcMode");
    // An unknown or missing calcMode gives Automatic.
    book.calc.mode = mode == "autoNoTable" ? CalcMode::AutomaticExceptTables
                     : mode == "manual"    ? CalcMode::Manual
                                           : CalcMode::Automatic;
    book.calc.iterative = calc->attr_bool("iterate").value_or(false);
    // iterateCount is clamped to 1..32767, so 0 becomes 1 and 100000 becomes 32767. iterateDelta
    // is stored as its absolute value.
    if (const auto n = calc->attr_u32("iterateCount")) book.calc.max_iterations = std::clamp(*n, 1u, kMaxIterations);
    if (const auto d = calc->attr_f64("iterateDelta")) book.calc.max_change = std::fabs(*d);
    // Only an explicit fullPrecision="0" sets precision_as_displayed; a missing or true value
    // leaves it off.
    book.calc.precision_as_displayed = calc->attr_bool("fullPrecision") == std::optional<bool>(false);
  }
  if (const XmlElement* p = workbook.child("workbookProtection")) {
    // The password hash is read only when the structure is locked.
    if (p->attr_bool("lockStructure").value_or(false)) {
      book.protected_structure = true;
      book.structure_password = read_protection_hash(*p, "workbook");
    }
  }
}

// A missing view or attribute gives 0. The value is a position in the file's sheet list, not yet a
// model index.
size_t active_tab(const XmlElement& workbook) {
  const XmlElement* view = workbook.descend({"bookViews", "workbookView"});
  return view != nullptr ? view->attr_u32("activeTab").value_or(0) : 0;
}

// Returns one entry per sheet element in file order, holding the model index it became or nothing
// when skipped. For example, [worksheet, chartsheet, worksheet] gives [0, none, 1].
std::expected<std::vector<std::optional<size_t>>, XlsxError> read_sheets(XlsxReadContext& context,
                                                                          const XmlElement& workbook,
                                                                          std::span<const Relationship> rels,
                                                                          pivot::PivotCacheMap& pivot_caches,
                                                                          Workbook& book) {
  std::vector<std::optional<size_t>> map;
  const XmlElement* sheets = workbook.child("sheets");
  if (sheets == nullptr) return map;
  size_t position = 0;
  for (const XmlElement& e : sheets->children) {
    if (e.name != "sheet") continue;
    const size_t p = position++;
    map.emplace_back();
    const std::string written(e.attr("name").value_or(""));
    std::optional<Relationship> rel;
    if (const auto id = e.attr("id")) rel = find_relationship_by_id(rels, *id);
    // A missing or unresolvable id skips the sheet with a warning. Chart sheets are skipped
    // without one, and other part types with a warning.
    if (!rel) {
      warnings_push(context.warnings, fmt::format("sheet \"{}\" has no part; skipped", written));
      continue;
    }
    if (rel->rel_type == "chartsheet") continue;
    if (rel->rel_type != "worksheet") {
      warnings_push(context.warnings, fmt::format("sheet \"{}\" is a {} and was skipped", written, rel->rel_type));
      continue;
    }
    // The position p is passed along with the written name so duplicate or empty names can be made
    // unique.
    std::string name = unique_sheet_name(written, book, p);
    auto sheet = read_worksheet(context, rel->target, name);
    // Only TooLarge aborts the whole read. Any other failure keeps an empty sheet under the same
    // name, so the entry still gets a model index.
    if (!sheet) {
      if (sheet.error().kind == XlsxError::Kind::TooLarge) return std::unexpected(std::move(sheet.error()));
      warnings_push(context.warnings, fmt::format("sheet \"{}\" could not be read: {}", name, sheet.error().fmt()));
      sheet = Sheet::make(name);
    }
    // Pivot tables follow the same rule: TooLarge aborts, and any other error only warns.
    auto pivots = pivot::read(context, pivot_caches, rel->target, name);
    if (pivots) {
      sheet->pivots = std::move(*pivots);
    } else if (pivots.error().kind == XlsxError::Kind::TooLarge) {
      return std::unexpected(std::move(pivots.error()));
    } else {
      warnings_push(context.warnings,
                    fmt::format("PivotTables on sheet \"{}\" could not be read: {}", name, pivots.error().fmt()));
    }
    // Table single-cell passthrough is read only when the worksheet reader left none.
    if (sheet->passthrough == nullptr) {
      sheet->passthrough =
          passthrough::read_table_single_cells(context.content_types, context.package, context.warnings, rel->target, name);
    }
    const auto state = e.attr("state");
    sheet->visibility = state == "hidden"       ? SheetVisibility::Hidden
                        : state == "veryHidden" ? SheetVisibility::VeryHidden
                                                : SheetVisibility::Visible;
    // The index is taken before push_sheet, so it equals the new sheet's position in book.sheets.
    map.back() = book.sheets.size();
    book.push_sheet(std::move(*sheet));
  }
  return map;
}

// Only TooLarge aborts. Other read failures and a missing part drop the macros with a warning.
// Kept bytes are copied into the book and never run.
std::expected<void, XlsxError> read_vba(XlsxReadContext& context, std::span<const Relationship> rels, Workbook& book) {
  const Relationship* rel = find_type(rels, "vbaProject");
  if (rel == nullptr) return {};
  auto bytes = package::read_part(context.package, rel->target, package::kMaxPartBytes);
  if (!bytes) {
    if (bytes.error().kind == XlsxError::Kind::TooLarge) return std::unexpected(std::move(bytes.error()));
    warnings_push(context.warnings,
                  fmt::format("macros (VBA project) could not be read and were dropped: {}", bytes.error().fmt()));
    return {};
  }
  if (!*bytes) {
    warnings_push_str(context.warnings, "macros (VBA project) reference a missing part and were dropped");
    return {};
  }
  const std::string& b = **bytes;
  book.vba_project = SharedBytes::copy_of(std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
  warnings_push_str(context.warnings, "macros (VBA project) were kept but not executed");
  return {};
}

}  // namespace

std::expected<ReadWorkbook, XlsxError> read_workbook(std::string_view bytes) {
  auto pkg = package::open_zip(std::string(bytes));
  if (!pkg) return std::unexpected(std::move(pkg.error()));
  XlsxReadContext context;
  context.package = std::move(*pkg);
  // The default palette is in place first; read_styles_step replaces it with the file's palette.
  context.indexed_colors = default_indexed_palette();
  context.content_types = package::read_content_types(context.package);

  auto package_rels = package::read_rels(context.package, "");
  if (!package_rels) return std::unexpected(std::move(package_rels.error()));
  std::string workbook_path(kDefaultWorkbookPart);
  if (const Relationship* r = find_type(*package_rels, "officeDocument")) workbook_path = r->target;
  auto root = package::read_xml_part(context.package, workbook_path);
  if (!root) return std::unexpected(std::move(root.error()));
  // When the named part is missing, the default path is tried if it exists and differs after
  // normalisation. Otherwise a content.xml part is reported as an OpenDocument file, and anything
  // else as having no workbook part.
  if (!*root) {
    if (package::part_exists(context.package, kDefaultWorkbookPart) &&
        package::normalize_part_name(workbook_path) != kDefaultWorkbookPart) {
      workbook_path = kDefaultWorkbookPart;
      root = package::read_xml_part(context.package, workbook_path);
      if (!root) return std::unexpected(std::move(root.error()));
      if (!*root) return std::unexpected(XlsxError::not_spreadsheet("no workbook part"));
    } else if (package::part_exists(context.package, "content.xml")) {
      return std::unexpected(XlsxError::not_spreadsheet("this is an OpenDocument file, not XLSX"));
    } else {
      return std::unexpected(XlsxError::not_spreadsheet("no workbook part"));
    }
  }
  const XmlElement workbook = std::move(**root);
  // Any other root element means the part is not a spreadsheet workbook.
  if (workbook.name != "workbook") {
    return std::unexpected(
        XlsxError::not_spreadsheet(fmt::format("unexpected root element <{}> in workbook part", workbook.name)));
  }
  auto rels = package::read_rels(context.package, workbook_path);
  if (!rels) return std::unexpected(std::move(rels.error()));

  // The sheet list is cleared, so the book holds only sheets read from the file.
  Workbook book = Workbook::make();
  book.sheets.clear();

  // Pictures in cells come first: the sheet data reader turns each cell's `vm` into its picture.
  if (auto pictures = cell_pictures::read(context, *rels)) {
    context.cell_pictures = std::move(*pictures);
  } else {
    xlsx::warnings_push(context.warnings,
                        fmt::format("cell-picture data could not be read ({}); scalar fallbacks were retained",
                                    pictures.error().fmt()));
  }

  // Checkbox flags are read before styles, because read_styles takes them. An error from
  // require_part aborts; an empty result skips the step.
  std::vector<bool> checkbox_flags;
  if (const Relationship* r = find_type(*rels, "FeaturePropertyBag")) {
    auto bags = require_part(context, r->target);
    if (!bags) return std::unexpected(std::move(bags.error()));
    if (*bags) checkbox_flags = read_checkbox_complements(**bags);
  }
  if (const Relationship* r = find_type(*rels, "styles")) {
    auto styles = require_part(context, r->target);
    if (!styles) return std::unexpected(std::move(styles.error()));
    if (*styles) read_styles_step(context, **styles, checkbox_flags, book);
  } else {
    warnings_push_str(context.warnings, "no styles part");
  }
  if (const Relationship* r = find_type(*rels, "theme")) {
    auto theme_root = require_part(context, r->target);
    if (!theme_root) return std::unexpected(std::move(theme_root.error()));
    if (*theme_root) book.theme = theme::read(**theme_root);
  }
  // Shared strings and persons fill the context before any sheet is read.
  if (auto s = read_shared_strings(context, *rels); !s) return std::unexpected(std::move(s.error()));
  read_persons(context, *rels);
  read_settings(context, workbook, book);
  pivot::PivotCacheMap pivot_caches = pivot::read_cache_map(workbook, *rels);

  // Chart data names go into the context before the sheets are read.
  context.chart_names = drawing::chart_data_names(workbook);
  auto map = read_sheets(context, workbook, *rels, pivot_caches, book);
  if (!map) return std::unexpected(std::move(map.error()));
  // A book with no readable worksheet gets one empty Sheet1, so it always has at least one sheet.
  if (book.sheets.empty()) {
    warnings_push_str(context.warnings, "the workbook has no worksheets; added an empty sheet");
    book.push_sheet(Sheet::make("Sheet1"));
  }
  const size_t tab = active_tab(workbook);
  // activeTab is translated through the map. A skipped or out-of-range position falls back to
  // sheet 0; for example, activeTab 1 with map [0, none, 1] gives 0.
  book.active_sheet = tab < map->size() && (*map)[tab] ? *(*map)[tab] : 0;

  // One flag per file position, true where a worksheet was loaded, for the workbook extras reader.
  std::vector<bool> loaded;
  loaded.reserve(map->size());
  for (const auto& m : *map) loaded.push_back(m.has_value());
  // Defined names need the finished map, so they are read after the sheets.
  read_defined_names(workbook, *map, book);
  read_doc_props(context, *package_rels, book);
  book.passthrough =
      passthrough::read_workbook_extras(context.content_types, context.package, context.warnings, workbook_path, workbook,
                                        loaded);
  if (auto v = read_vba(context, *rels, book); !v) return std::unexpected(std::move(v.error()));
  // Lambda calls are respelled once every sheet and name is in the book.
  book.respell_all_lambda_calls();
  // The style table moves into the book only at the end, after every reader has used it through
  // the context.
  book.styles = std::move(context.styles);
  return ReadWorkbook{std::move(book), std::move(context.warnings)};
}

}  // namespace tabryn::xlsx
