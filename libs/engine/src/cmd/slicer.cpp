// The slicer commands: inserting a slicer on a table column, toggling its values, clearing it and
// deleting it. Each edit puts the slicer's selection into the sheet's AutoFilter and filters again.
#include <algorithm>
#include <cmath>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/families.h"
#include "cmd/slicer_items.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/autofilter.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::slicer {

namespace {

namespace items = tabryn::slicer;
using K = ParamKind;
using RunResult = std::expected<nlohmann::json, CmdError>;

// Error tags for invalid parameters. store_selection reports a vanished slicer under kToggleId,
// even when select_all is the caller.
constexpr std::string_view kInsertId = "insert.slicer";
constexpr std::string_view kToggleId = "slicer.toggle";
// Upper limit for the "columns" parameter. insert_slicer clamps it to 1..10, so 0 becomes 1 and 25
// becomes 10.
constexpr uint32_t kMaxButtonColumns = 10;
// Size limits that clamp_size applies to both width and height. The defaults 168 and 200 already
// lie inside them.
constexpr double kMinSize = 60;
constexpr double kMaxSize = 10000;
constexpr double kDefaultWidth = 168;
constexpr double kDefaultHeight = 200;
// Every new slicer is placed this far right of and below its anchor cell's corner, through dx and
// dy.
constexpr float kInset = 4.0f;

// Locates a slicer by sheet index, its index in that sheet's slicers vector at lookup time, and
// its id. The position can go stale, so the commands that write recheck it against the vector
// size.
struct Found {
  size_t sheet = 0;
  size_t position = 0;
  uint32_t id = 0;
};

// The slicer a command addresses on the active sheet: "slicer" as a whole number is its id, else
// the one inserted last.
std::expected<Found, CmdError> find_slicer(const Engine& engine, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const size_t si = doc->book->active_sheet;
  const Sheet* sheet = doc->book->sheet(si);
  if (!sheet) return std::unexpected(CmdError::no_workbook());
  const auto& list = sheet->slicers;
  // An id that matches no slicer falls through to the error. It does not fall back to the last
  // slicer.
  if (auto id = params::get_u32(p, "slicer")) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].id == *id) return Found{si, i, list[i].id};
    }
  } else if (!list.empty()) {
    // With no id, the last slicer in the vector is used. insert_slicer appends with push_back, so
    // this is the newest one.
    return Found{si, list.size() - 1, list.back().id};
  }
  return std::unexpected(CmdError::invalid_params("slicer", "no slicer on this sheet"));
}

// Membership test that ignores ASCII case. It matches selections and values the same way
// slicer_items merges items.
bool iequals_any(const std::vector<std::string>& list, std::string_view text) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return core::ascii_iequals(s, text); });
}

// Stores `selected` in the slicer at `at` and filters again, as one structural edit.
std::expected<void, CmdError> store_selection(Engine& engine, const Found& at,
                                              std::optional<std::vector<std::string>> selected) {
  // Writing the selection and refiltering happen in one commit, marked structural as
  // delete_slicer's commit is. An error returned inside the lambda comes back from commit.
  return engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    tx.structural = true;
    auto sheet = tx.sheet_mut(at.sheet);
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    // Guards the index into the mutable sheet's slicers before writing to it.
    if (at.position >= (*sheet)->slicers.size()) return std::unexpected(CmdError::invalid_params(kToggleId, "no slicer"));
    (*sheet)->slicers[at.position].selected = std::move(selected);
    items::apply_slicer(tx.book, at.sheet, at.id);
    return {};
  });
}

// A missing or NaN value takes the fallback, then the result is clamped to 60..10000. For example,
// 30 becomes 60, 12000 becomes 10000, and infinity also becomes 10000.
float clamp_size(std::optional<double> v, double fallback) {
  const double x = v && !std::isnan(*v) ? *v : fallback;
  return static_cast<float>(std::min(std::max(x, kMinSize), kMaxSize));
}

