// The fill commands: Fill Down, Right, Up and Left, AutoFill (the fill handle), the Series dialog's
// fill and flash fill. Each runs one commit around the fill engine.
#include <algorithm>

#include "cmd/edit_fill_find.h"
#include "ops/flash_fill.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/fill.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::edit {

namespace {

// Same rule as the clear commands: per axis, the larger start and the smaller end, and nullopt
// when a start passes its end.
std::optional<RangeRef> intersect(const RangeRef& a, const RangeRef& b) {
  const RangeRef r{{std::max(a.start.row, b.start.row), std::max(a.start.col, b.start.col)},
                   {std::min(a.end.row, b.end.row), std::min(a.end.col, b.end.col)}};
  if (r.start.row > r.end.row || r.start.col > r.end.col) return std::nullopt;
  return r;
}

// Cell count of a range, compared against fill::kMaxFillCells.
uint64_t cells_of(const RangeRef& r) { return r.rows() * r.cols(); }

}  // namespace

// The direction comes from the step signs. The source is the range's first row or column (for down
// and right) or its last (for up and left), and the target is the whole range, filled in Copy mode
// in one commit.
RunResult fill_direction(Engine& engine, const nlohmann::json& params, int row_step, int col_step) {
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  auto ranges = params::resolve_range(engine, params);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  // With no range there is nothing to fill, and the answer is null.
  if (ranges->empty()) return nlohmann::json(nullptr);
  RangeRef range = ranges->front();
  const bool whole_cols = range.start.row == 0 && range.end.row == kLastRow;
  const bool whole_rows = range.start.col == 0 && range.end.col == kLastCol;
  // Whole rows or columns are cut down to the used range; when nothing is used, or nothing
  // overlaps, the fill does nothing.
  if (whole_cols || whole_rows) {
    const Document* doc = engine.active_document();
    if (!doc) return std::unexpected(CmdError::no_workbook());
    const Sheet* s = doc->book->sheet(*sheet);
    const auto used = s ? s->used_range() : std::nullopt;
    const auto cut = used ? intersect(range, *used) : std::nullopt;
    if (!cut) return nlohmann::json(nullptr);
    range = *cut;
  }
  if (cells_of(range) > fill::kMaxFillCells) {
    return std::unexpected(CmdError::invalid_params("edit.fill", "range too large"));
  }
  RangeRef source = range, target = range;
  if (row_step > 0) {
    source.end.row = range.start.row;
    // A single-row range below row 0 fills from the row above: with B5:D5 selected, the source
    // becomes B4:D4 and the target B4:D5.
    if (range.start.row == range.end.row && range.start.row > 0) {
      source.start.row = source.end.row = range.start.row - 1;
      target.start.row = source.start.row;
    }
  } else if (col_step > 0) {
    source.end.col = range.start.col;
    if (range.start.col == range.end.col && range.start.col > 0) {
      source.start.col = source.end.col = range.start.col - 1;
      target.start.col = source.start.col;
    }
  } else if (row_step < 0) {
    // Up and left take the last row or column as source and have no single-line case.
    source.start.row = range.end.row;
  } else {
    source.start.col = range.end.col;
  }
  const size_t index = *sheet;
  auto done =
      engine.commit([&](EditTx& tx) { return fill::autofill(tx, index, source, target, fill::FillMode::Copy); });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

RunResult fill_down(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return fill_direction(engine, params, 1, 0);
}
RunResult fill_right(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return fill_direction(engine, params, 0, 1);
}
RunResult fill_up(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return fill_direction(engine, params, -1, 0);
}
RunResult fill_left(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return fill_direction(engine, params, 0, -1);
}

// The source comes from a parsable "source", else the first range, else the active cell. "target"
// is required, and "mode" picks the fill mode.
RunResult auto_fill(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  std::optional<RangeRef> source;
  if (auto text = params::get_str(params, "source")) source = RangeRef::parse(*text);
  if (!source) {
    auto ranges = params::resolve_range(engine, params);
    if (!ranges) return std::unexpected(std::move(ranges.error()));
    if (!ranges->empty()) {
      source = ranges->front();
    } else if (const Document* doc = engine.active_document()) {
      source = RangeRef::cell(doc->selection.active);
    } else {
      return std::unexpected(CmdError::no_workbook());
    }
  }
  std::optional<RangeRef> target;
  if (auto text = params::get_str(params, "target")) target = RangeRef::parse(*text);
  if (!params.is_object() || !target) {
    return std::unexpected(CmdError::invalid_params("edit.autoFill", "missing `target`"));
  }
  // Series is the default, and any unrecognised mode string keeps it.
  fill::FillMode mode = fill::FillMode::Series;
  if (auto m = params::get_str(params, "mode")) {
    if (*m == "copy") mode = fill::FillMode::Copy;
    if (*m == "values") mode = fill::FillMode::Values;
    if (*m == "formats") mode = fill::FillMode::Formats;
    if (*m == "alternate") mode = fill::FillMode::Alternate;
  }
  // Both the source and the target are held to fill::kMaxFillCells.
  if (cells_of(*target) > fill::kMaxFillCells || cells_of(*source) > fill::kMaxFillCells) {
    return std::unexpected(CmdError::invalid_params("edit.autoFill", "range too large"));
  }
  const size_t index = *sheet;
  const RangeRef src = *source, dst = *target;
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    if (auto ok = fill::autofill(tx, index, src, dst, mode); !ok) return ok;
    // Selects the bounding box of source and target, with the active cell at the source's start:
    // source A1:A2 and target A1:A10 select A1:A10.
    const RangeRef all{{std::min(src.start.row, dst.start.row), std::min(src.start.col, dst.start.col)},
                       {std::max(src.end.row, dst.end.row), std::max(src.end.col, dst.end.col)}};
    tx.selection = Selection{{all}, src.start, src.start};
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

RunResult fill_series(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  auto ranges = params::resolve_range(engine, params);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  if (ranges->empty()) return nlohmann::json(nullptr);
  const RangeRef range = ranges->front();
  // The lines are computed cell by cell, so a range as large as the other fills' limit is the most
  // one run takes on.
  if (cells_of(range) > fill::kMaxFillCells) {
    return std::unexpected(CmdError::invalid_params("edit.fillSeries", "range too large"));
  }
  fill::SeriesOptions o;
  if (auto d = params::get_str(params, "direction")) {
    // A "direction" of "rows" fills along rows, and any other string fills along columns; without
    // it, a range wider than it is tall fills along rows, so A1:E2 with 5 columns and 2 rows goes
    // along rows.
    o.along_rows = *d == "rows";
  } else {
    o.along_rows = range.cols() > range.rows();
  }
  // Unrecognised type and unit strings leave the SeriesOptions defaults in place.
  if (auto t = params::get_str(params, "type")) {
    if (*t == "growth") o.type = fill::SeriesType::Growth;
    if (*t == "date") o.type = fill::SeriesType::Date;
  }
  // The step defaults to 1 when absent, while the stop value stays empty when absent.
  o.step = params::get_number(params, "step").value_or(1.0);
  o.stop = params::get_number(params, "stop");
  if (auto u = params::get_str(params, "dateUnit")) {
    if (*u == "weekday") o.unit = fill::DateUnit::Weekday;
    if (*u == "month") o.unit = fill::DateUnit::Month;
    if (*u == "year") o.unit = fill::DateUnit::Year;
  }
  const size_t index = *sheet;
  auto done = engine.commit([&](EditTx& tx) { return fill::fill_series_lines(tx, index, range, o); });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

}  // namespace tabryn::cmd::edit

namespace tabryn::flash_fill {

namespace {

// The text flash fill reads from a cell: an error's literal, else the value's plain text.
std::string flash_text(const Value& v) {
  // An error cell reads as its error literal, and a value with no plain text reads as the empty
  // string.
  if (v.is_error()) return std::string(cell_error_text(v.as_error()));
  return v.to_text().value_or(std::string());
}

}  // namespace

// Fills column c from the column to its left. The block is the run of non-empty left-hand cells
// around r0. Rows that already hold a value in c serve as examples, and the empty ones are filled.
// The result is the number of cells written, and 0 means there was no left column, no example or
// no consistent program.
std::expected<uint64_t, CmdError> fill_column(EditTx& tx, size_t sheet_index, uint32_t r0, uint32_t c) {
  const Sheet* sheet = tx.book.sheet(sheet_index);
  if (!sheet || c == 0) return 0;
  const uint32_t s = c - 1;
  auto filled = [&](uint32_t row, uint32_t col) { return !sheet->cell_value(row, col).is_empty(); };
  uint32_t top = r0;
  while (top > 0 && filled(top - 1, s)) --top;
  uint32_t bottom = r0;
  while (bottom < kLastRow && filled(bottom + 1, s) && bottom + 1 - top <= kMaxFlashRows) ++bottom;

  std::vector<flash_fill::FlashExample> examples;
  std::vector<std::pair<uint32_t, std::string>> to_fill;
  for (uint32_t row = top;; ++row) {
    std::string source = flash_text(sheet->cell_value(row, s));
    const Value result = sheet->cell_value(row, c);
    if (!result.is_empty()) {
      examples.push_back({std::move(source), flash_text(result)});
    } else {
      to_fill.emplace_back(row, std::move(source));
    }
    if (row == bottom) break;
  }
  if (examples.empty()) return 0;
  // Two candidate programs are built from the first example, differing in the boolean flag, and
  // the first that reproduces every example is used.
  const flash_fill::FlashProgram candidates[] = {flash_fill::build_program(examples.front(), false),
                                                 flash_fill::build_program(examples.front(), true)};
  const auto program = flash_fill::first_consistent(candidates, examples);
  if (!program) return 0;
  // Every output takes the effective style of the block's top cell in column c.
  const uint32_t style = sheet->effective_style(top, c);
  std::vector<std::pair<uint32_t, std::string>> outputs;
  uint64_t new_text_bytes = 0;
  for (auto& [row, source] : to_fill) {
    auto out = flash_fill::apply(*program, source);
    // A source the program cannot transform is left empty and not counted.
    if (!out) continue;
    new_text_bytes += out->size();
    // Output sizes are summed before anything is written, so going past fill::kMaxFillTextBytes
    // fails the commit with no cell changed.
    if (new_text_bytes > fill::kMaxFillTextBytes) {
      return std::unexpected(CmdError::message(std::string(fill::kFillTextTooLarge)));
    }
    outputs.emplace_back(row, std::move(*out));
  }
  auto sh = tx.sheet_mut(sheet_index);
  if (!sh) return std::unexpected(std::move(sh.error()));
  tx.changed.reserve(tx.changed.size() + outputs.size());
  for (auto& [row, text] : outputs) {
    (*sh)->set_cell(row, c, Cell(Value::text(text), style));
    tx.changed.push_back({sheet_index, row, c});
  }
  return outputs.size();
}

// Flash fill works from the start of the first range, or from a default CellRef when no range is
// given.
std::expected<nlohmann::json, CmdError> run(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  auto ranges = params::resolve_range(engine, params);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  const CellRef start = ranges->empty() ? CellRef{} : ranges->front().start;
  const size_t index = *sheet;
  auto count = engine.commit([&](EditTx& tx) { return fill_column(tx, index, start.row, start.col); });
  if (!count) return std::unexpected(std::move(count.error()));
  // A fill that writes nothing, for whatever reason, is answered with the no-pattern message
  // rather than a count of zero.
  if (*count == 0) {
    return std::unexpected(CmdError::message(
        "We looked at all the data next to your selection and didn't see a pattern for filling in values for you."));
  }
  return nlohmann::json{{"filled", *count}};
}

}  // namespace tabryn::flash_fill
