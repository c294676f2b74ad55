// "data.dataTable" and "data.consolidate": both compute every value first (the data table by
// recalculating copies with substituted inputs, consolidation by aggregating its sources) and
// write the finished constants to one sheet in one commit.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "cmd/whatif_commands.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/whatif.h"
#include "tabryn/engine/params.h"
#include "whatif/whatif_ops.h"

namespace tabryn::cmd::whatif {

namespace wi = ::tabryn::whatif;

namespace {

// Both commands compute their values first and then commit them as constants through write_values.
// The data table resolves its range and input cells and runs one trial per body cell, row or
// column through for_each_trial, each trial in a WhatIfContext built by `make`. Each trial result
// lands in a fixed slot of a row-major vector covering the table body. Consolidation resolves
// every source and maps its rows and columns to keys in two KeyLists, by position or by label. It
// then folds each source value into the Accumulator for its key pair and writes labels plus
// result_of for every pair. Aggregate and aggregate_of name the folding function.
constexpr std::string_view kDataTableId = "data.dataTable";
constexpr std::string_view kConsolidateId = "data.consolidate";

// Default-constructible, so the data table can size its result vector up front and fill the slots
// in any order.
struct ValueWrite {
  uint32_t row = 0;
  uint32_t col = 0;
  Value value;
};

// The edit both commands commit: each value stored as a constant in the position's effective style
// (an Empty value on an unstyled position leaves nothing stored), each position recorded as changed.
std::expected<void, CmdError> write_values(EditTx& tx, std::span<const ValueWrite> writes, size_t sheet_index) {
  // Nothing to write returns success without looking the sheet up.
  if (writes.empty()) return {};
  auto sheet = tx.sheet_mut(sheet_index);
  if (!sheet) return std::unexpected(CmdError::message("no such sheet"));
  tx.changed.reserve(tx.changed.size() + writes.size());
  for (const ValueWrite& w : writes) {
    const uint32_t style = (*sheet)->effective_style(w.row, w.col);
    (*sheet)->set_cell(w.row, w.col, Cell(w.value, style));
    tx.changed.push_back({sheet_index, w.row, w.col});
  }
  return {};
}

// ---- data table ----

// An input parameter counts only as a non-empty string.
std::expected<std::optional<wi::SheetCell>, CmdError> input_cell(const Engine& engine, const nlohmann::json& p,
                                                                 std::string_view key) {
  // A missing or empty string means "not given" and returns an empty optional, not an error;
  // resolve_cell then reads the same key again from `p`.
  auto s = params::get_str(p, key);
  if (!s || s->empty()) return std::optional<wi::SheetCell>();
  auto c = wi::resolve_cell(engine, p, key, kDataTableId);
  if (!c) return std::unexpected(std::move(c.error()));
  return std::optional(*c);
}

// ---- consolidate ----

enum class Aggregate : uint8_t { Sum, Count, CountNums, Average, Max, Min, Product };

// Names are case-sensitive, except that countNums also accepts "countnums"; an unknown name gives
// nullopt, which consolidate reports.
std::optional<Aggregate> aggregate_of(std::string_view w) {
  if (w == "sum") return Aggregate::Sum;
  if (w == "count") return Aggregate::Count;
  if (w == "countNums" || w == "countnums") return Aggregate::CountNums;
  if (w == "average") return Aggregate::Average;
  if (w == "max") return Aggregate::Max;
  if (w == "min") return Aggregate::Min;
  if (w == "product") return Aggregate::Product;
  return std::nullopt;
}

// One destination cell's running figures: every count, the numeric count, and the one number the
// function needs (sum, product, min or max), so a large block stays small in memory.
struct Accumulator {
  // Non-empty values of any kind, so text and booleans count too.
  uint32_t count = 0;
  // Numeric values only; it also tells add whether the number seen is the first.
  uint32_t numbers = 0;
  // Holds the sum for Sum and Average, the product for Product and the extreme for Max and Min;
  // Count and CountNums leave it unused.
  double x = 0;
};

void add(Accumulator& a, const Value& v, Aggregate f) {
  // Empty cells take no part in any function, not even Count.
  if (v.is_empty()) return;
  ++a.count;
  if (!v.is_number()) return;
  const double n = v.as_number();
  // Product, Max and Min start from the first number instead of 0: products of 2 then 3 give 2
  // then 6, where a start at 0 would stay 0.
  const bool first = a.numbers == 0;
  ++a.numbers;
  switch (f) {
    case Aggregate::Sum:
    case Aggregate::Average: a.x += n; break;
    case Aggregate::Product: a.x = first ? n : a.x * n; break;
    // A NaN on either side yields the other side.
    case Aggregate::Max: a.x = first || std::isnan(a.x) ? n : std::isnan(n) ? a.x : std::max(a.x, n); break;
    case Aggregate::Min: a.x = first || std::isnan(a.x) ? n : std::isnan(n) ? a.x : std::min(a.x, n); break;
    case Aggregate::Count:
    case Aggregate::CountNums: break;
  }
}

Value result_of(const Accumulator& a, Aggregate f) {
  // A destination that received no non-empty value is written empty.
  if (a.count == 0) return Value();
  double r = 0;
  switch (f) {
    // Text-only input (count > 0, no numbers) gives 0 for Sum, Max, Min and Product. For two text
    // cells, Count gives 2, CountNums 0 and Average #DIV/0!.
    case Aggregate::Sum: r = a.numbers ? a.x : 0; break;
    case Aggregate::Count: r = a.count; break;
    case Aggregate::CountNums: r = a.numbers; break;
    case Aggregate::Average:
      if (a.numbers == 0) return Value::error(CellError::Div0);
      r = a.x / a.numbers;
      break;
    case Aggregate::Max:
    case Aggregate::Min:
    case Aggregate::Product: r = a.numbers ? a.x : 0; break;
  }
  return ::tabryn::whatif::trial_value(r);
}

// Row or column keys: a position's offset, or a label's lower-case text with the first text met.
struct KeyList {
  std::vector<std::string> labels;                  // by index, the lower-case key
  std::vector<std::string> shown;                   // by index, the first text met (trimmed)
  std::unordered_map<std::string, uint32_t> index;  // label key to index
  uint32_t positions = 0;                           // by position: the number of offsets met

