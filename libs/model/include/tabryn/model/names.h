// Defined names, tables with their columns, and filters (the sheet's autofilter and each table's
// own criteria). Plain value records: their owners copy them deeply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/model/color.h"

namespace tabryn {

struct DefinedName {
  std::string name;                  // compared by ASCII case folding
  std::optional<size_t> scope;       // sheet index; absent for a workbook-level name
  std::string formula;               // without a leading "="
  std::string comment;
  bool hidden = false;

  // True when the formula, after any leading "=" characters and then white space, begins with
  // "lambda(" in any ASCII letter case.
  bool is_lambda() const noexcept;
  bool operator==(const DefinedName&) const = default;
};

enum class TotalsFunc : uint8_t { None, Average, Count, CountNums, Max, Min, Sum, StdDev, Var, Custom };

struct XmlColumnPr {
  uint32_t map_id = 0;
  std::string xpath;
  std::string data_type;
  bool denormalized = false;
  bool operator==(const XmlColumnPr&) const = default;
};

struct TableColumn {
  std::string name;
  TotalsFunc totals = TotalsFunc::None;
  std::optional<std::string> totals_label;
  std::optional<std::string> formula;      // calculated-column formula
  std::optional<std::string> unique_name;
  std::optional<XmlColumnPr> xml;
  bool operator==(const TableColumn&) const = default;
};

// One comparison of a Custom criterion: operator text ("=", "<>", "<", "<=", ">", ">=") and value.
using FilterComparison = std::pair<std::string, std::string>;

struct FilterCriterion {
  enum class Kind : uint8_t { Values, Custom, Top10, AboveAverage, FillColor, FontColor, Icon };

  Kind kind = Kind::Values;
  // Values
  std::vector<std::string> values;
  bool blanks = false;
  // Custom (`and_` is ignored when `b` is absent)
  FilterComparison a;
  std::optional<FilterComparison> b;
  bool and_ = false;
  // Top10
  bool bottom = false;
  bool percent = false;
  uint32_t count = 0;
  // AboveAverage
  bool above = false;
  // FillColor, FontColor
  Color color;
  // Icon
  std::string set;
  std::optional<uint32_t> id;

  static FilterCriterion make_values(std::vector<std::string> values, bool blanks);
  static FilterCriterion make_custom(FilterComparison a, std::optional<FilterComparison> b, bool and_);
  static FilterCriterion make_top10(bool bottom, bool percent, uint32_t count);
  static FilterCriterion make_above_average(bool above);
  static FilterCriterion make_fill_color(Color c);
  static FilterCriterion make_font_color(Color c);
  static FilterCriterion make_icon(std::string set, std::optional<uint32_t> id);

  // Equal kinds with equal payloads of that kind.
  bool operator==(const FilterCriterion& o) const;
};

// (column offset from the first column of the range, criterion), in the order set or read.
using FilterEntry = std::pair<uint32_t, FilterCriterion>;

struct AutoFilter {
  RangeRef range;  // the first row is the header row with the buttons
  std::vector<FilterEntry> criteria;
  bool operator==(const AutoFilter&) const = default;
};

struct Table {
  uint32_t id = 0;
  std::string name;
  RangeRef range;  // header and totals rows included
  bool header_row = true;
  bool totals_row = false;
  std::vector<TableColumn> columns;
  std::string style;
  bool banded_rows = false;
  bool banded_cols = false;
  bool first_col = false;
  bool last_col = false;
  bool filter_button = false;
  std::vector<FilterEntry> filter;
  std::optional<std::string> table_type;
  std::optional<uint32_t> connection_id;
  // Set by an edit that removes the table's range (rows or columns deleted under it) and pruned
  // afterwards; a one-cell table at A1 stays a real table. Never written to files.
  bool deleted = false;

  // The index of the first column whose name equals `name` under ASCII case folding.
  std::optional<size_t> find_column(std::string_view name) const noexcept;
  // The data rows (without header and totals rows), or nothing when there are none.
  std::optional<std::pair<uint32_t, uint32_t>> data_rows() const noexcept;
  bool operator==(const Table&) const = default;
};

}  // namespace tabryn
