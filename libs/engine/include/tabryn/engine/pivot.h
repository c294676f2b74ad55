// The pivot report engine: sheet reference texts, resolving a pivot's source, the distinct items of
// its fields, aggregation and show-as, calculated fields, the report grid, placing the report on its
// sheet and the series of the charts bound to it. Nothing is cached between calls: every command
// that needs a report resolves the source and builds the report again.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/formula/expr.h"
#include "tabryn/model/color.h"
#include "tabryn/model/drawing.h"
#include "tabryn/model/pivot.h"

namespace tabryn {

struct Workbook;

// ---- sheet reference texts ----

// The sheet name as it goes before "!" (formula::quote_sheet_name: bare, or quoted with "''").
std::string quote_sheet_name(std::string_view name);
// Every `ch` in `text` replaced by `escape`.
std::string escape_quote_char(std::string_view text, char ch, std::string_view escape);
// Every non-overlapping "''" replaced by "'".
std::string unescape_quotes(std::string_view text);
// (sheet name unquoted, rest) of "Sheet!A1", "'My Sheet'!A1" or "[Book1]Sheet1!A1"; nothing without
// a "!" or when either side is empty. The rest is not checked to be a reference.
std::optional<std::pair<std::string, std::string>> split_sheet_reference(std::string_view text);
// "Sheet!$A$1:$B$2", both corners even for one cell.
std::string format_absolute_range(std::string_view sheet, const RangeRef& range);
// The cells of one column (first column + offset) at first row + each row offset, cut into runs of
// consecutive offsets in the order given: "Sheet!$C$5", "Sheet!$C$5:$C$9" or "(area,area)". Nothing
// for no offsets or when a row or column passes the 32-bit range.
std::optional<std::string> format_sheet_reference(std::string_view sheet, uint32_t first_row, uint32_t first_col,
                                                  uint32_t col_offset, std::span<const uint32_t> row_offsets);
// "A1:B2,D4".
std::string format_range_list(std::span<const RangeRef> ranges);

namespace pivot {

// ---- limits ----

inline constexpr uint64_t kMaxSourceCells = 10000000;
inline constexpr uint32_t kMaxNameDepth = 4;
inline constexpr size_t kMaxAxisFields = 32;
inline constexpr size_t kMaxValueFields = 256;
inline constexpr size_t kMaxCalcFields = 256;
inline constexpr uint32_t kMaxCalcDepth = 64;
inline constexpr size_t kMaxCalcFormulaBytes = 8192;
inline constexpr uint32_t kMaxDataColumns = 16384;
inline constexpr size_t kMaxAccumulatorKeys = 5000000;
inline constexpr uint64_t kMaxReportCells = 2000000;
inline constexpr uint32_t kMaxReportRows = 1048576;
inline constexpr size_t kMaxChartRows = 10000;
inline constexpr uint8_t kMaxPlacedIndent = 15;
inline constexpr double kMaxColumnWidth = 320;

inline constexpr std::string_view kBadReference = "The reference isn't valid.";
inline constexpr std::string_view kWillNotFit = "The PivotTable report will not fit on the sheet.";
inline constexpr std::string_view kTooLarge = "The PivotTable report is too large.";

// ---- sources ----

// One source cell, typed: a number, an index into the source's text table, a boolean (0 or 1) or an
// error kind. Texts are held once per distinct spelling, so a column of a million repeated labels
// costs no reference count per cell and finds its items by integer.
enum class SourceKind : uint8_t { Empty, Number, Text, Bool, Error };
struct SourceCell {
  double number = 0;
  uint32_t index = 0;  // text index, boolean as 0 or 1, or the error kind's number
  SourceKind kind = SourceKind::Empty;
};

// One column of the kept rows: the kinds, and beside them the payloads (a number's bits or the
// index), nine bytes a cell.
struct SourceColumn {
  std::vector<SourceKind> kinds;
  std::vector<uint64_t> payloads;

  size_t size() const noexcept { return kinds.size(); }
  SourceCell at(size_t row) const noexcept {
    const SourceKind k = kinds[row];
    if (k == SourceKind::Number) return SourceCell{std::bit_cast<double>(payloads[row]), 0, k};
    return SourceCell{0, uint32_t(payloads[row]), k};
  }
};

// A pivot's source as read from the workbook, column by column: only the data rows that hold
// something are kept, in sheet order, and array values stand as their first element.
struct PivotSource {
  std::vector<std::string> names;    // one unique field name per column
  std::vector<std::string> formats;  // number format of each column's first data cell
  std::vector<bool> numeric;
  std::vector<bool> dates;
  std::vector<Value> texts;           // each distinct text once (byte for byte), first met first
  std::vector<SourceColumn> columns;  // `width` columns of `rows` cells
  size_t rows = 0;
  size_t width = 0;
  size_t sheet = 0;
  RangeRef range;