  uint32_t label_index(std::string key, std::string_view text) {
    // try_emplace inserts only a new key, and labels and shown grow in that same step, so both
    // stay parallel to the index numbers handed out.
    auto [it, added] = index.try_emplace(std::move(key), static_cast<uint32_t>(labels.size()));
    if (added) {
      labels.push_back(it->first);
      shown.emplace_back(text);
    }
    return it->second;
  }
  uint32_t position_index(uint32_t offset) {
    positions = std::max(positions, offset + 1);
    return offset;
  }
  size_t size(bool by_label) const { return by_label ? labels.size() : positions; }
};

// The text a label cell shows, trimmed; formulas as "=" text on a sheet that shows them.
std::string label_text(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col) {
  // Labels compare by the text a cell shows, so two cells showing the same text merge even if
  // their stored values differ.
  return std::string(core::trim_white_space(display::cell_shown_text(book, sheet, row, col)));
}

}  // namespace

RunResult data_table(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  // The range's top-left cell is the corner. Its top row holds the row input's trial values, its
  // left column the column input's, and everything else is the body that receives results.
  auto table = wi::resolve_range(engine, p, "range", kDataTableId);
  if (!table) return std::unexpected(std::move(table.error()));
  auto row_input = input_cell(engine, p, "rowInput");
  if (!row_input) return std::unexpected(std::move(row_input.error()));
  auto col_input = input_cell(engine, p, "columnInput");
  if (!col_input) return std::unexpected(std::move(col_input.error()));
  if (!*row_input && !*col_input) {
    return std::unexpected(CmdError::invalid_params(kDataTableId, "give `rowInput`, `columnInput` or both"));
  }
  const RangeRef t = table->range;
  const size_t s = table->sheet;
  if (t.rows() < 2 || t.cols() < 2) {
    return std::unexpected(CmdError::invalid_params(kDataTableId, "the table needs at least two rows and two columns"));
  }
  const uint64_t body = (t.rows() - 1) * (t.cols() - 1);
  if (body > wi::kMaxDataTableCells) {
    return std::unexpected(CmdError::invalid_params_with(
        kDataTableId, fmt::format("the table body is too large ({} cells max)", wi::kMaxDataTableCells)));
  }
  // Each given input cell is rejected when it lies inside the table on the table's own sheet.
  for (const auto& in : {*row_input, *col_input}) {
    if (in && in->sheet == s && t.contains(in->cell)) {
      return std::unexpected(CmdError::message("Input cell reference is not valid."));
    }
  }
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const Sheet* sheet = doc->book->sheet(s);
  if (!sheet) return std::unexpected(CmdError::no_workbook());

  // Every trial is independent; results land at fixed places, so the trials may run on threads.
  const uint32_t r0 = t.start.row, c0 = t.start.col;
  // A 4-row by 3-column range has a 3 by 2 body, six results.
  const uint32_t body_rows = static_cast<uint32_t>(t.rows() - 1), body_cols = static_cast<uint32_t>(t.cols() - 1);
  std::vector<ValueWrite> results(body);
  std::string_view mode;
  // for_each_trial is given this factory so it can build the contexts the trials run in from the
  // document.
  const auto make = [doc] { return WhatIfContext::from_document(*doc); };
  const auto input = [](const wi::SheetCell& c, Value v) {
    return WhatIfInput{c.sheet, c.cell.row, c.cell.col, std::move(v)};
  };
  const auto place = [&](uint32_t r, uint32_t c, Value v) {
    // Row-major slot in the body: with r0 = c0 = 0 and body_cols = 2, cell (2, 1) lands at 1 * 2 +
    // 0 = 2. Each slot has exactly one writer, so parallel trials never share one.
    results[size_t(r - r0 - 1) * body_cols + (c - c0 - 1)] = ValueWrite{r, c, std::move(v)};
  };
  if (*row_input && *col_input) {
    mode = "twoVariable";
    const WhatIfOutput corner{s, r0, c0};
    wi::for_each_trial(body, make, [&](WhatIfContext& ctx, size_t i) {
      // One trial per body cell; with body_cols = 2, trial 3 is the body cell at r0 + 2, c0 + 2.
      const uint32_t r = r0 + 1 + static_cast<uint32_t>(i / body_cols);
      const uint32_t c = c0 + 1 + static_cast<uint32_t>(i % body_cols);
      // The row input takes the value at the top of this column, the column input the value at the
      // left of this row, and only the corner's formula is read back.
      const WhatIfInput inputs[] = {input(**row_input, sheet->cell_value(r0, c)), input(**col_input, sheet->cell_value(r, c0))};
      std::vector<Value> out = wi::recalc_with_inputs(ctx, inputs, std::span(&corner, 1));
      place(r, c, out.empty() ? Value() : std::move(out[0]));
    });
  } else if (*col_input) {
    mode = "column";
    std::vector<WhatIfOutput> outputs;
    // In column mode the top row right of the corner holds the formulas; each trial substitutes
    // one left-column value and fills a whole body row.
    for (uint32_t c = c0 + 1; c <= t.end.col; ++c) outputs.push_back({s, r0, c});
    wi::for_each_trial(body_rows, make, [&](WhatIfContext& ctx, size_t i) {
      const uint32_t r = r0 + 1 + static_cast<uint32_t>(i);
      const WhatIfInput in = input(**col_input, sheet->cell_value(r, c0));
      std::vector<Value> out = wi::recalc_with_inputs(ctx, std::span(&in, 1), outputs);
      // Outputs missing from a short result list are written as empty values.
      for (uint32_t k = 0; k < body_cols; ++k) place(r, c0 + 1 + k, k < out.size() ? std::move(out[k]) : Value());
    });
  } else {
    mode = "row";
    std::vector<WhatIfOutput> outputs;
    // Row mode mirrors column mode: the formulas sit in the left column below the corner, and each
    // trial fills a whole body column.
    for (uint32_t r = r0 + 1; r <= t.end.row; ++r) outputs.push_back({s, r, c0});
    wi::for_each_trial(body_cols, make, [&](WhatIfContext& ctx, size_t i) {
      const uint32_t c = c0 + 1 + static_cast<uint32_t>(i);
      const WhatIfInput in = input(**row_input, sheet->cell_value(r0, c));
      std::vector<Value> out = wi::recalc_with_inputs(ctx, std::span(&in, 1), outputs);
      for (uint32_t k = 0; k < body_rows; ++k) place(r0 + 1 + k, c, k < out.size() ? std::move(out[k]) : Value());
    });
  }

  // The results are written as constants, which the reply reports with `static`.
  auto committed = engine.commit([&](EditTx& tx) { return write_values(tx, results, s); });
  if (!committed) return std::unexpected(std::move(committed.error()));
  nlohmann::json out = nlohmann::json::object();
  // The reported range is the body only, without the input row and column.
  out["range"] = range_text(RangeRef{{r0 + 1, c0 + 1}, t.end});
  out["cells"] = static_cast<uint64_t>(results.size());
  out["mode"] = mode;
  out["static"] = true;
  return out;
}

RunResult consolidate(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  // The function defaults to sum, and both label flags default to false (match by position).
  const std::string fname = params::get_str(p, "function").value_or("sum");
  const auto f = aggregate_of(fname);
  if (!f) return std::unexpected(CmdError::invalid_params_with(kConsolidateId, fmt::format("unknown function `{}`", fname)));
  const bool top_row = params::get_bool(p, "topRow").value_or(false);
  const bool left_col = params::get_bool(p, "leftColumn").value_or(false);
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;

  std::vector<std::string> sources;
  // `sources` is either an array, whose non-string entries are skipped, or one string split on
  // ';'. "A1:B2;C1:D2" gives two sources, and an empty piece, as from a trailing ';', is kept.
  if (const nlohmann::json* src = params::get(p, "sources")) {
    if (src->is_array()) {
      for (const nlohmann::json& e : *src) {
        if (e.is_string()) sources.push_back(e.get<std::string>());
      }
    } else if (src->is_string()) {
      const std::string& text = src->get_ref<const std::string&>();
      size_t start = 0;
      for (;;) {
        const size_t semi = text.find(';', start);
        sources.push_back(text.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
      }
    }
  }
  if (sources.empty()) {
    return std::unexpected(CmdError::invalid_params(kConsolidateId, "give at least one source range in `sources`"));
  }
  if (sources.size() > wi::kMaxConsolidateSources) {
    return std::unexpected(CmdError::invalid_params(kConsolidateId, "too many sources (255 max)"));
  }

  size_t dest_sheet = book.active_sheet;
  // Without `destination`, results go at the active cell of the active sheet; a given destination
  // uses only its top-left cell.
  CellRef dest = doc->selection.active;
  if (auto d = params::get_str(p, "destination")) {
    auto r = wi::resolve_sheet_range(book, *d, kConsolidateId);
    if (!r) return std::unexpected(std::move(r.error()));
    dest_sheet = r->first;
    dest = r->second.start;
  }

  // First every source is resolved and its keys found (only label cells are read), so the block's
  // size is known before any value is aggregated.
  struct Source {
    const Sheet* sheet = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> rows;  // (sheet row, key index)
    std::vector<std::pair<uint32_t, uint32_t>> cols;  // (sheet column, key index)
  };
  std::vector<Source> resolved;
  KeyList row_keys, col_keys;
  uint64_t total = 0;
  for (const std::string& text : sources) {
    auto r = wi::resolve_sheet_range(book, text, kConsolidateId);
    if (!r) return std::unexpected(std::move(r.error()));
    const RangeRef& rr = r->second;
    // Every source cell, labels included, counts toward the running total, which is checked after
    // each source, so an oversized set stops as soon as it passes the limit.
    total += rr.rows() * rr.cols();
    if (total > wi::kMaxConsolidateCells) return std::unexpected(CmdError::invalid_params(kConsolidateId, "the sources are too large"));
    const Sheet* sheet = book.sheet(r->first);
    // A source whose sheet does not resolve is skipped, though its cells were already counted.
    if (!sheet) continue;
    Source src{sheet, {}, {}};
    // With labels on, the source's first row or column holds the labels and its data starts one
    // cell in; a source that is nothing but labels is skipped.
    const uint64_t first_row = uint64_t(rr.start.row) + (top_row ? 1 : 0);
    const uint64_t first_col = uint64_t(rr.start.col) + (left_col ? 1 : 0);
    if (first_row > rr.end.row || first_col > rr.end.col) continue;
    for (uint64_t c = first_col; c <= rr.end.col; ++c) {
      const uint32_t col = static_cast<uint32_t>(c);
      if (top_row) {
        std::string label = label_text(book, *sheet, rr.start.row, col);
        // A data column with a blank label is dropped, and so are all its values.
        if (label.empty()) continue;
        src.cols.emplace_back(col, col_keys.label_index(core::unicode_lower(label), label));
      } else {
        src.cols.emplace_back(col, col_keys.position_index(static_cast<uint32_t>(c - first_col)));
      }
    }
    for (uint64_t rw = first_row; rw <= rr.end.row; ++rw) {
      const uint32_t row = static_cast<uint32_t>(rw);
      if (left_col) {
        std::string label = label_text(book, *sheet, row, rr.start.col);
        // Likewise a data row with a blank label is dropped.
        if (label.empty()) continue;
        src.rows.emplace_back(row, row_keys.label_index(core::unicode_lower(label), label));
      } else {
        src.rows.emplace_back(row, row_keys.position_index(static_cast<uint32_t>(rw - first_row)));
      }
    }
    resolved.push_back(std::move(src));
  }

  const uint64_t nrows = row_keys.size(left_col), ncols = col_keys.size(top_row);
  // At the destination, labels take the first row and column, so the data starts one cell in.
  const uint64_t data_row = uint64_t(dest.row) + (top_row ? 1 : 0);
  const uint64_t data_col = uint64_t(dest.col) + (left_col ? 1 : 0);
  // Rows and columns must stay below the sheet limits: the last data row is data_row + nrows - 1,
  // so data_row + nrows may equal kMaxRows but not exceed it.
  if (data_row + nrows > kMaxRows || data_col + ncols > kMaxCols) {
    return std::unexpected(CmdError::message("The consolidated data doesn't fit below and right of the destination."));
  }

  const uint64_t block = nrows * ncols;
  if (block > wi::kMaxConsolidateBlock) {
    return std::unexpected(CmdError::invalid_params_with(
        kConsolidateId, fmt::format("the consolidated block is too large ({} cells max)", wi::kMaxConsolidateBlock)));
  }
  // The pairs met number at most the source cells, so a dense grid is used while the block is not
  // larger than that, else a hash map.
  const bool dense = block <= std::max<uint64_t>(total, 1024);
  // The grid stays empty when the sparse map is used.
  std::vector<Accumulator> grid(dense ? block : 0);
  std::unordered_map<uint64_t, Accumulator> sparse;
  for (const Source& src : resolved) {
    for (const auto& [row, ri] : src.rows) {
      for (const auto& [col, ci] : src.cols) {
        const Value v = src.sheet->cell_value(row, col);
        // The key pair flattened row-major: ri = 2, ci = 1 with ncols = 3 gives 7, and ci < ncols
        // always holds since every column key index is below the key count.
        const uint64_t at = uint64_t(ri) * ncols + ci;
        // On the sparse path, operator[] creates a zeroed accumulator the first time a pair is
        // met.
        add(dense ? grid[at] : sparse[at], v, *f);
      }
    }
  }

  std::vector<ValueWrite> cells;
  // Room for the whole block plus any column and row labels.
  cells.reserve(block + (top_row ? ncols : 0) + (left_col ? nrows : 0));
  if (top_row) {
    // Column labels go along the destination row from data_col, each showing the first text met
    // for its key.
    for (uint64_t k = 0; k < ncols; ++k) cells.push_back({dest.row, static_cast<uint32_t>(data_col + k), Value::text(col_keys.shown[k])});
  }
  if (left_col) {
    for (uint64_t k = 0; k < nrows; ++k) cells.push_back({static_cast<uint32_t>(data_row + k), dest.col, Value::text(row_keys.shown[k])});
  }
  // A pair no source touched reads as this zeroed accumulator, which result_of turns into an empty
  // value, so every block position is still written.
  const Accumulator none;
  for (uint64_t i = 0; i < nrows; ++i) {
    for (uint64_t j = 0; j < ncols; ++j) {
      const uint64_t at = i * ncols + j;
      const Accumulator* a = &none;
      if (dense) {
        a = &grid[at];
      } else if (auto it = sparse.find(at); it != sparse.end()) {
        a = &it->second;
      }
      cells.push_back({static_cast<uint32_t>(data_row + i), static_cast<uint32_t>(data_col + j), result_of(*a, *f)});
    }
  }

  auto committed = engine.commit([&](EditTx& tx) { return write_values(tx, cells, dest_sheet); });
  if (!committed) return std::unexpected(std::move(committed.error()));
  // With no rows or no columns, the reported range collapses onto the destination cell.
  const uint64_t last_row = nrows ? data_row + nrows - 1 : dest.row;
  const uint64_t last_col = ncols ? data_col + ncols - 1 : dest.col;
  const CellRef end{static_cast<uint32_t>(last_row), static_cast<uint32_t>(last_col)};
  nlohmann::json out = nlohmann::json::object();
  out["range"] = range_text(RangeRef{dest, end});
  out["rows"] = nrows;
  out["columns"] = ncols;
  return out;
}

}  // namespace tabryn::cmd::whatif
