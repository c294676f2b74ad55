// Codecs of the sheet objects and of the sheet and workbook records: the record tables live in the
// .cpp file of each record family; this header declares them, and the codecs of the enumerations
// whose variants carry data, so that records of one family can nest records of another.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "enums.h"
#include "jsonobj_deps.h"
#include "record.h"
#include "tabryn/jsonfmt/sheet_objects.h"
#include "tabryn/model/cond_format.h"
#include "tabryn/model/drawing.h"
#include "tabryn/model/geometry.h"
#include "tabryn/model/names.h"
#include "tabryn/model/password_hash.h"
#include "tabryn/model/pivot.h"
#include "tabryn/model/print_settings.h"
#include "tabryn/model/protection.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"
#include "tabryn/model/workbook_settings.h"

namespace tabryn::json::detail {

// ---- record tables (defined next to their records) ----------------------------------------------

template <> const RecordDef<PrintSettings>& record_def<PrintSettings>();
TABRYN_JSON_EXTERN_RECORD(PrintSettings)
template <> const RecordDef<SheetProtection>& record_def<SheetProtection>();
TABRYN_JSON_EXTERN_RECORD(SheetProtection)
template <> const RecordDef<EditRange>& record_def<EditRange>();
TABRYN_JSON_EXTERN_RECORD(EditRange)
template <> const RecordDef<Table>& record_def<Table>();
TABRYN_JSON_EXTERN_RECORD(Table)
template <> const RecordDef<TableColumn>& record_def<TableColumn>();
TABRYN_JSON_EXTERN_RECORD(TableColumn)
template <> const RecordDef<XmlColumnPr>& record_def<XmlColumnPr>();
TABRYN_JSON_EXTERN_RECORD(XmlColumnPr)
template <> const RecordDef<AutoFilter>& record_def<AutoFilter>();
TABRYN_JSON_EXTERN_RECORD(AutoFilter)
template <> const RecordDef<PivotTable>& record_def<PivotTable>();
TABRYN_JSON_EXTERN_RECORD(PivotTable)
template <> const RecordDef<PivotField>& record_def<PivotField>();
TABRYN_JSON_EXTERN_RECORD(PivotField)
template <> const RecordDef<PivotValue>& record_def<PivotValue>();
TABRYN_JSON_EXTERN_RECORD(PivotValue)
template <> const RecordDef<PivotFilter>& record_def<PivotFilter>();
TABRYN_JSON_EXTERN_RECORD(PivotFilter)
template <> const RecordDef<PivotCalcField>& record_def<PivotCalcField>();
TABRYN_JSON_EXTERN_RECORD(PivotCalcField)
template <> const RecordDef<Anchor>& record_def<Anchor>();
TABRYN_JSON_EXTERN_RECORD(Anchor)
template <> const RecordDef<Series>& record_def<Series>();
TABRYN_JSON_EXTERN_RECORD(Series)
template <> const RecordDef<Trendline>& record_def<Trendline>();
TABRYN_JSON_EXTERN_RECORD(Trendline)
template <> const RecordDef<Chart>& record_def<Chart>();
TABRYN_JSON_EXTERN_RECORD(Chart)
template <> const RecordDef<Image>& record_def<Image>();
TABRYN_JSON_EXTERN_RECORD(Image)
template <> const RecordDef<Shape>& record_def<Shape>();
TABRYN_JSON_EXTERN_RECORD(Shape)
template <> const RecordDef<ShapeFormat>& record_def<ShapeFormat>();
TABRYN_JSON_EXTERN_RECORD(ShapeFormat)
template <> const RecordDef<Sparkline>& record_def<Sparkline>();
TABRYN_JSON_EXTERN_RECORD(Sparkline)
template <> const RecordDef<Slicer>& record_def<Slicer>();
TABRYN_JSON_EXTERN_RECORD(Slicer)
template <> const RecordDef<CondFormat>& record_def<CondFormat>();
TABRYN_JSON_EXTERN_RECORD(CondFormat)
template <> const RecordDef<Validation>& record_def<Validation>();
TABRYN_JSON_EXTERN_RECORD(Validation)
template <> const RecordDef<LineInfo>& record_def<LineInfo>();
TABRYN_JSON_EXTERN_RECORD(LineInfo)
template <> const RecordDef<Sheet>& record_def<Sheet>();
TABRYN_JSON_EXTERN_RECORD(Sheet)
template <> const RecordDef<DefinedName>& record_def<DefinedName>();
TABRYN_JSON_EXTERN_RECORD(DefinedName)
template <> const RecordDef<DocProps>& record_def<DocProps>();
TABRYN_JSON_EXTERN_RECORD(DocProps)
template <> const RecordDef<CalcSettings>& record_def<CalcSettings>();
TABRYN_JSON_EXTERN_RECORD(CalcSettings)
template <> const RecordDef<Workbook>& record_def<Workbook>();
TABRYN_JSON_EXTERN_RECORD(Workbook)
template <> const RecordDef<Scenario>& record_def<Scenario>();
TABRYN_JSON_EXTERN_RECORD(Scenario)

// ---- data variants -------------------------------------------------------------------------------

// {"Name": data}: one key naming the variant, then its data, laid out like every object.
template <class F>
void write_data_variant(PrettyJsonWriter& w, std::string_view name, F&& data) {
  w.begin_object();
  w.write_key(name);
  data();
  w.end_object();
}

// "Legacy" with a 16-bit hash, or "Iterated" with its four-key record.
struct PasswordHashCodec {
  static bool read(JsonReader& rd, PasswordHash& v);
  static void write(PrettyJsonWriter& w, const PasswordHash& v);
};

// Four kinds by name, "Polynomial" and "MovingAverage" with their number.
struct TrendlineKindCodec {
  static bool read(JsonReader& rd, TrendlineKind& v);
  static void write(PrettyJsonWriter& w, const TrendlineKind& v);
};

// "Min" and "Max" by name; "Number", "Percent", "Percentile" with a number, "Formula" with a text.
struct CfValueKindCodec {
  static bool read(JsonReader& rd, CfValueKind& v);
  static void write(PrettyJsonWriter& w, const CfValueKind& v);
  static nlohmann::json to_value(const CfValueKind& v);
};

// One key naming one of the 18 rule kinds, whose value is the kind's own record.
struct CfRuleCodec {
  static bool read(JsonReader& rd, CfRule& v);
  static void write(PrettyJsonWriter& w, const CfRule& v);
  static nlohmann::json to_value(const CfRule& v);
};

// The criterion of one filtered column.
struct FilterCriterionCodec {
  static bool read(JsonReader& rd, FilterCriterion& v);
  static void write(PrettyJsonWriter& w, const FilterCriterion& v);
};

// The six page margins as "an array of length 6".
struct MarginsCodec {
  static bool read(JsonReader& rd, Margins& v);
  static void write(PrettyJsonWriter& w, const Margins& v);
  static nlohmann::json to_value(const Margins& v);
};

// A row or column map: decimal keys to LineInfo, a repeated key keeping the later entry.
struct LineMapCodec {
  static bool read(JsonReader& rd, LineMap& v);
  static void write(PrettyJsonWriter& w, const LineMap& v);
};

// A list of [column offset, criterion] pairs (a table's "filter", an autofilter's "criteria").
using FilterEntriesCodec = SeqCodec<PairCodec<U32Codec, FilterCriterionCodec>>;

}  // namespace tabryn::json::detail