RunResult insert_slicer(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  // The sheet comes from "sheet", but the active cell below is always the document's selection.
  auto index = params::resolve_sheet(engine, p);
  if (!index) return std::unexpected(std::move(index.error()));
  const Document* doc = engine.active_document();
  const Sheet* sheet = doc->book->sheet(*index);
  if (!sheet) return std::unexpected(CmdError::no_workbook());
  const CellRef active = doc->selection.active;

  const Table* table = nullptr;
  // A named table is the first whose name matches ignoring ASCII case. Otherwise it is the first
  // table whose range contains the active cell.
  if (auto name = params::get_str(p, "table")) {
    for (const Table& t : sheet->tables) {
      if (core::ascii_iequals(t.name, *name)) {
        table = &t;
        break;
      }
    }
  } else {
    for (const Table& t : sheet->tables) {
      if (t.range.contains(active)) {
        table = &t;
        break;
      }
    }
  }
  if (!table) return std::unexpected(CmdError::message("Select a cell inside a table first, or pass `table`."));

  size_t column = 0;
  // A named column must exist. Without a name, the column is the active cell's offset inside the
  // table, capped at the last column. For example, a table on columns B..E with the active cell in
  // D gives column 2. An active cell outside the table's columns keeps column 0.
  if (auto name = params::get_str(p, "column")) {
    auto found = table->find_column(*name);
    if (!found) {
      return std::unexpected(CmdError::invalid_params_with(kInsertId, fmt::format("table has no column `{}`", *name)));
    }
    column = *found;
  } else {
    if (table->columns.empty()) return std::unexpected(CmdError::invalid_params(kInsertId, "the table has no columns"));
    if (active.col >= table->range.start.col && active.col <= table->range.end.col) {
      column = std::min<size_t>(active.col - table->range.start.col, table->columns.size() - 1);
    }
  }
  // Final guard so that columns[column] below is in range.
  if (column >= table->columns.size()) return std::unexpected(CmdError::invalid_params(kInsertId, "the table has no columns"));

  // The default anchor is the table's top row, two columns past its right edge. If the table ends
  // at column index 4, the anchor is column 6. A table ending within one column of kLastCol
  // anchors at kLastCol, so the sum never passes the last column.
  CellRef anchor{table->range.start.row,
                 std::min<uint32_t>(table->range.end.col >= kLastCol - 1 ? kLastCol : table->range.end.col + 2, kLastCol)};
  // A malformed "at" fails the command. An absent "at" keeps the default anchor.
  if (auto at = params::resolve_cell_on_active_sheet(engine, p, "at"); !at) {
    return std::unexpected(std::move(at.error()));
  } else if (*at) {
    anchor = **at;
  }

  Slicer s;
  // The id is taken before the commit and returned, so later commands can address this slicer by
  // it.
  s.id = doc->book->next_object_id();
  s.table = table->name;
  s.column = table->columns[column].name;
  // The caption starts out as the column name.
  s.caption = s.column;
  s.anchor.cell = anchor;
  s.anchor.dx = kInset;
  s.anchor.dy = kInset;
  s.anchor.width = clamp_size(params::get_number(p, "width"), kDefaultWidth);
  s.anchor.height = clamp_size(params::get_number(p, "height"), kDefaultHeight);
  s.anchor.mode = AnchorMode::MoveOnly;
  s.columns = std::clamp<uint32_t>(params::get_u32(p, "columns").value_or(1), 1, kMaxButtonColumns);
  const uint32_t id = s.id;
  // This commit only appends the slicer. A new slicer has no selection, so no filter changes and
  // apply_slicer is not called.
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto target = tx.sheet_mut(*index);
    if (!target) return std::unexpected(std::move(target.error()));
    (*target)->slicers.push_back(std::move(s));
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json{{"slicer", id}};
}

RunResult toggle(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto at = find_slicer(engine, p);
  if (!at) return std::unexpected(std::move(at.error()));
  auto value = params::get_str(p, "value");
  if (!value) return std::unexpected(CmdError::invalid_params(kToggleId, "missing `value`"));
  const Workbook& book = *engine.active_document()->book;
  const Sheet& sheet = *book.sheet(at->sheet);
  if (at->position >= sheet.slicers.size()) return std::unexpected(CmdError::invalid_params(kToggleId, "no slicer"));
  const Slicer& slicer = sheet.slicers[at->position];
  // The items are recomputed from the cells. The toggled value must be one of them, ignoring ASCII
  // case.
  const std::vector<std::string> all = items::slicer_items(book, at->sheet, slicer.table, slicer.column);
  if (!iequals_any(all, *value)) return std::unexpected(CmdError::invalid_params(kToggleId, "value is not in the column"));

  std::optional<std::vector<std::string>> next;
  // Multi mode starts from the current selection, or from all items when there is none, then adds
  // or removes the value. For example, items East, West, North with no selection, toggling West
  // gives [East, North].
  if (params::get_bool(p, "multi") == true) {
    std::vector<std::string> list = slicer.selected.value_or(all);
    const auto hit = std::find_if(list.begin(), list.end(),
                                  [&](const std::string& s) { return core::ascii_iequals(s, *value); });
    // Removes only the first entry that matches ignoring case.
    if (hit != list.end()) list.erase(hit);
    else list.push_back(*value);
    // A list that again covers every item leaves next as nullopt, which clears the filter rather
    // than storing every value.
    const bool everything = list.size() == all.size() &&
                            std::all_of(all.begin(), all.end(), [&](const std::string& item) { return iequals_any(list, item); });
    if (!everything) next = std::move(list);
  } else {
    // Single mode selects only this value. Clicking the value that is already the sole selection
    // clears the filter: selected [East] toggled with "east" gives nullopt.
    const bool only_this = slicer.selected && slicer.selected->size() == 1 &&
                           core::ascii_iequals(slicer.selected->front(), *value);
    if (!only_this) next = std::vector<std::string>{*value};
  }
  if (auto done = store_selection(engine, *at, std::move(next)); !done) return std::unexpected(done.error());
  return nlohmann::json();
}

