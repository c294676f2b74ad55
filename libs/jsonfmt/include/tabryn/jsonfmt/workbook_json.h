// The JSON workbook as a whole: loading a workbook from the bytes of a file and saving one as the
// file's text, with the records of the workbook level (defined names, document properties,
// calculation settings) and the sheet record.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/jsonfmt/error.h"
#include "tabryn/jsonfmt/records.h"

namespace tabryn {
struct Workbook;
struct Sheet;
struct LineInfo;
struct DefinedName;
struct DocProps;
struct CalcSettings;
struct Scenario;
}  // namespace tabryn

namespace tabryn::json {

// The workbook record of a whole file: one JSON value (object or array form) and nothing after it
// but whitespace. Every fault ends the reading with one message and its position (JsonError::text()
// gives "... at line L column C"); nothing of a partly read workbook survives. Besides the format's
// own checks, an active sheet past the last sheet is refused (a file without sheets may name 0).
// The result is the record as read: its style table's look-up index is not built.
std::expected<Workbook, JsonError> read_workbook_json(std::string_view bytes);

// read_workbook_json followed by what opening a file does with the record: the style table's
// look-up index is rebuilt, and a workbook without sheets is replaced by a new workbook.
std::expected<Workbook, JsonError> load_workbook_json(std::string_view bytes);

// The workbook in the file's pretty layout (two-space indent, keys in declaration order), with no
// line feed after the final "}". Reading the text back gives an equal workbook.
std::string write_workbook_json(const Workbook& wb);
void append_workbook_json(std::string& out, const Workbook& wb);

#define TABRYN_JSON_WORKBOOK_IO(T)                           \
  template <>                                                \
  bool read_json<T>(JsonReader & rd, T & out);               \
  template <>                                                \
  void write_json<T>(PrettyJsonWriter & w, const T& value);

TABRYN_JSON_WORKBOOK_IO(Workbook)
TABRYN_JSON_WORKBOOK_IO(Sheet)
TABRYN_JSON_WORKBOOK_IO(LineInfo)
TABRYN_JSON_WORKBOOK_IO(DefinedName)
TABRYN_JSON_WORKBOOK_IO(DocProps)
TABRYN_JSON_WORKBOOK_IO(CalcSettings)

#undef TABRYN_JSON_WORKBOOK_IO

// The document properties as the reply of the properties command (six texts, keys sorted).
template <>
nlohmann::json to_json_value<DocProps>(const DocProps& value);

}  // namespace tabryn::json
