// Codecs of cell values, cells and references, for the record tables of other records.
#pragma once

#include "enums.h"
#include "record.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/model/cell.h"
#include "tabryn/model/drawing.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/shared_bytes.h"

namespace tabryn::json::detail {

// A cell value: {"t": tag, "v": content} (content absent for Empty), or [tag, content]. The
// content may come before the tag; it is then held as a value in memory until the tag is read.
// from_value reads a value nested in such held content.
struct CellValueCodec {
  static bool read(JsonReader& rd, Value& v);
  static void write(PrettyJsonWriter& w, const Value& v);
  static bool from_value(ValueSource& s, const nlohmann::json& j, Value& v);
};

// A cell's formula record: null or {"text", "array"}, each read into a holder of its own.
struct FormulaRefCodec {
  static bool read(JsonReader& rd, FormulaRef& f);
  static void write(PrettyJsonWriter& w, const FormulaRef& f);
};

// Bytes as one Base64 string (standard alphabet, "=" padding, read leniently).
struct Base64Codec {
  static bool read(JsonReader& rd, SharedBytes& b);
  static void write(PrettyJsonWriter& w, const SharedBytes& b);
};

// Every cell read from a file lies on the sheet (row below kMaxRows, column below kMaxCols) and every
// range runs from its top-left to its bottom-right cell: consumers index rows and columns with them.
// Each returns the message for a value that breaks the rule, or nothing. record_def<CellRef> and
// record_def<RangeRef> apply them, so every reader of those records does.
std::optional<std::string> row_key_fault(uint32_t row);
std::optional<std::string> col_key_fault(uint32_t col);
std::optional<std::string> cell_ref_fault(const CellRef& c);
std::optional<std::string> range_ref_fault(const RangeRef& r);

template <>
const RecordDef<CellRef>& record_def<CellRef>();
TABRYN_JSON_EXTERN_RECORD(CellRef)
template <>
const RecordDef<RangeRef>& record_def<RangeRef>();
TABRYN_JSON_EXTERN_RECORD(RangeRef)
template <>
const RecordDef<Array>& record_def<Array>();
TABRYN_JSON_EXTERN_RECORD(Array)
template <>
const RecordDef<Formula>& record_def<Formula>();
TABRYN_JSON_EXTERN_RECORD(Formula)
template <>
const RecordDef<Cell>& record_def<Cell>();
TABRYN_JSON_EXTERN_RECORD(Cell)
template <>
const RecordDef<CellPicture>& record_def<CellPicture>();
TABRYN_JSON_EXTERN_RECORD(CellPicture)

}  // namespace tabryn::json::detail
