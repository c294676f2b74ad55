// The worksheet reader: the order of reading and the dispatch over a worksheet's top-level elements.
#include "tabryn/xlsx/worksheet_read.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "tabryn/model/formula_cell.h"
#include "tabryn/xlsx/cond_format_read.h"
#include "tabryn/xlsx/drawing_read.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/protection_read.h"
#include "tabryn/xlsx/reader_ops.h"
#include "tabryn/xlsx/shared_lookups.h"
#include "tabryn/xlsx/sheet_data_read.h"
#include "tabryn/xlsx/sheet_objects_read.h"
#include "tabryn/xlsx/sheet_view_read.h"
#include "tabryn/xlsx/validation_read.h"

namespace tabryn::xlsx {

namespace {

// Limits applied while reading: column width in characters, row height in points, outline depth,
// and the last zero-based row and column a page break may name.
constexpr double kMaxColumnWidthChars = 255.0;
constexpr double kMaxRowHeightPoints = 409.5;
constexpr uint8_t kMaxOutlineLevel = 7;
constexpr uint32_t kMaxRowBreak = 1048575;
constexpr uint32_t kMaxColBreak = 16383;

// defaultRowHeight is stored in pixels at 4/3 per point after capping at 409.5 points, so 15 pt
// gives 20 px. A non-positive value is ignored.
void read_sheet_format(const XmlElement& e, Sheet& sheet) {
  if (const auto h = e.attr_f64("defaultRowHeight"); h && *h > 0) {
    sheet.default_row_height = static_cast<float>(std::min(*h, kMaxRowHeightPoints) * 4.0 / 3.0);
  }
  // When defaultColWidth is present at all, baseColWidth is never consulted, even if that width
  // was non-positive and therefore left the default unchanged.
  if (const auto w = e.attr_f64("defaultColWidth")) {
    if (*w > 0) {
      const float px = column_width_pixels(*w);
      if (px > 0) sheet.default_col_width = px;
    }
    return;
  }
  if (const auto b = e.attr_f64("baseColWidth")) {
    // Pixels rounded up to a multiple of 8. Example: baseColWidth 8 gives ceil((56 + 5) / 8) = 8,
    // times 8 = 64 px. A value of 0 still gives ceil(5/8) * 8 = 8 px.
    sheet.default_col_width = static_cast<float>(std::ceil((std::clamp(*b, 0.0, kMaxColumnWidthChars) * 7 + 5) / 8) * 8);
  }
}

// The comparison with sheet.default_col_width relies on sheetFormatPr having been read first,
// which holds when elements come in schema order, since walk handles them in document order.
void read_cols(const XlsxReadContext& context, const XmlElement& cols, Sheet& sheet) {
  for (const XmlElement& col : cols.children) {
    if (col.name != "col") continue;
    const auto min = col.attr_u32("min");
    const auto max = col.attr_u32("max");
    // min and max are 1-based and inclusive. A missing, zero, out-of-grid or reversed range is
    // skipped, and max is cut at kMaxCols. Example: min 2, max 4 fills cols[1] to cols[3].
    if (!min || !max || *min < 1 || *min > kMaxCols || *max < *min) continue;
    const uint32_t last = std::min(*max, kMaxCols);
    std::optional<float> size;
    if (const auto w = col.attr_f64("width")) {
      // A zero or negative width becomes 0 px, which is kept as a size unless it equals the
      // default.
      const float px = *w > 0 ? column_width_pixels(*w) : 0.0f;
      // A width equal to the default is no width of its own, marked custom or not.
      if (px != sheet.default_col_width) size = px;
    }
    LineInfo info;
    info.size = size;
    info.hidden = col.attr_bool("hidden").value_or(false);
    info.outline = static_cast<uint8_t>(std::min<uint32_t>(col.attr_u32("outlineLevel").value_or(0), kMaxOutlineLevel));
    info.collapsed = col.attr_bool("collapsed").value_or(false);
    // An out-of-range style index, or one that style_map sends to 0, leaves the column without a
    // style.
    if (const auto s = col.attr_u32("style"); s && *s < context.style_map.size() && context.style_map[*s] != 0) {
      info.style = context.style_map[*s];
    }
    // Columns that carry nothing of their own are not stored.
    if (!info.hidden && info.outline == 0 && !info.collapsed && !info.style && !info.size) continue;
    for (uint32_t c = *min - 1; c < last; ++c) sheet.cols[c] = info;
  }
}

void read_merges(const XmlElement& merges, Sheet& sheet) {
  for (const XmlElement& m : merges.children) {
    if (m.name != "mergeCell") continue;
    const auto ref = m.attr("ref");
    if (!ref) continue;
    const auto r = RangeRef::parse(*ref);
    // Unparsable refs and single-cell ranges are dropped.
    if (r && (r->rows() > 1 || r->cols() > 1)) sheet.merges.push_back(*r);
  }
}

void read_sheet_protection(const XmlElement& e, Sheet& sheet) {
  // Protection is read only when sheet is true; otherwise any other attribute is ignored.
  if (!e.attr_bool("sheet").value_or(false)) return;
  // The file's attributes say an action is locked, and the model stores whether it is allowed, so
  // the value is inverted. absent gives the result when the attribute is missing. Example:
  // selectLockedCells missing gives true, formatCells missing gives false, formatCells="0" gives
  // true.
  auto allowed = [&](std::string_view name, bool absent) { return !e.attr_bool(name).value_or(!absent); };
  SheetProtection p;
  p.password = read_protection_hash(e, "");
  p.select_locked = allowed("selectLockedCells", true);
  p.select_unlocked = allowed("selectUnlockedCells", true);
  p.format_cells = allowed("formatCells", false);
  p.format_columns = allowed("formatColumns", false);
  p.format_rows = allowed("formatRows", false);
  p.insert_columns = allowed("insertColumns", false);
  p.insert_rows = allowed("insertRows", false);
  p.delete_columns = allowed("deleteColumns", false);
  p.delete_rows = allowed("deleteRows", false);
  p.sort = allowed("sort", false);
  p.autofilter = allowed("autoFilter", false);
  sheet.protection = std::move(p);
}

void read_protected_ranges(const XmlElement& e, Sheet& sheet) {
  for (const XmlElement& r : e.children) {
    if (r.name != "protectedRange") continue;
    EditRange range;
    range.ranges = parse_sqref(r.attr("sqref").value_or(""));
    // A range whose sqref yields no ranges is skipped. The name and password are optional, and a
    // missing name is stored as empty.
    if (range.ranges.empty()) continue;
    range.title = std::string(r.attr("name").value_or(""));
    range.password = read_protection_hash(r, "");
    if (const auto sd = r.attr("securityDescriptor")) range.security_descriptor = std::string(*sd);
    sheet.edit_ranges.push_back(std::move(range));
  }
}

// The drawing part the element names, when the worksheet has that relationship.
std::expected<void, XlsxError> read_drawing(XlsxReadContext& context, const XmlElement& e,
                                            std::span<const Relationship> rels, Sheet& sheet) {
  // A drawing element without an id, or naming a relationship the worksheet lacks, is skipped
  // silently; only a failure in drawing::read fails the sheet.
  const auto id = e.attr("id");
  if (!id) return {};
  const auto rel = find_relationship_by_id(rels, *id);
  if (!rel) return {};
  return drawing::read(context, rel->target, sheet);
}

void read_validations(const XmlElement& e, Sheet& sheet) {
  for (const XmlElement& v : e.children) {
    if (v.name != "dataValidation") continue;
    // Validations that read_validation refuses are dropped. Those in extLst go through here as
    // well, into the same list.
    if (auto read = read_validation(v)) sheet.validations.push_back(std::move(*read));
  }
}

void read_extensions(XlsxReadContext& context, const XmlElement& ext_list, Sheet& sheet) {
  for (const XmlElement& ext : ext_list.children) {
    if (ext.name != "ext") continue;
    // Each ext's children are matched by element name; any other extension is ignored.
    for (const XmlElement& c : ext.children) {
      if (c.name == "dataValidations") read_validations(c, sheet);
      if (c.name == "conditionalFormattings") read_x14_conditional_formats(context, c, sheet);
      if (c.name == "sparklineGroups") read_sparkline_groups(context, c, sheet);
    }
  }
}

// Handles the top-level elements in document order and ignores unknown ones. Only drawing and
// tableParts can fail the walk. fit_to_page carries the sheetPr flag to pageSetup.
std::expected<void, XlsxError> walk(XlsxReadContext& context, const XmlElement& root,
                                    std::span<const Relationship> rels, Sheet& sheet) {
  bool fit_to_page = false;
  bool sheet_pr_seen = false;
  for (const XmlElement& e : root.children) {
    const std::string& n = e.name;
    if (n == "sheetPr") {
      fit_to_page = read_sheet_pr(e, context.indexed_colors, sheet);
      sheet_pr_seen = true;
    } else if (n == "sheetViews") {
      read_sheet_view(e, sheet);
    } else if (n == "sheetFormatPr") {
      read_sheet_format(e, sheet);
    } else if (n == "cols") {
      read_cols(context, e, sheet);
    } else if (n == "sheetProtection") {
      read_sheet_protection(e, sheet);
    } else if (n == "protectedRanges") {
      read_protected_ranges(e, sheet);
    } else if (n == "autoFilter") {
      sheet.autofilter = read_auto_filter(context, e);
    } else if (n == "mergeCells") {
      read_merges(e, sheet);
    } else if (n == "printOptions") {
      read_print_options(e, sheet);
    } else if (n == "pageMargins") {
      read_page_margins(e, sheet);
    } else if (n == "pageSetup") {
      if (!sheet_pr_seen) {
        // The flag lives in sheetPr, which a well-formed part writes first; look ahead otherwise.
        if (const XmlElement* pr = root.child("sheetPr")) {
          // The look-ahead reads into a throwaway sheet, so only the flag is used now; sheetPr
          // itself is applied to the real sheet when the loop reaches it.
          Sheet scratch = Sheet::make("");
          fit_to_page = read_sheet_pr(*pr, context.indexed_colors, scratch);
        }
      }
      read_page_setup(e, fit_to_page, sheet);
    } else if (n == "headerFooter") {
      read_header_footer(e, sheet);
    } else if (n == "rowBreaks") {
      sheet.print.row_breaks = collect_breaks(e, kMaxRowBreak);
    } else if (n == "colBreaks") {
      sheet.print.col_breaks = collect_breaks(e, kMaxColBreak);
    } else if (n == "drawing") {
      if (auto d = read_drawing(context, e, rels, sheet); !d) return d;
    } else if (n == "dataValidations") {
      read_validations(e, sheet);
    } else if (n == "extLst") {
      read_extensions(context, e, sheet);
    } else if (n == "conditionalFormatting") {
      read_conditional_formatting(context, e, sheet);
    } else if (n == "hyperlinks") {
      read_hyperlinks(context, rels, e, sheet);
    } else if (n == "tableParts") {
      if (auto t = read_table_parts(context, rels, e, sheet); !t) return t;
    }
  }
  return {};
}

}  // namespace

float column_width_pixels(double width) {
  // Truncated pixels from a width in characters, capped at 255. Example: 10 gives (2560 + 18) /
  // 256 = 10.07, times 7 = 70.49, so 70 px.
  return static_cast<float>(std::trunc(((std::min(width, kMaxColumnWidthChars) * 256 + 18) / 256) * 7));
}

std::expected<Sheet, XlsxError> read_worksheet(XlsxReadContext& context, std::string_view part_path,
                                               std::string_view name) {
  // Two failures are distinct here: a read error is passed on as is, and a part that is simply
  // absent becomes a not-spreadsheet error.
  auto bytes = package::read_part(context.package, part_path, package::kMaxPartBytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) return std::unexpected(XlsxError::not_spreadsheet(fmt::format("missing part {}", part_path)));
  auto rels = package::read_rels(context.package, part_path);
  if (!rels) return std::unexpected(std::move(rels.error()));

  Sheet sheet = Sheet::make(std::string(name));
  SheetDataState state;
  // Row elements are handed to the callbacks as they are met instead of being kept in the returned
  // tree, which holds the sheet's other elements.
  static constexpr std::array<std::string_view, 1> kStreamed = {"row"};
  std::vector<CellFields> cells;
  auto tree = xml::parse_document(
      **bytes, kStreamed,
      [&](XmlElement row) -> std::expected<void, XlsxError> {
        read_sheet_data(context, sheet, state, row);
        return {};
      },
      [&](xml::Tokenizer& tokenizer, const xml::StartTag& tag, size_t depth) {
        return read_plain_row(context, sheet, state, tokenizer, tag, depth, cells);
      });
  // Frees the part's bytes (swapping with an empty string releases the capacity) before the tree
  // is walked.
  std::string().swap(**bytes);
  // A damaged part does not fail the read: the rows parsed so far are kept with a warning, but the
  // walk below is skipped, so none of the sheet's other elements are applied.
  if (!tree) {
    warnings_push(context.warnings, fmt::format("sheet \"{}\" is damaged ({}); kept {} rows", name,
                                                tree.error().message, state.rows_read));
  }
  if (state.dropped != 0) {
    warnings_push(context.warnings,
                  fmt::format("sheet \"{}\": {} cells or rows outside the 1,048,576 × 16,384 grid were dropped", name,
                              state.dropped));
  }
  // Formulas filled down (shared formulas of the file among them) hold one tree between them.
  share_formula_copies(sheet.cells);
  // The context is shared across sheets, so these ids are reset for each sheet before its
  // conditional formats are read.
  context.x14_cf_ids.clear();
  if (tree) {
    if (auto w = walk(context, *tree, *rels, sheet); !w) return std::unexpected(std::move(w.error()));
  }
  // Comment parts are read even when the part was damaged and the walk was skipped.
  if (auto c = read_comment_parts(context, *rels, sheet); !c) return std::unexpected(std::move(c.error()));
  return sheet;
}

}  // namespace tabryn::xlsx
