// Reading and writing the records of the workbook format: styles, colours and the theme, cells and
// their values, references, pictures in cells, the cell store, comments and hyperlinks.
//
// Each record type T listed at the end of this header has:
//   read_json<T>(reader, out)        one value in object or array form from the text;
//   write_json<T>(writer, value)     the object in the pretty layout, keys in declaration order;
// and the types that cross the command boundary (styles and their parts, colours, the enumerations
// inside styles, references, comments, hyperlinks, the conditional-format operator) also have:
//   to_json_value<T>(value)          a JSON value in memory (keys in ascending byte order);
//   from_json_value<T>(value)        the record from a value in memory, or the message (no position).
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/jsonfmt/error.h"
#include "tabryn/jsonfmt/reader.h"
#include "tabryn/jsonfmt/writer.h"

namespace tabryn {
struct Cell;
struct CellPicture;
class CellStore;
struct Comment;
struct Formula;
struct Hyperlink;
struct Color;
struct Font;
struct Fill;
struct BorderLine;
struct Borders;
struct Alignment;
struct Protection;
struct Style;
class StyleTable;
struct Theme;
enum class Underline : uint8_t;
enum class VertAlign : uint8_t;
enum class PatternType : uint8_t;
enum class BorderStyle : uint8_t;
enum class HAlign : uint8_t;
enum class VAlign : uint8_t;
enum class CfOperator : uint8_t;
}  // namespace tabryn

namespace tabryn::json {

template <class T>
bool read_json(JsonReader& rd, T& out);
template <class T>
void write_json(PrettyJsonWriter& w, const T& value);
template <class T>
nlohmann::json to_json_value(const T& value);
template <class T>
std::expected<T, std::string> from_json_value(const nlohmann::json& value);

// The whole text as one record; only whitespace may follow.
template <class T>
std::expected<T, JsonError> from_json_text(std::string_view text) {
  JsonReader rd(text);
  T value{};
  if (!read_document(rd, [&](JsonReader& r) { return read_json<T>(r, value); })) return std::unexpected(rd.error());
  return value;
}

// The record alone in the pretty layout, starting at depth 0.
template <class T>
std::string to_json_text(const T& value) {
  std::string out;
  PrettyJsonWriter w(out);
  write_json<T>(w, value);
  return out;
}

#define TABRYN_JSON_TEXT_IO(T)                               \
  template <>                                                \
  bool read_json<T>(JsonReader & rd, T & out);               \
  template <>                                                \
  void write_json<T>(PrettyJsonWriter & w, const T& value);
#define TABRYN_JSON_VALUE_IO(T)                                      \
  template <>                                                        \
  nlohmann::json to_json_value<T>(const T& value);                   \
  template <>                                                        \
  std::expected<T, std::string> from_json_value<T>(const nlohmann::json& value);

// Styles, colours, theme (the style parts and colours also as values in memory).
TABRYN_JSON_TEXT_IO(Color)
TABRYN_JSON_TEXT_IO(Font)
TABRYN_JSON_TEXT_IO(Fill)
TABRYN_JSON_TEXT_IO(BorderLine)
TABRYN_JSON_TEXT_IO(Borders)
TABRYN_JSON_TEXT_IO(Alignment)
TABRYN_JSON_TEXT_IO(Protection)
TABRYN_JSON_TEXT_IO(Style)
TABRYN_JSON_TEXT_IO(StyleTable)
TABRYN_JSON_TEXT_IO(Theme)
TABRYN_JSON_VALUE_IO(Color)
TABRYN_JSON_VALUE_IO(Font)
TABRYN_JSON_VALUE_IO(Fill)
TABRYN_JSON_VALUE_IO(BorderLine)
TABRYN_JSON_VALUE_IO(Borders)
TABRYN_JSON_VALUE_IO(Alignment)
TABRYN_JSON_VALUE_IO(Protection)
TABRYN_JSON_VALUE_IO(Style)
TABRYN_JSON_VALUE_IO(Underline)
TABRYN_JSON_VALUE_IO(VertAlign)
TABRYN_JSON_VALUE_IO(PatternType)
TABRYN_JSON_VALUE_IO(BorderStyle)
TABRYN_JSON_VALUE_IO(HAlign)
TABRYN_JSON_VALUE_IO(VAlign)
TABRYN_JSON_VALUE_IO(CfOperator)

// Cells, values and references.
TABRYN_JSON_TEXT_IO(Value)
TABRYN_JSON_TEXT_IO(Array)
TABRYN_JSON_TEXT_IO(Formula)
TABRYN_JSON_TEXT_IO(Cell)
TABRYN_JSON_TEXT_IO(CellRef)
TABRYN_JSON_TEXT_IO(RangeRef)
TABRYN_JSON_TEXT_IO(CellPicture)
TABRYN_JSON_TEXT_IO(CellStore)
TABRYN_JSON_VALUE_IO(CellRef)
TABRYN_JSON_VALUE_IO(RangeRef)

// Comments and hyperlinks.
TABRYN_JSON_TEXT_IO(Comment)
TABRYN_JSON_TEXT_IO(Hyperlink)
TABRYN_JSON_VALUE_IO(Comment)
TABRYN_JSON_VALUE_IO(Hyperlink)

#undef TABRYN_JSON_TEXT_IO
#undef TABRYN_JSON_VALUE_IO

// The workbook's named cell styles: an array of [name, Style] pairs.
bool read_cell_styles_json(JsonReader& rd, std::vector<std::pair<std::string, Style>>& out);
void write_cell_styles_json(PrettyJsonWriter& w, const std::vector<std::pair<std::string, Style>>& v);

// A sheet's maps keyed by cell. Comments and hyperlinks are objects keyed by the cell's A1 text
// ("B3"); reading accepts "$" signs and either letter case, and when two keys name one cell the key
// that sorts later wins. Fails with "invalid cell reference `{}`" for a key that is no cell.
bool read_comments_json(JsonReader& rd, std::map<CellRef, Comment>& out);
void write_comments_json(PrettyJsonWriter& w, const std::map<CellRef, Comment>& m);
bool read_hyperlinks_json(JsonReader& rd, std::map<CellRef, Hyperlink>& out);
void write_hyperlinks_json(PrettyJsonWriter& w, const std::map<CellRef, Hyperlink>& m);
// Pictures in cells: an array of [CellRef, CellPicture] pairs in cell order; a later pair for the
// same cell wins; each picture gets a holder of its own.
bool read_cell_pictures_json(JsonReader& rd, std::map<CellRef, std::shared_ptr<const CellPicture>>& out);
void write_cell_pictures_json(PrettyJsonWriter& w, const std::map<CellRef, std::shared_ptr<const CellPicture>>& m);

}  // namespace tabryn::json
