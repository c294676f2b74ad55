// Pivot-table definitions and slicers. A pivot table record holds only the definition and where its
// report stands; the report's cells are ordinary cells written by the pivot commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/model/drawing.h"

namespace tabryn {

enum class PivotLayout : uint8_t { Compact, Outline, Tabular };
enum class PivotSort : uint8_t { Asc, Desc, None };
enum class DateGroup : uint8_t { None, Years, Quarters, Months, Days };
enum class PivotFunc : uint8_t { Sum, Count, Average, Max, Min, Product, CountNumbers, StdDev, StdDevP, Var, VarP };
enum class ShowAs : uint8_t { Normal, PercentOfGrandTotal, PercentOfColumnTotal, PercentOfRowTotal, RunningTotal, Rank };

// A row or column field.
struct PivotField {
  std::string source_col;  // header text of the source column
  PivotSort sort = PivotSort::Asc;
  DateGroup date_group = DateGroup::None;
  std::vector<std::string> collapsed_items;  // labels whose detail is collapsed
  bool operator==(const PivotField&) const = default;
};

// A value field.
struct PivotValue {
  std::string source_col;
  PivotFunc func = PivotFunc::Sum;
  std::string name;  // caption in the report
  ShowAs show_as = ShowAs::Normal;
  std::optional<std::string> number_format;
  bool operator==(const PivotValue&) const = default;
};

// A report filter; `selected` absent keeps every item.
struct PivotFilter {
  std::string source_col;
  std::optional<std::vector<std::string>> selected;
  bool operator==(const PivotFilter&) const = default;
};

// A field computed from others: "=Sales*0.1", names bare or between single quotes.
struct PivotCalcField {
  std::string name;
  std::string formula;
  bool operator==(const PivotCalcField&) const = default;
};

// A pivot table. Every field has a default (the member initialisers); `PivotTable{}` and
// `PivotTable::make_default()` are the same record, from which readers fill missing keys.
struct PivotTable {
  uint32_t id = 0;  // the pivot table's own number; not counted by Workbook::next_object_id
  std::string name = "PivotTable1";
  std::string source;  // "Sheet1!$A$1:$E$200" or a table name
  CellRef anchor;      // top-left cell of the report
  std::vector<PivotField> rows;     // outermost first
  std::vector<PivotField> columns;  // outermost first
  std::vector<PivotValue> values;
  std::vector<PivotFilter> filters;
  PivotLayout layout = PivotLayout::Compact;
  bool grand_totals_rows = true;
  bool grand_totals_cols = true;
  bool subtotals = true;
  bool subtotals_top = true;
  std::string style = "PivotStyleLight16";
  bool show_headers = true;
  std::optional<RangeRef> last_range;  // cells of the report as last written
  std::vector<PivotCalcField> calculated_fields;
  bool values_on_rows = false;
  std::optional<size_t> values_position;  // place of the value level among the row fields
  bool operator==(const PivotTable&) const = default;

  static PivotTable make_default() { return PivotTable{}; }
};

// A panel of buttons filtering one column of a table, referred to by names.
struct Slicer {
  uint32_t id = 0;  // shares the workbook's object id space
  std::string table;
  std::string column;
  std::string caption;
  Anchor anchor;
  std::optional<std::vector<std::string>> selected;  // absent: filters nothing
  uint32_t columns = 1;  // button columns in the panel
  bool operator==(const Slicer&) const = default;
};

}  // namespace tabryn
