// Making tables ("insert.table", "home.formatAsTable"), their style options, the totals row and its
// functions, and the shared readers of the insert commands' block and table parameters.
#include <algorithm>

#include <fmt/format.h>

#include "cmd/insert_commands.h"
#include "cmd/sheet_commands.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/sheet_region.h"
#include "tabryn/engine/ops/table_ops.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn {

namespace {

// Both ranges are inclusive on all four bounds, so ranges that touch at a single row or column
// intersect.
bool intersects(const RangeRef& a, const RangeRef& b) noexcept {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col && b.start.col <= a.end.col;
}

// Whether the range's columns overlap the inclusive column span c1..c2.
bool shares_column(const RangeRef& a, uint32_t c1, uint32_t c2) noexcept {
  return a.start.col <= c2 && c1 <= a.end.col;
}

// Whether a stored cell of `row` in columns c1..c2 holds a value or a formula.
bool row_occupied(const Sheet& s, uint32_t row, uint32_t c1, uint32_t c2) {
  for (const CellSlot& slot : s.cells.row_range(row, c1, c2)) {
    if (slot.is_occupied()) return true;
  }
  return false;
}

// Row `row` of columns c1..c2 and everything below it moves down one row, as "Insert Cells" with a
// shift down does, after the refusals of that move: data pushed off the sheet, another table in the
// way (`own` is the table being edited, which the move leaves in place).
std::expected<void, CmdError> push_down(EditTx& tx, size_t sheet, uint32_t row, uint32_t c1, uint32_t c2,
                                        std::optional<size_t> own) {
  auto sm = tx.sheet_mut(sheet);
  if (!sm) return std::unexpected(std::move(sm.error()));
  const Sheet& s = **sm;
  // Data in the sheet's last row within these columns has nowhere to go, so the whole move is
  // refused.
  if (row_occupied(s, kLastRow, c1, c2)) return std::unexpected(CmdError::message(std::string(cmd::insert::kPushedOff)));
  // Any table other than `own` whose last row is at or below `row` and that shares a column lies
  // in the shifted block and blocks the move. Tables that end above `row` are left alone.
  for (size_t i = 0; i < s.tables.size(); ++i) {
    if (own && *own == i) continue;
    const Table& t = s.tables[i];
    if (t.range.end.row >= row && shares_column(t.range, c1, c2)) {
      return std::unexpected(CmdError::message(std::string(cmd::insert::kTableInTheWay)));
    }
  }
  return cmd::sheet::shift_cells_edit(tx, sheet, RangeRef{{row, c1}, {row, c2}}, false, true);
}

}  // namespace

namespace params {

// With a `range` parameter, the first resolved range is used, or A1 as a single cell when none
// resolved. Otherwise the last selected range counts when it spans more than one cell, and a
// single selected cell expands to its current region.
std::expected<RangeRef, CmdError> data_range(const Engine& engine, const nlohmann::json& p) {
  if (p.is_object() && p.contains("range")) {
    auto ranges = resolve_range(engine, p);
    if (!ranges) return std::unexpected(std::move(ranges.error()));
    return ranges->empty() ? RangeRef::cell({0, 0}) : ranges->front();
  }
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Sheet* s = doc->book->sheet(doc->book->active_sheet);
  if (!s) return std::unexpected(CmdError::no_workbook());
  if (!doc->selection.ranges.empty()) {
    const RangeRef& last = doc->selection.ranges.back();
    if (last.rows() * last.cols() > 1) return last;
  }
  return current_region(*s, doc->selection.active.row, doc->selection.active.col);
}

// A `table` name is looked up across the whole book. Without one, the first table on the active
// sheet that contains the active cell is used. The result is the sheet index and the table's index
// on that sheet.
std::expected<std::pair<size_t, size_t>, CmdError> resolve_table(const Engine& engine, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  if (auto name = get_str(p, "table")) {
    if (auto found = book.find_table(*name)) return *found;
    return std::unexpected(CmdError::invalid_params_with("table", fmt::format("no table named `{}`", *name)));
  }
  if (const Sheet* s = book.sheet(book.active_sheet)) {
    for (size_t i = 0; i < s->tables.size(); ++i) {
      if (s->tables[i].range.contains(doc->selection.active)) return std::pair{book.active_sheet, i};
    }
  }
  return std::unexpected(CmdError::disabled("table", "select a cell in a table"));
}

// A non-object `p` is replaced by an empty object, and an existing member under `key` is
// overwritten.
nlohmann::json with_member(const nlohmann::json& p, std::string_view key, nlohmann::json value) {
  nlohmann::json out = p.is_object() ? p : nlohmann::json::object();
  out[std::string(key)] = std::move(value);
  return out;
}

}  // namespace params