  size_t row_count() const noexcept { return rows; }
  // The cell at (kept row, column); an empty cell outside the source.
  SourceCell cell(size_t row, size_t col) const noexcept {
    return col < columns.size() && row < columns[col].size() ? columns[col].at(row) : SourceCell{};
  }
  // The cell as a value (texts share the table's copy).
  Value value(size_t row, size_t col) const;
};

// The sheet and rectangle a source text names (sheet range, bare range, table or defined name).
std::expected<std::pair<size_t, RangeRef>, std::string> locate_source(const Workbook& wb, std::string_view text,
                                                                      size_t default_sheet, uint32_t depth = 0);
// Locates, checks and reads a source.
std::expected<PivotSource, std::string> resolve_source(const Workbook& wb, std::string_view text,
                                                       size_t default_sheet);

// ---- field lookups ----

struct ValueFieldRef {
  bool calculated = false;  // false: a source column
  size_t index = 0;
  const PivotValue* value = nullptr;
};
struct FilterFieldRef {
  const PivotFilter* filter = nullptr;
  size_t column = 0;
  DateGroup group = DateGroup::None;
  bool filter_only = false;  // stands in the filter area
};
std::optional<ValueFieldRef> field_index_by_name(std::span<const std::string> source_names,
                                                 std::span<const std::string> calc_names, const PivotValue& value);
std::optional<FilterFieldRef> filter_field_by_name(std::span<const std::string> source_names, const PivotTable& p,
                                                   const PivotFilter& filter);
// The first name equal to `name` (ASCII case ignored, equal byte length, nothing trimmed).
std::optional<size_t> field_position(std::span<const std::string> names, std::string_view name);
// A formula text literal: the text between double quotes, each double quote doubled.
std::string quote_text_literal(std::string_view text);

// ---- items ----

enum class ItemKind : uint8_t { Number, Text, Bool, Error, Blank };

struct PivotItem {
  std::string label;
  std::string sort_text;
  Value value;
  double number = 0;
  uint32_t first_row = 0;
  bool formatted = false;
  ItemKind kind = ItemKind::Blank;
};

// (item key, item) of a cell value of a field with its grouping and number format.
std::pair<std::string, PivotItem> item_label(DateSystem ds, const Value& v, DateGroup group, std::string_view format,
                                             uint32_t row);
// The label a filter compares with its selected texts.
std::string filter_label(const Workbook& wb, const Value& v, DateGroup group, std::string_view format);
// Orders two items of one field: negative, zero or positive.
int compare_items(const PivotItem& a, const PivotItem& b, PivotSort sort);

using AxisKey = std::vector<uint32_t>;

struct ItemNode {
  uint32_t item = 0;
  std::vector<ItemNode> children;
};

// ---- aggregation ----

struct PivotAccumulator {
  uint64_t count = 0;
  uint64_t number_count = 0;
  double sum = 0;
  double product = 0;
  double min = 0;
  double max = 0;
  double mean = 0;
  double sq_dev = 0;
  std::optional<CellError> first_error;

