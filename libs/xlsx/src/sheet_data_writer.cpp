// The sheetData element: rows with their records, and each cell's style, value, type and formula.
// Stored cells are walked band by band in row-major order; the few positions that come from
// elsewhere (pictures, spilled values, table header names) are merged in from one sorted list, so
// no ordered map of every cell is built.
#include <algorithm>
#include <charconv>
#include <span>
#include <vector>

#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/dynamic_array.h"
#include "tabryn/xlsx/formula_text.h"
#include "tabryn/xlsx/worksheet_writer.h"
#include "tabryn/xlsx/xml_write.h"
#include "worksheet_parts.h"

namespace tabryn::xlsx::sheet_writer {

namespace {

// Outline levels are capped at 7 on writing as well, the same cap the reader applies, so a level
// of 9 is written as 7.
constexpr uint8_t kMaxOutlineLevel = 7;
// Marks a source in run's merge that has run out; it is larger than any uint32_t row, so the
// minimum of the three sources equals it only once all three are spent.
constexpr uint64_t kNoRow = UINT64_MAX;

// Writes v in decimal with no allocation; 24 bytes hold the 20 digits of UINT64_MAX.
void append_uint(std::string& out, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The text of an error the file can hold; #SPILL!, #CALC! and #CIRC! never get here.
std::string_view error_text(CellError e) { return cell_error_text(e); }

// The value as the file can hold it: a scalar, with the errors the format lacks replaced.
Value file_value(Value v) {
  // Only the top-left element of an array survives: a 2x3 array whose first element is 5 is
  // written as 5, and an array with no rows, columns or data becomes empty.
  if (v.is_array()) {
    const Array& a = v.as_array();
    v = (a.rows > 0 && a.cols > 0 && !a.data.empty()) ? Value(a.data.front()) : Value();
  }
  // #SPILL! and #CALC! become #VALUE!, #CIRC! becomes the number 0, and every other error passes
  // through unchanged.
  if (v.is_error()) {
    switch (v.as_error()) {
      case CellError::Spill:
      case CellError::Calc: return Value::error(CellError::Value);
      case CellError::Circ: return Value::number(0);
      case CellError::Null:
      case CellError::Div0:
      case CellError::Value:
      case CellError::Ref:
      case CellError::Name:
      case CellError::Num:
      case CellError::NA:
      case CellError::GettingData: break;
    }
  }
  return v;
}

// Writes one sheet's rows into out. Along the way it interns text in package's shared strings,
// collects cell pictures and sets package's dynamic_array and full_recalc flags. style_count
// bounds every style index, and an index out of range falls back to 0.
struct SheetDataWriter {
  const Workbook& workbook;
  size_t sheet_index;
  const Sheet& sheet;
  const WorkingMaps& maps;
  PackageParts& package;
  std::string& out;
  size_t style_count;

  // Returns a pointer to the mapped value or null, skipping the lookup entirely when the map is
  // empty.
  template <class Map>
  static const typename Map::mapped_type* find(const Map& m, CellRef at) {
    if (m.empty()) return nullptr;
    auto it = m.find(at);
    return it == m.end() ? nullptr : &it->second;
  }

  // Leaves the start tag open so the caller ends it with "/>" or ">"; rows are zero-based here, so
  // row 0 is written as r="1".
  void write_row_open(uint32_t row, const LineInfo* rec) {
    out += "<row r=\"";
    append_uint(out, uint64_t(row) + 1);
    out += '"';
    if (!rec) return;
    if (rec->style) {
      out += " s=\"";
      // A style index at or beyond the workbook's style count is written as 0.
      out += std::to_string(*rec->style < style_count ? *rec->style : 0);
      out += "\" customFormat=\"1\"";
    }
    if (rec->size) {
      out += " ht=\"";
      // The record keeps its height in pixels (the reader turns points into pixels), so it is
      // turned back into points for ht.
      out += xml::format_number(points_from_pixels(*rec->size));
      out += '"';
      if (rec->custom) out += " customHeight=\"1\"";
    }
    if (rec->hidden) out += " hidden=\"1\"";
    if (rec->outline != 0) {
      out += " outlineLevel=\"";
      out += std::to_string(std::min(rec->outline, kMaxOutlineLevel));
      out += '"';
    }
    if (rec->collapsed) out += " collapsed=\"1\"";
  }

  // Decides whether a row without cells still gets a row element; the fields tested are the same
  // ones read_row_record checks before storing a record.
  static bool record_worth_writing(const LineInfo& rec) {
    return rec.size || rec.style || rec.hidden || rec.collapsed || rec.custom || rec.outline != 0;
  }

  // Called after the cell's attributes: it ends the start tag, writes the value and closes the
  // cell. Text is written as its shared-string index, and empty or array values give a self-closed
  // cell.
  void write_plain(const Value& v) {
    switch (v.kind()) {
      case ValueKind::Number:
        out += "><v>";
        xml::append_number(out, v.as_number());
        out += "</v></c>";
        return;
      case ValueKind::Text:
        out += " t=\"s\"><v>";
        append_uint(out, package.shared_strings.intern(v.as_text()));
        out += "</v></c>";
        return;
      case ValueKind::Bool:
        out += v.as_bool() ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
        return;
      case ValueKind::Error:
        out += " t=\"e\"><v>";
        out += error_text(v.as_error());
        out += "</v></c>";
        return;
      case ValueKind::Empty:
      case ValueKind::Array: out += "/>"; return;
    }
  }

  // A spill anchor from maps comes first, and otherwise a formula that needs a dynamic array gets
  // a one-cell anchor. cm="1" is written only for such an anchor on a formula with no array range
  // of its own, matching the reader, which leaves formula.array unset when cm is present.
  void write_formula(uint32_t row, uint32_t col, const Formula& f, const Value& v) {
    std::optional<RangeRef> anchor;
    if (const RangeRef* r = find(maps.spill_anchors, CellRef{row, col})) {
      anchor = *r;
    } else if (!f.array && needs_dynamic_array(workbook, sheet_index, row, col, f)) {
      anchor = RangeRef::cell(CellRef{row, col});
    }
    if (anchor && !f.array) {
      out += " cm=\"1\"";
      package.dynamic_array = true;
    }
    // Numbers and empty values use the default type, so they get no t attribute.
    switch (v.kind()) {
      case ValueKind::Text: out += " t=\"str\""; break;
      case ValueKind::Bool: out += " t=\"b\""; break;
      case ValueKind::Error: out += " t=\"e\""; break;
      case ValueKind::Empty:
      case ValueKind::Number:
      case ValueKind::Array: break;
    }
    out += '>';
    // The formula's own array range wins over the anchor; either one makes an array formula with
    // its range in A1 form.
    const std::optional<RangeRef>& ref = f.array ? f.array : anchor;
    if (ref) {
      out += "<f t=\"array\" ref=\"";
      out += ref->fmt_a1();
      out += "\">";
    } else {
      out += "<f>";
    }
    xml::append_escaped_text(out, cell_formula_to_file(f));
    out += "</f>";
    switch (v.kind()) {
      case ValueKind::Number:
        out += "<v>";
        xml::append_number(out, v.as_number());
        out += "</v>";
        break;
      case ValueKind::Text:
        out += "<v>";
        // A cached text value is written with _x escapes, which the reader undoes with
        // decode_x_escapes for t="str".
        xml::append_escaped_text(out, xml::encode_x_escapes(v.as_text()));
        out += "</v>";
        break;
      case ValueKind::Bool: out += v.as_bool() ? "<v>1</v>" : "<v>0</v>"; break;
      case ValueKind::Error:
        out += "<v>";
        out += error_text(v.as_error());
        out += "</v>";
        break;
      case ValueKind::Empty:
      // With no cached value to write, the package is marked for a full recalculation.
      case ValueKind::Array: package.full_recalc = true; break;
    }
    out += "</c>";
  }

  // stored is null for positions that come only from the extras list. A picture comes first, then
  // a table header name, then the spilled or stored value.
  void write_cell(uint32_t row, uint32_t col, const Cell* stored) {
    const CellRef at{row, col};
    const uint32_t s = stored && stored->style < style_count ? stored->style : 0;
    out += "<c r=\"";
    append_a1(out, row, col);
    out += '"';
    if (s != 0) {
      out += " s=\"";
      append_uint(out, s);
      out += '"';
    }
    // A picture in a cell: its scalar fallback, and the value-metadata number that leads to the
    // picture's rich value. A picture shared by several cells is listed once.
    if (const auto* picture = find(sheet.cell_pictures, at)) {
      // Pictures are keyed by pointer, and each new one takes the next index. vm is one-based, so
      // the first picture gets vm="1", which the reader's value_picture maps back to index 0.
      const CellPicture* key = picture->get();
      auto [it, fresh] = package.cell_picture_index.try_emplace(key, uint32_t(package.cell_pictures.size()));
      if (fresh) package.cell_pictures.push_back(*picture);
      out += " t=\"e\" vm=\"";
      append_uint(out, uint64_t(it->second) + 1);
      out += "\"><v>#VALUE!</v></c>";
      return;
    }
    // Looked up here but used only after the header-name case, which takes precedence over it.
    const Value* spilled = find(maps.spilled_values, at);
    if (const std::string* header = find(maps.header_names, at)) {
      write_plain(Value::text(*header));
      return;
    }
    // An extra position with no stored cell writes its spilled value, or an empty cell.
    if (!stored) {
      write_plain(spilled ? file_value(*spilled) : Value());
      return;
    }
    // The common case, a stored scalar without formula, needs no copy of the value.
    if (!stored->formula && !spilled && !stored->value.is_array() && !stored->value.is_error()) {
      write_plain(stored->value);
      return;
    }
    // A spilled value replaces the stored one, and the result is reduced to what the file can
    // hold.
    const Value v = file_value(spilled ? *spilled : stored->value);
    if (stored->formula) {
      write_formula(row, col, *stored->formula, v);
    } else {
      write_plain(v);
    }
  }

  void run() {
    // Positions not in the store, sorted and without repeats.
    std::vector<CellRef> extras;
    for (const auto& [at, p] : sheet.cell_pictures) extras.push_back(at);
    for (const auto& [at, v] : maps.spilled_values) extras.push_back(at);
    for (const auto& [at, t] : maps.header_names) extras.push_back(at);
    std::sort(extras.begin(), extras.end());
    extras.erase(std::unique(extras.begin(), extras.end()), extras.end());

    out += "<sheetData>";
    const auto& bands = sheet.cells.bands();
    size_t bi = 0, ri = 0, ei = 0;
    auto rec = sheet.rows.begin();
    for (;;) {
      // The current row of the current band, or null once every band is done.
      const BandRow* stored_row = bi < bands.size() ? &bands[bi].band->rows[ri] : nullptr;
      const uint64_t r_stored = stored_row ? stored_row->row : kNoRow;
      const uint64_t r_extra = ei < extras.size() ? extras[ei].row : kNoRow;
      const uint64_t r_rec = rec != sheet.rows.end() ? rec->first : kNoRow;
      // The next row to write is the smallest among the stored rows, the extras and the row
      // records; each source moves on only when it supplies that row.
      const uint64_t r64 = std::min({r_stored, r_extra, r_rec});
      if (r64 == kNoRow) break;
      const auto row = uint32_t(r64);

      std::span<const CellSlot> slots;
      if (r_stored == r64) {
        slots = stored_row->cells;
        // Moves to the next band when this band's rows are used up.
        if (++ri == bands[bi].band->rows.size()) {
          ++bi;
          ri = 0;
        }
      }
      // Because extras are sorted row-major, this row's extras are the run from ei to ee.
      size_t ee = ei;
      while (ee < extras.size() && extras[ee].row == row) ++ee;
      const LineInfo* info = nullptr;
      if (r_rec == r64) info = &(rec++)->second;

      // A row with neither cells nor extras is written only for a record worth writing, as an
      // empty row element.
      if (slots.empty() && ee == ei) {
        if (info && record_worth_writing(*info)) {
          write_row_open(row, info);
          out += "/>";
        }
        continue;
      }
      write_row_open(row, info);
      out += '>';
      size_t si = 0;
      // Merges the stored slots and the extras by column. When both have a column, the slot is
      // written, since write_cell looks the extras up itself, and the extra is skipped. For
      // example, slots 1 and 4 with extras 4 and 6 give cells 1, 4 and 6.
      while (si < slots.size() || ei < ee) {
        const uint32_t c_slot = si < slots.size() ? slots[si].col : UINT32_MAX;
        const uint32_t c_extra = ei < ee ? extras[ei].col : UINT32_MAX;
        if (c_slot <= c_extra) {
          write_cell(row, c_slot, &slots[si]);
          ++si;
          if (c_extra == c_slot) ++ei;
        } else {
          write_cell(row, c_extra, nullptr);
          ++ei;
        }
      }
      out += "</row>";
    }
    out += "</sheetData>";
  }
};

}  // namespace

// Looks up the sheet by index and takes the style count from the workbook's style table before
// walking the rows.
void write_sheet_data(std::string& out, const Workbook& workbook, size_t sheet_index, const WorkingMaps& maps,
                      PackageParts& package) {
  const Sheet& sheet = *workbook.sheet(sheet_index);
  SheetDataWriter w{workbook, sheet_index, sheet, maps, package, out, workbook.styles.styles.size()};
  w.run();
}

}  // namespace tabryn::xlsx::sheet_writer
