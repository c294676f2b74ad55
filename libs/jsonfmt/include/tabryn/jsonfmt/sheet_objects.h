// Reading and writing the sheet objects of the workbook format: page setup, protection and allowed
// edit ranges, tables and filters, pivot tables, charts with their series and trendlines, pictures,
// shapes, sparklines, slicers, conditional formats and data validation, with the drawing anchor and
// the password hash they share.
//
// Each type below has read_json<T> and write_json<T> (see records.h for the contract: one value in
// object or array form; the pretty object with keys in declaration order). Records whose keys may be
// absent take the format's defaults; a failure carries the format's message and its position.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "tabryn/jsonfmt/records.h"

namespace tabryn {
struct PrintSettings;
struct SheetProtection;
struct EditRange;
struct PasswordHash;
struct Table;
struct TableColumn;
struct XmlColumnPr;
struct AutoFilter;
struct FilterCriterion;
struct PivotTable;
struct PivotField;
struct PivotValue;
struct PivotFilter;
struct PivotCalcField;
struct Anchor;
struct Series;
struct Trendline;
struct TrendlineKind;
struct Chart;
struct Image;
struct Shape;
struct ShapeFormat;
struct Sparkline;
struct Slicer;
struct CondFormat;
struct CfRule;
struct CfValueKind;
struct Validation;
}  // namespace tabryn

namespace tabryn::json {

#define TABRYN_JSON_OBJECT_IO(T)                             \
  template <>                                                \
  bool read_json<T>(JsonReader & rd, T & out);               \
  template <>                                                \
  void write_json<T>(PrettyJsonWriter & w, const T& value);

TABRYN_JSON_OBJECT_IO(PrintSettings)
TABRYN_JSON_OBJECT_IO(SheetProtection)
TABRYN_JSON_OBJECT_IO(EditRange)
TABRYN_JSON_OBJECT_IO(PasswordHash)
TABRYN_JSON_OBJECT_IO(Table)
TABRYN_JSON_OBJECT_IO(TableColumn)
TABRYN_JSON_OBJECT_IO(XmlColumnPr)
TABRYN_JSON_OBJECT_IO(AutoFilter)
TABRYN_JSON_OBJECT_IO(FilterCriterion)
TABRYN_JSON_OBJECT_IO(PivotTable)
TABRYN_JSON_OBJECT_IO(PivotField)
TABRYN_JSON_OBJECT_IO(PivotValue)
TABRYN_JSON_OBJECT_IO(PivotFilter)
TABRYN_JSON_OBJECT_IO(PivotCalcField)
TABRYN_JSON_OBJECT_IO(Anchor)
TABRYN_JSON_OBJECT_IO(Series)
TABRYN_JSON_OBJECT_IO(Trendline)
TABRYN_JSON_OBJECT_IO(TrendlineKind)
TABRYN_JSON_OBJECT_IO(Chart)
TABRYN_JSON_OBJECT_IO(Image)
TABRYN_JSON_OBJECT_IO(Shape)
TABRYN_JSON_OBJECT_IO(ShapeFormat)
TABRYN_JSON_OBJECT_IO(Sparkline)
TABRYN_JSON_OBJECT_IO(Slicer)
TABRYN_JSON_OBJECT_IO(CondFormat)
TABRYN_JSON_OBJECT_IO(CfRule)
TABRYN_JSON_OBJECT_IO(CfValueKind)
TABRYN_JSON_OBJECT_IO(Validation)

#undef TABRYN_JSON_OBJECT_IO

// The page setup as the reply of the page-setup command: the same 24 keys, margins widened to
// double precision unchanged (0.7 shows as 0.699999988079071), a margin that is not finite as null.
template <>
nlohmann::json to_json_value<PrintSettings>(const PrintSettings& value);
// A conditional-format rule and a threshold as values for command replies: the file's shapes, the
// style and colours as their reply values.
template <>
nlohmann::json to_json_value<CfRule>(const CfRule& value);
template <>
nlohmann::json to_json_value<CfValueKind>(const CfValueKind& value);

}  // namespace tabryn::json