  // Counts a value. `deviations` keeps the running mean and squared deviations, which only the
  // standard deviations and variances read; the other functions skip the division per value.
  void add(const Value& v, bool deviations = true) noexcept;
  // The same for a source cell.
  void add(const SourceCell& c, bool deviations = true) noexcept {
    switch (c.kind) {
      case SourceKind::Empty: return;
      case SourceKind::Number: add_number(c.number, deviations); return;
      case SourceKind::Error:
        ++count;
        if (!first_error) first_error = CellError(c.index);
        return;
      case SourceKind::Text:
      case SourceKind::Bool:
        ++count;
        return;
    }
  }
  void add_number(double x, bool deviations) noexcept {
    ++count;
    sum += x;
    if (number_count == 0) {
      product = min = max = x;
    } else {
      product *= x;
      min = std::min(min, x);
      max = std::max(max, x);
    }
    ++number_count;
    if (!deviations) return;
    double d = x - mean;
    mean += d / double(number_count);
    sq_dev += d * (x - mean);
  }
  // The summary by `func` (Count and CountNumbers never give an error).
  Value finish(PivotFunc func) const;
};

// The share of `v` in `total` (a fraction); errors of either pass through.
Value percent_of(const Value& v, const std::optional<Value>& total);
// The number format of each value field's cells, or none for General.
std::vector<std::optional<std::string>> value_number_formats(std::span<const ValueFieldRef> slots,
                                                             std::span<const std::string> source_formats);

// ---- calculated fields ----

struct CalcFormula {
  std::vector<std::string> fields;  // as stored, in order of first use; field i is written "__pcf{i}"
  Expr expr;
};
struct CompiledCalcFields {
  std::vector<std::string> names;
  std::vector<std::expected<CalcFormula, std::string>> formulas;
};
// Parses a calculated-field formula whose names are resolved with resolve_calc_name over the source
// and calculated-field names; the message for the user on failure.
std::expected<CalcFormula, std::string> parse_calc_formula(std::string_view text,
                                                           std::span<const std::string> source_names,
                                                           std::span<const std::string> calc_names);
std::optional<std::string> resolve_calc_name(std::span<const std::string> source_names,
                                             std::span<const std::string> calc_names, std::string_view name);
CompiledCalcFields compile_calc_fields(const PivotTable& p, std::span<const std::string> source_names);
std::optional<size_t> calc_field_index(const CompiledCalcFields& c, std::string_view name);
std::vector<std::string> calc_field_sources(const CompiledCalcFields& c, size_t index);
bool calc_field_cycle(const CompiledCalcFields& c, size_t index);
// Evaluates calculated field `index` for one report cell; `input(name)` gives a source field's value
// (its sum over the cell's rows).
Value eval_calc_field(const CompiledCalcFields& c, const Workbook& wb, size_t index,
                      const std::function<Value(std::string_view)>& input);

// ---- the report grid ----

enum class ReportRowKind : uint8_t { Item = 0, ParentItem = 1, Filter = 2, Spacer = 3, Header = 4, Subtotal = 6,
                                     GrandTotal = 7, Placeholder = 8 };
enum class ReportCellKind : uint8_t { Blank, Caption, RowLabel, ColumnLabel, Value, Subtotal, GrandTotal, Filter,
                                      Placeholder };

struct ReportCell {
  Value value;
  std::optional<std::string> number_format;
  ReportCellKind kind = ReportCellKind::Blank;
  uint8_t indent = 0;
};

struct PivotReport {
  std::vector<std::vector<ReportCell>> rows;
  std::vector<ReportRowKind> row_kinds;
  std::vector<uint32_t> value_rows;
  std::vector<std::pair<uint32_t, std::string>> series;
  std::optional<uint32_t> label_column;
  uint32_t first_header_row = 0;
  uint32_t width = 1;

  // Appends a row of `width` blank cells; "The PivotTable report is too large." past the limits.
  std::expected<uint32_t, std::string> push_row(ReportRowKind kind);
  // Replaces a cell; outside the grid it does nothing.
  void set_cell(uint32_t row, uint32_t col, Value value, ReportCellKind kind, uint8_t indent = 0,
                std::optional<std::string> number_format = std::nullopt);
};

// Builds the report of `p`, whose source is resolved with `sheet` as its default sheet. A source the
// caller resolved from the same text over the same cells may be handed in; it is used when the text
// still names its sheet and rectangle, and the source is read again otherwise.
std::expected<PivotReport, std::string> build_report(const Workbook& wb, const PivotTable& p, size_t sheet,
                                                     const PivotSource* resolved_source = nullptr);

// ---- placing ----

struct StyleColors {
  Color header_fill;
  Color header_font;
  Color rule;
  Color band_fill;
};
StyleColors style_family(std::string_view style);

// Builds and writes the report of the pivot at (sheet, position), refusing overlaps, protected sheets
// and (without `replace`) data in the way; records and returns the rectangle written.
std::expected<RangeRef, std::string> place_report(Workbook& wb, size_t sheet, size_t position, bool replace,
                                                  const PivotSource* resolved_source = nullptr);

// ---- PivotCharts ----

// "Sheet!PivotName", the sheet quoted as before any "!".
std::string chart_link_text(std::string_view sheet, std::string_view pivot_name);
bool chart_bound_to(std::string_view link, std::string_view sheet, std::string_view pivot_name);
// The series of a chart over the report placed with its top-left cell at (first_row, first_col).
std::vector<Series> chart_series(std::string_view sheet, uint32_t first_row, uint32_t first_col,
                                 const PivotReport& report);
// Replaces the series of every chart bound to the pivot.
void refresh_bound_charts(Workbook& wb, std::string_view sheet, std::string_view pivot_name, uint32_t first_row,
                          uint32_t first_col, const PivotReport& report);

}  // namespace pivot
}  // namespace tabryn
