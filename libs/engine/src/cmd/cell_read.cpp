// Reading cells: "sheet.read" returns a rectangle as rows of values, "cell.get" everything known
// about one cell.
#include <algorithm>

#include "cmd/doc_info.h"
#include "cmd/edit_input.h"
#include "reply_json.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"
#include "tabryn/engine/read_range.h"
#include "tabryn/engine/value_json.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::cmd::inspect {

namespace {

// Inclusive on both ends, so rectangles that share only an edge row or column still overlap.
bool overlaps(const RangeRef& a, const RangeRef& b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col &&
         b.start.col <= a.end.col;
}

const char* kind_name(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty: return "empty";
    case ValueKind::Number: return "number";
    case ValueKind::Text: return "text";
    case ValueKind::Bool: return "boolean";
    case ValueKind::Error: return "error";
    case ValueKind::Array: return "array";
  }
  // Reached only for a kind outside the cases above.
  return "empty";
}

}  // namespace

std::expected<nlohmann::json, CmdError> sheet_read(Engine& engine, const nlohmann::json& params) {
  auto read = tabryn::inspect::read_range(engine, params);
  if (!read) return std::unexpected(std::move(read.error()));
  const Document* doc = engine.active_document();
  // read_range has already checked that a document with this sheet exists.
  const Workbook& book = *doc->book;
  const Sheet& sheet = *book.sheets[read->sheet];
  // A null rectangle means the sheet has no used range and no range was asked for.
  if (!read->rect) return nlohmann::json{{"range", nullptr}, {"values", nlohmann::json::array()}};
  const RangeRef range = *read->rect;
  if (range.rows() * range.cols() > kMaxReadCells) {
    return std::unexpected(
        CmdError::invalid_params("sheet.read", "range larger than 1,000,000 cells; read it in parts"));
  }

  const bool formulas = params::get_bool(params, "formulas").value_or(false);
  const bool formatted = params::get_bool(params, "formatted").value_or(false);
  nlohmann::json rows = nlohmann::json::array();
  rows.get_ref<nlohmann::json::array_t&>().reserve(range.rows());
  // The loops stop with a break after the end row or column rather than testing past it, so end +
  // 1 is never computed.
  for (uint32_t r = range.start.row;; ++r) {
    nlohmann::json row = nlohmann::json::array();
    row.get_ref<nlohmann::json::array_t&>().reserve(range.cols());
    for (uint32_t c = range.start.col;; ++c) {
      const Cell* cell = sheet.cells.get(r, c);
      // Formula cells give their formula text whenever formulas are asked for, even if formatted
      // output is also requested.
      if (formulas && cell && cell->formula) {
        row.push_back("=" + cell->formula->text);
      } else if (formulas && !formatted && cell && cell->value.is_text()) {
        // The text typing reads back as this text, so a read-modify-write loop keeps texts texts.
        row.push_back(edit::cell_input_text(book, *cell));
      } else if (!formatted) {
        row.push_back(value_to_json(sheet.cell_value(r, c)));
      } else {
        // Formatted output gives the text as the cell shows it rather than its value.
        row.push_back(display::cell_shown_text(book, sheet, r, c));
      }
      if (c == range.end.col) break;
    }
    rows.push_back(std::move(row));
    if (r == range.end.row) break;
  }
  return nlohmann::json{{"range", range.fmt_a1()}, {"sheet", sheet.name}, {"values", std::move(rows)}};
}

}  // namespace tabryn::cmd::inspect

