// The state of one ODS import and the handlers that the content walk calls: the package and XML
// rules (ods_package.cpp), the tables, rows and cells (ods_tables.cpp) and the cell values
// (ods_values.cpp).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/import_warnings.h"
#include "tabryn/xlsx/ods_read.h"
#include "xml_ns_walker.h"

namespace tabryn::ods {

inline constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
inline constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
inline constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
inline constexpr std::string_view kManifestNs = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
inline constexpr std::string_view kCalcExtNs = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

enum class ElementKind : uint8_t {
  DocumentContent,
  Body,
  Spreadsheet,
  Table,
  RowGroup,
  Row,
  Cell,
  CoveredCell,
  Paragraph,
  Inline,
  Spaces,
  Tab,
  LineBreak,
  Other,
};

// A finished cell waiting for its row to end. Never a formula.
struct OdsCellRecord {
  Value value;
  uint32_t style = 0;
  uint32_t column = 0;
  uint32_t columns_repeated = 1;
  uint32_t columns_spanned = 1;
  uint32_t rows_spanned = 1;
};

struct OdsRow {
  std::vector<OdsCellRecord> records;
  size_t depth = 0;
  uint32_t repeat = 1;
  uint32_t column = 0;
  // What the records held so far will add to the workbook-wide counters once the row is placed.
  uint64_t pending_cells = 0;
  uint64_t pending_merges = 0;
  uint64_t pending_text_bytes = 0;
};

// The open cell. Kept in the state and reused, so its text buffer is allocated once per import.
struct OdsCell {
  std::string text;
  bool has_value_type = false;
  std::string value_type;
  bool has_value = false;
  std::string value;
  size_t depth = 0;
  size_t paragraph_depth = 0;
  bool in_paragraph = false;
  uint64_t paragraphs = 0;
  uint32_t columns_repeated = 1;
  uint32_t columns_spanned = 1;
  uint32_t rows_spanned = 1;
  bool covered = false;
  bool has_formula = false;
  bool content_seen = false;
  bool space_pending = false;
};

struct OdsReadState {
  Workbook workbook;
  ImportWarnings warnings;
  std::vector<ElementKind> stack;
  bool spreadsheet_seen = false;
  std::optional<Sheet> sheet;
  size_t table_depth = 0;
  uint32_t row_index = 0;
  bool row_open = false;
  OdsRow row;
  bool cell_open = false;
  OdsCell cell;
  std::vector<std::pair<std::string, uint32_t>> format_styles;
  uint64_t cells_total = 0;
  uint64_t merges_total = 0;
  uint64_t text_bytes_total = 0;
  // Scratch buffers reused across elements: unescaped attribute values and one sheet row of cells.
  std::string attr_scratch;
  std::vector<CellSlot> row_slots;
};

// A fresh workbook without sheets and a report holding the data-only note.
OdsReadState import_note();

// The event loop over content.xml.
std::expected<void, XlsxError> parse_content(OdsReadState& state, std::string_view content);

ElementKind element_kind(const xml::NsName& name) noexcept;

// The value of the last attribute in namespace `uri` with local name `local`, unescaped (into
// `storage` when it had to be), or nothing. TooLarge past 1 MiB; a bad reference is InvalidXml.
std::expected<std::optional<std::string_view>, XlsxError> attribute(std::span<const xml::NsAttribute> attributes,
                                                                   std::string_view uri, std::string_view local,
                                                                   std::string& storage);

// The same for an attribute already found (null: none).
std::expected<std::optional<std::string_view>, XlsxError> attribute_value(const xml::NsAttribute* found,
                                                                         std::string& storage);

// The start, end and character-data handlers of the table content.
std::expected<void, XlsxError> read_tables(OdsReadState& state, const xml::NsEvent& ev);
std::expected<void, XlsxError> read_value(OdsReadState& state);
std::expected<void, XlsxError> append_text(OdsReadState& state, std::string_view text);

// The value and style of the finished open cell; may add the unsupported-value sentence and a style.
std::pair<Value, uint32_t> cell_value(OdsReadState& state);

// "ODS: {message}" as invalid XML.
XlsxError xml_error(std::string_view message);

}  // namespace tabryn::ods
