// Codecs of the style records and colours, for the record tables of other records (a sheet's tab
// colour, conditional-format styles, chart colours).
#pragma once

#include "enums.h"
#include "record.h"
#include "tabryn/model/color.h"
#include "tabryn/model/style.h"

namespace tabryn::json::detail {

// "Auto", {"Rgb": n} or {"Theme": [index, tint]}.
struct ColorCodec {
  static bool read(JsonReader& rd, Color& c);
  static void write(PrettyJsonWriter& w, const Color& c);
  static bool from_value(ValueSource& s, const nlohmann::json& j, Color& c);
  static nlohmann::json to_value(const Color& c);
};

// A number-format code held as a shared text.
struct SharedTextCodec {
  static bool read(JsonReader& rd, SharedText& v);
  static void write(PrettyJsonWriter& w, const SharedText& v);
  static bool from_value(ValueSource& s, const nlohmann::json& j, SharedText& v);
  static nlohmann::json to_value(const SharedText& v);
};

template <>
const RecordDef<Font>& record_def<Font>();
TABRYN_JSON_EXTERN_RECORD(Font)
template <>
const RecordDef<Fill>& record_def<Fill>();
TABRYN_JSON_EXTERN_RECORD(Fill)
template <>
const RecordDef<BorderLine>& record_def<BorderLine>();
TABRYN_JSON_EXTERN_RECORD(BorderLine)
template <>
const RecordDef<Borders>& record_def<Borders>();
TABRYN_JSON_EXTERN_RECORD(Borders)
template <>
const RecordDef<Alignment>& record_def<Alignment>();
TABRYN_JSON_EXTERN_RECORD(Alignment)
template <>
const RecordDef<Protection>& record_def<Protection>();
TABRYN_JSON_EXTERN_RECORD(Protection)
template <>
const RecordDef<Style>& record_def<Style>();
TABRYN_JSON_EXTERN_RECORD(Style)
template <>
const RecordDef<StyleTable>& record_def<StyleTable>();
TABRYN_JSON_EXTERN_RECORD(StyleTable)
template <>
const RecordDef<Theme>& record_def<Theme>();
TABRYN_JSON_EXTERN_RECORD(Theme)

}  // namespace tabryn::json::detail