// Stores no selection, which removes the slicer's criterion and filters again.
RunResult select_all(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto at = find_slicer(engine, p);
  if (!at) return std::unexpected(std::move(at.error()));
  if (auto done = store_selection(engine, *at, std::nullopt); !done) return std::unexpected(done.error());
  return nlohmann::json();
}

RunResult delete_slicer(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto at = find_slicer(engine, p);
  if (!at) return std::unexpected(std::move(at.error()));
  const Sheet& sheet = *engine.active_document()->book->sheet(at->sheet);
  const Slicer& slicer = sheet.slicers[at->position];
  // Absolute sheet column of the slicer's field, computed before the commit from the first table
  // with that name. It stays empty if the table or column is gone, and then the AutoFilter is left
  // alone.
  std::optional<uint32_t> column;
  for (const Table& t : sheet.tables) {
    if (!core::ascii_iequals(t.name, slicer.table)) continue;
    if (auto c = t.find_column(slicer.column)) column = t.range.start.col + static_cast<uint32_t>(*c);
    break;
  }
  const uint32_t id = at->id;
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    tx.structural = true;
    auto s = tx.sheet_mut(at->sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    // Erases by id, not position, inside the transaction.
    std::erase_if((*s)->slicers, [&](const Slicer& x) { return x.id == id; });
    if ((*s)->autofilter && column) {
      AutoFilter& filter = *(*s)->autofilter;
      // Offset within the AutoFilter range, clamped at 0 for columns left of it. This is the same
      // arithmetic apply_slicer uses, so the criterion that slicer wrote is the one removed. For
      // example, a filter starting at column 1 and column 3 give offset 2.
      const uint32_t offset = *column > filter.range.start.col ? *column - filter.range.start.col : 0;
      std::erase_if(filter.criteria, [&](const FilterEntry& e) { return e.first == offset; });
      apply_autofilter(tx.book, at->sheet);
    }
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json();
}

// Parameter specs shared by both insert commands. The default_text strings describe the defaults
// insert_slicer applies.
constexpr ParamSpec kInsert[] = {
    {.name = "table", .kind = K::Text, .default_text = "the table around the active cell"},
    {.name = "column", .kind = K::Text, .default_text = "the table column of the active cell, else the first"},
    {.name = "columns", .kind = K::Integer, .default_text = "1", .note = "button columns, 1 to 10"},
    {.name = "at", .kind = K::Cell, .default_text = "two columns right of the table"},
    {.name = "width", .kind = K::Number, .default_text = "168", .note = "60 to 10,000"},
    {.name = "height", .kind = K::Number, .default_text = "200", .note = "60 to 10,000"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
};
constexpr ParamSpec kSlicer = {.name = "slicer", .kind = K::Integer, .default_text = "the slicer inserted last"};
constexpr ParamSpec kToggle[] = {
    kSlicer,
    {.name = "value", .kind = K::Text, .required = true},
    {.name = "multi", .kind = K::Bool, .default_text = "false"},
};
constexpr ParamSpec kSlicerOnly[] = {kSlicer};

// Six rows for five handlers. insert.slicer and table.insertSlicer both run insert_slicer, and
// slicer.selectAll and slicer.clear both run select_all.
constexpr std::array<CommandDef, 6> kCommands{{
    workbook_row(std::nullopt, "insert.slicer", "Slicer", {"Insert", "Filters"},
                 "{table?, column?: \"Region\", columns?: 1, at?: \"H2\", width?, height?}", kInsert, insert_slicer),
    workbook_row(std::nullopt, "table.insertSlicer", "Insert Slicer", {"Table", "Tools"},
                 "{table?, column?: \"Region\", columns?: 1, at?, width?, height?}", kInsert, insert_slicer),
    workbook_row(std::nullopt, "slicer.toggle", "Toggle Slicer Value", {},
                 "{slicer?: id, value: \"East\", multi?: false}", kToggle, toggle),
    workbook_row(std::nullopt, "slicer.selectAll", "Clear Slicer Filter", {}, "{slicer?: id}", kSlicerOnly, select_all),
    workbook_row(std::nullopt, "slicer.clear", "Clear Slicer Filter", {}, "{slicer?: id}", kSlicerOnly, select_all),
    workbook_row(std::nullopt, "slicer.delete", "Delete Slicer", {}, "{slicer?: id}", kSlicerOnly, delete_slicer),
}};

}  // namespace

std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::slicer