namespace tabryn::inspect {

std::expected<ReadRange, CmdError> read_range(const Engine& engine, const nlohmann::json& params) {
  auto sheet_index = params::resolve_sheet(engine, params);
  if (!sheet_index) return std::unexpected(std::move(sheet_index.error()));
  const Document* doc = engine.active_document();
  if (!doc || *sheet_index >= doc->book->sheets.size()) return std::unexpected(CmdError::no_workbook());
  const Sheet& sheet = *doc->book->sheets[*sheet_index];

  const std::optional<RangeRef> used = sheet.used_range();
  RangeRef range;
  if (const nlohmann::json* r = params::get(params, "range"); r && r->is_string()) {
    auto ranges = params::resolve_range(engine, params);
    if (!ranges) return std::unexpected(std::move(ranges.error()));
    // A range string that resolves to no ranges falls back to the single cell at CellRef{}.
    range = ranges->empty() ? RangeRef::cell(CellRef{}) : ranges->front();
  } else if (used) {
    range = *used;
  } else {
    return ReadRange{*sheet_index, std::nullopt};
  }

  const bool whole_cols = range.start.row == 0 && range.end.row == kLastRow;
  const bool whole_rows = range.start.col == 0 && range.end.col == kLastCol;
  // Whole-column or whole-row references are clipped to the used range. Example: C:C with used
  // B2:D10 becomes C2:C10, while A:A does not overlap and becomes its first cell, A1.
  if (used && (whole_cols || whole_rows)) {
    if (cmd::inspect::overlaps(range, *used)) {
      range = RangeRef{{std::max(range.start.row, used->start.row), std::max(range.start.col, used->start.col)},
                       {std::min(range.end.row, used->end.row), std::min(range.end.col, used->end.col)}};
    } else {
      range = RangeRef::cell(range.start);
    }
  }
  return ReadRange{*sheet_index, range};
}

}  // namespace tabryn::inspect

namespace tabryn::cmd::inspect {

std::expected<nlohmann::json, CmdError> cell_get(Engine& engine, const nlohmann::json& params) {
  auto sheet_index = params::resolve_sheet(engine, params);
  if (!sheet_index) return std::unexpected(std::move(sheet_index.error()));
  const Document* doc = engine.active_document();
  if (!doc || *sheet_index >= doc->book->sheets.size()) return std::unexpected(CmdError::no_workbook());
  auto given = params::resolve_cell(engine, params, "cell", *sheet_index);
  if (!given) return std::unexpected(std::move(given.error()));
  // Without a "cell" parameter, the cell under the active selection is used.
  const CellRef at = given->value_or(doc->selection.active);
  const Workbook& book = *doc->book;
  const Sheet& sheet = *book.sheets[*sheet_index];

  const Cell* cell = sheet.cells.get(at.row, at.col);
  const Value value = sheet.cell_value(at.row, at.col);
  auto picture = sheet.cell_pictures.find(at);
  const bool has_picture = picture != sheet.cell_pictures.end() && picture->second;

  nlohmann::json spilled_from = nullptr;
  // Finds a spill anchor other than this cell whose spill covers it. For an anchor, spilledFrom
  // stays null and "spill" reports its own range instead.
  for (const auto& [anchor, rect] : sheet.spill_ranges) {
    if (anchor != at && rect.contains(at)) {
      spilled_from = anchor.fmt_a1();
      break;
    }
  }
  nlohmann::json spill = nullptr;
  if (auto it = sheet.spill_ranges.find(at); it != sheet.spill_ranges.end()) spill = it->second.fmt_a1();
  nlohmann::json merge = nullptr;
  if (auto m = sheet.merge_at(at.row, at.col)) merge = m->fmt_a1();
  nlohmann::json comment = nullptr;
  if (auto it = sheet.comments.find(at); it != sheet.comments.end()) comment = reply::comment_json(it->second);
  nlohmann::json link = nullptr;
  if (auto it = sheet.hyperlinks.find(at); it != sheet.hyperlinks.end()) link = reply::hyperlink_json(it->second);
  nlohmann::json pic = nullptr;
  if (has_picture) {
    const CellPicture& p = *picture->second;
    pic = {{"alt", p.alt}, {"bytes", p.data.size()}, {"mime", p.mime}};
  }

  nlohmann::json j = nlohmann::json::object();
  j["cell"] = at.fmt_a1();
  j["comment"] = std::move(comment);
  j["formula"] = cell && cell->formula ? nlohmann::json("=" + cell->formula->text) : nlohmann::json(nullptr);
  j["hyperlink"] = std::move(link);
  // The input text is empty for a cell holding a picture or for a cell with nothing stored.
  j["input"] = has_picture || !cell ? std::string() : edit::cell_input_text(book, *cell);
  j["merge"] = std::move(merge);
  j["picture"] = std::move(pic);
  j["spill"] = std::move(spill);
  j["spilledFrom"] = std::move(spilled_from);
  j["style"] = reply::style_json(display::effective_style(book, sheet, at.row, at.col));
  j["text"] = display::cell_shown_text(book, sheet, at.row, at.col);
  // A picture overrides the value's kind in the reported type.
  j["type"] = has_picture ? "picture" : kind_name(value);
  j["value"] = value_to_json(value);
  return j;
}

}  // namespace tabryn::cmd::inspect
