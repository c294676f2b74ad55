// The rows and cells of a worksheet, read one streamed `row` element at a time while the worksheet
// part is parsed; and the ISO 8601 date text reader of date cells.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/formula/expr.h"
#include "tabryn/model/cell_store.h"
#include "tabryn/xlsx/read_context.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
struct Sheet;
}

namespace tabryn::xlsx {

struct SharedFormulaMaster {
  std::string text;
  std::optional<Expr> expr;  // absent when the text does not parse
  uint32_t row = 0;
  uint32_t col = 0;
};

// Ranges of the multi-cell array formulas read so far, indexed by the rows they cover so that a
// sheet with many array formulas is read in linear time. Ranges taller than kMaxIndexedRows, and
// ranges past the index budget, are few in real files and are kept in a list scanned for every
// cell instead; past kMaxListedRanges of those a hostile part's further ranges are not recorded
// (their cells keep their cached values).
class ArrayRanges {
 public:
  static constexpr uint64_t kMaxIndexedRows = 1024;
  static constexpr uint64_t kMaxIndexEntries = 4000000;
  static constexpr size_t kMaxListedRanges = 1000;

  void add(const RangeRef& range);
  // Inside some recorded range and not its top-left cell.
  bool covers_below_anchor(uint32_t row, uint32_t col) const;
  size_t size() const noexcept { return ranges_.size(); }

 private:
  std::vector<RangeRef> ranges_;
  // Row -> indices into ranges_ of the ranges covering that row.
  std::unordered_map<uint32_t, std::vector<uint32_t>> by_row_;
  std::vector<uint32_t> tall_;
  uint64_t index_entries_ = 0;
};

// The per-worksheet state of the sheet data reader.
struct SheetDataState {
  ArrayRanges array_ranges;
  std::unordered_map<uint32_t, SharedFormulaMaster> shared_formulas;
  uint64_t dropped = 0;    // rows and cells outside the grid or with an unreadable position
  uint64_t rows_read = 0;  // `row` elements received
  uint32_t next_row = 0;   // index of the next `row` without `r`
  // Cells of the row being read, waiting to be stored together (scratch kept between rows).
  std::vector<CellSlot> pending;
  uint32_t pending_row = 0;
  // Inline strings of the row being read that are not a plain slice of the part, and the pieces of
  // the one being read.
  std::deque<std::string> inline_texts;
  std::vector<std::string_view> inline_pieces;
};

// The attributes of a `row` element the reader uses, as decoded text (absent when not written).
struct RowFields {
  std::optional<std::string_view> r, ht, custom_height, hidden, outline_level, collapsed, custom_format, s;
};

// What the reader uses of one `c` element: its attributes, the text of its first `v` child, its first
// `f` child (text and attributes) and, for an inline string cell with an `is` child, that string.
struct CellFields {
  std::optional<std::string_view> r, t, s, vm, cm;
  std::optional<std::string_view> v;
  bool has_f = false;
  std::string_view f_text;
  std::optional<std::string_view> f_t, f_ref, f_si;
  std::optional<std::string_view> inline_text;
};

// Reads one `row` element into the sheet's row records and cells. Never fails.
void read_sheet_data(XlsxReadContext& context, Sheet& sheet, SheetDataState& state, const XmlElement& row);
// The same for a row already taken apart into its fields and its `c` elements in document order.
void read_sheet_row(XlsxReadContext& context, Sheet& sheet, SheetDataState& state, const RowFields& row,
                    std::span<const CellFields> cells);

// Reads a `row` element straight from the tokenizer, just past its start tag `tag` (below `depth` open
// elements), without building a tree, when the element has the plain shape nearly every writer
// produces: `c`, `v` and `f` elements and inline strings of texts and runs, attribute values and
// texts needing no decoding, no references or CDATA. Returns true when the row was read and the
// tokenizer stands past its end tag; false, with the tokenizer back where it was, when anything else
// is met, so that the tree reader takes the row. `cells` is scratch space kept between rows.
bool read_plain_row(XlsxReadContext& context, Sheet& sheet, SheetDataState& state, xml::Tokenizer& tokenizer,
                    const xml::StartTag& tag, size_t depth, std::vector<CellFields>& cells);

// The serial of an ISO 8601 date, date-time or time text ("2024-01-15T12:00:00Z", "12:30") in the
// given date system, or nothing.
std::optional<double> parse_date_text(std::string_view text, bool date1904);

}  // namespace tabryn::xlsx