namespace cmd::insert {

namespace {

enum class TableOption : uint8_t { Totals, BandedRows, BandedCols, Header, FirstCol, LastCol };

// Whether setting `option` to `on` would leave the table as it is.
bool option_is(const Engine& engine, size_t sheet, size_t index, TableOption option, bool on) {
  const Document* doc = engine.active_document();
  const Sheet* s = doc ? doc->book->sheet(sheet) : nullptr;
  // A table that no longer exists answers false, so the commit runs and deals with it.
  if (!s || index >= s->tables.size()) return false;
  const Table& t = s->tables[index];
  switch (option) {
    case TableOption::Totals: return t.totals_row == on;
    case TableOption::BandedRows: return t.banded_rows == on;
    case TableOption::BandedCols: return t.banded_cols == on;
    case TableOption::FirstCol: return t.first_col == on;
    case TableOption::LastCol: return t.last_col == on;
    // Turning the header off also clears the filter, so this counts as no change only when the
    // filter is already empty.
    case TableOption::Header: return t.filter_button == on && (on || t.filter.empty());
  }
  return false;
}

Reply set_table_option(Engine& engine, const nlohmann::json& params, TableOption option) {
  auto at = params::resolve_table(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  // Without `on`, the option toggles.
  const std::optional<bool> on = params::get_bool(params, "on");
  const auto [sheet, index] = *at;
  // Asking for the state the table is in changes nothing, so no commit and no undo step.
  if (on && option_is(engine, sheet, index, option, *on)) return nlohmann::json(nullptr);
  return engine.commit([&](EditTx& tx) -> Reply {
    auto sm = tx.sheet_mut(sheet);
    if (!sm) return std::unexpected(std::move(sm.error()));
    // The table index was resolved before the commit; if that table is gone, the commit changes
    // nothing.
    if (index >= (*sm)->tables.size()) return nlohmann::json(nullptr);
    Table& t = (*sm)->tables[index];
    auto flip = [&](bool& flag) { flag = on.value_or(!flag); };
    switch (option) {
      case TableOption::BandedRows: flip(t.banded_rows); break;
      case TableOption::BandedCols: flip(t.banded_cols); break;
      case TableOption::FirstCol: flip(t.first_col); break;
      case TableOption::LastCol: flip(t.last_col); break;
      case TableOption::Header:
        t.filter_button = on.value_or(!t.filter_button);
        // Hiding the filter buttons also drops any filter that was set.
        if (!t.filter_button) t.filter.clear();
        break;
      case TableOption::Totals: {
        const bool want = on.value_or(!t.totals_row);
        if (want == t.totals_row) break;
        const uint32_t c1 = t.range.start.col, c2 = t.range.end.col;
        if (want) {
          // A table that ends in the sheet's last row has no row below it to take the totals.
          if (t.range.end.row >= kLastRow) {
            return std::unexpected(CmdError::message("There's no room below the table for the total row."));
          }
          // Data under the table is pushed down rather than overwritten; an empty row is taken over.
          const uint32_t below = t.range.end.row + 1;
          if (row_occupied(**sm, below, c1, c2)) {
            // The table itself is passed as `own`, so only other tables can block the move.
            if (auto moved = push_down(tx, sheet, below, c1, c2, index); !moved) return std::unexpected(moved.error());
            // The sheet is fetched again after the move, and the table through it, instead of
            // reusing `t`.
            sm = tx.sheet_mut(sheet);
            if (!sm) return std::unexpected(std::move(sm.error()));
          }
          Table& grown = (*sm)->tables[index];
          grown.totals_row = true;
          grown.range.end.row = below;
          // The first column carries the label. The last gets Sum unless it already has a
          // function, and a one-column table gets no Sum because its only column holds the label.
          if (!grown.columns.empty()) grown.columns.front().totals_label = "Total";
          if (grown.columns.size() >= 2 && grown.columns.back().totals == TotalsFunc::None) {
            grown.columns.back().totals = TotalsFunc::Sum;
          }
        } else {
          // Removing the totals shrinks the range by one row and hands that row to take_range. A
          // table ending at row 0 stays at row 0.
          const uint32_t last = t.range.end.row;
          t.totals_row = false;
          t.range.end.row = last == 0 ? 0 : last - 1;
          (*sm)->take_range(RangeRef{{last, c1}, {last, c2}});
        }
        // The totals row is rewritten after either change, and the edit is marked structural.
        table::write_totals_row(**sm, index);
        tx.structural = true;
        break;
      }
    }
    return nlohmann::json(nullptr);
  });
}

// A missing or unknown word, such as `median`, gives Sum; only `none` removes a function.
TotalsFunc totals_from_word(const std::optional<std::string>& word) {
  static constexpr std::pair<std::string_view, TotalsFunc> kWords[] = {
      {"sum", TotalsFunc::Sum},     {"average", TotalsFunc::Average},     {"count", TotalsFunc::Count},
      {"countNums", TotalsFunc::CountNums}, {"max", TotalsFunc::Max},     {"min", TotalsFunc::Min},
      {"stdDev", TotalsFunc::StdDev}, {"var", TotalsFunc::Var},           {"none", TotalsFunc::None},
  };
  if (word) {
    for (const auto& [w, f] : kWords) {
      if (*word == w) return f;
    }
  }
  return TotalsFunc::Sum;
}

}  // namespace

Reply add_table(EditTx& tx, const std::string& style, bool header, const RangeRef& block, size_t sheet, uint32_t id,
                const std::string& name) {
  RangeRef range = block;
  // Without a header, a row is inserted at the block's first row and filled with Column1, Column2
  // and so on, so columns 2..4 get Column1 to Column3.
  if (!header) {
    // The header row goes in through "Insert Cells" over the block's columns, so formulas, merges,
    // notes, links, validations, formats and objects below follow their cells.
    if (auto moved = push_down(tx, sheet, block.start.row, block.start.col, block.end.col, std::nullopt); !moved) {
      return std::unexpected(moved.error());
    }
    auto sm = tx.sheet_mut(sheet);
    if (!sm) return std::unexpected(std::move(sm.error()));
    // The loop stops at the end column without ever computing end.col + 1.
    for (uint32_t c = block.start.col;; ++c) {
      (*sm)->set_value(block.start.row, c, Value::text(fmt::format("Column{}", c - block.start.col + 1)));
      if (c == block.end.col) break;
    }
    // The table covers the new header row plus the block, which moved down one row; the end is
    // clamped to kLastRow.
    range.end.row = std::min(block.end.row + 1, kLastRow);
  }
  auto sm = tx.sheet_mut(sheet);
  if (!sm) return std::unexpected(std::move(sm.error()));
  // Header names are read from the range's first row, after any generated header was written.
  const std::vector<std::string> names = table::name_header_cells(**sm, range);
  (*sm)->tables.push_back(table::make_table(id, name, range, names, style));
  tx.structural = true;
  return nlohmann::json{{"table", name}, {"range", range.fmt_a1()}};
}

Reply insert_table(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto block = params::data_range(engine, params);
  if (!block) return std::unexpected(std::move(block.error()));
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  const Sheet* s = book.sheet(*sheet);
  if (!s) return std::unexpected(CmdError::message("no such sheet"));
  for (const Table& t : s->tables) {
    if (intersects(t.range, *block)) return std::unexpected(CmdError::message(std::string(kOverlap)));
  }
  // Every stored cell is scanned for a multi-cell array formula whose area meets the block; a
  // single-cell array is allowed.
  for (CellEntry e : s->cells.iter()) {
    const auto& f = e.cell.formula;
    if (f && f->array && (f->array->rows() > 1 || f->array->cols() > 1) && intersects(*f->array, *block)) {
      return std::unexpected(CmdError::message("Multi-cell array formulas aren't allowed in tables."));
    }
  }
  // The size is measured on the block before any header row is added.
  if (block->rows() * block->cols() > table::kMaxTableCells) {
    return std::unexpected(CmdError::invalid_params("insert.table", "range too large"));
  }
  // An explicit `header` or `name` wins, but detect_header and next_table_name still run, because
  // value_or evaluates its argument first.
  const bool header = params::get_bool(params, "header").value_or(table::detect_header(book, *sheet, *block));
  const std::string name = params::get_str(params, "name").value_or(table::next_table_name(book));
  if (!table::is_valid_name(name)) return std::unexpected(CmdError::message(std::string(kInvalidName)));
  // A table sharing its name with a defined name would make a bare name in a formula ambiguous.
  if (book.find_table(name) || table::name_is_defined_name(book.names, name)) {
    return std::unexpected(CmdError::message(std::string(kNameExists)));
  }
  // This repeats the in-the-way test that push_down makes, so the refusal comes before any commit
  // starts.
  if (!header) {
    for (const Table& t : s->tables) {
      if (t.range.end.row >= block->start.row && shares_column(t.range, block->start.col, block->end.col)) {
        return std::unexpected(CmdError::message(std::string(kTableInTheWay)));
      }
    }
  }
  const std::string style = params::get_str(params, "style").value_or(std::string(table::kDefaultStyle));
  // The id and name are fixed before the commit and passed into add_table.
  const uint32_t id = book.next_object_id();
  return engine.commit([&](EditTx& tx) { return add_table(tx, style, header, *block, *sheet, id, name); });
}

// Each option command differs only in the option it passes to set_table_option.
Reply table_total_row(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return set_table_option(engine, params, TableOption::Totals);
}
Reply table_banded_rows(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return set_table_option(engine, params, TableOption::BandedRows);
}
Reply table_banded_columns(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return set_table_option(engine, params, TableOption::BandedCols);
}
Reply table_header_row(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return set_table_option(engine, params, TableOption::Header);
}
Reply table_first_column(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return set_table_option(engine, params, TableOption::FirstCol);
}
Reply table_last_column(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return set_table_option(engine, params, TableOption::LastCol);
}

Reply table_style(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto at = params::resolve_table(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  // The style name is stored without being checked. A missing `style` sets the default.
  const std::string style = params::get_str(params, "style").value_or(std::string(table::kDefaultStyle));
  return engine.commit([&](EditTx& tx) -> Reply {
    auto sm = tx.sheet_mut(at->first);
    if (!sm) return std::unexpected(std::move(sm.error()));
    // If the table is gone by commit time, the commit changes nothing.
    if (at->second < (*sm)->tables.size()) (*sm)->tables[at->second].style = style;
    return nlohmann::json(nullptr);
  });
}

Reply table_total_function(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  auto at = params::resolve_table(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  // `column` is matched through find_column. An unknown column changes no function, but the totals
  // row is still rewritten and the edit marked structural.
  const std::optional<std::string> column = params::get_str(params, "column");
  if (!column) return std::unexpected(CmdError::invalid_params(def.id, "missing `column`"));
  const TotalsFunc function = totals_from_word(params::get_str(params, "function"));
  return engine.commit([&](EditTx& tx) -> Reply {
    auto sm = tx.sheet_mut(at->first);
    if (!sm) return std::unexpected(std::move(sm.error()));
    if (at->second < (*sm)->tables.size()) {
      Table& t = (*sm)->tables[at->second];
      if (auto k = t.find_column(*column)) t.columns[*k].totals = function;
    }
    table::write_totals_row(**sm, at->second);
    tx.structural = true;
    return nlohmann::json(nullptr);
  });
}

}  // namespace cmd::insert
}  // namespace tabryn
