// The frame every pivot command shares: which PivotTable it works on, the area parser, the source
// text of a new PivotTable and the edit that stores a changed PivotTable and places its report.
#include <algorithm>

#include <fmt/format.h>

#include "cmd/pivot_commands.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/sheet_region.h"
#include "tabryn/engine/params.h"
#include "tabryn/jsonfmt/value_text.h"

namespace tabryn::cmd::pivot {

namespace {

// Error text shown when the active sheet has no PivotTable, and by the strict lookup when several
// are present and none is under the active cell.
constexpr std::string_view kSelectPivot = "select a cell in a PivotTable (or pass `pivot`)";

// A non-negative integer key matches by id and a string key matches the name ignoring ASCII case;
// a float, bool, negative number or object matches nothing. For example, key 3 matches id 3 and
// key "sales" matches a PivotTable named "Sales".
bool matches(const PivotTable& p, const nlohmann::json& key) {
  if (auto n = unsigned_member(key)) return *n == p.id;
  if (key.is_string()) return core::ascii_iequals(key.get_ref<const std::string&>(), p.name);
  return false;
}

// The active sheet is searched first, so a name used on several sheets resolves to the one in
// view. The other sheets are then tried in index order, and within a sheet the lowest PivotTable
// index wins.
std::expected<PivotLocation, CmdError> find_named(const Workbook& book, const nlohmann::json& key) {
  const size_t active = book.active_sheet;
  // A sheet index the workbook can't resolve counts as no match, not as an error.
  auto search = [&](size_t s) -> std::optional<PivotLocation> {
    const Sheet* sheet = book.sheet(s);
    if (!sheet) return std::nullopt;
    for (size_t i = 0; i < sheet->pivots.size(); ++i) {
      if (matches(sheet->pivots[i], key)) return PivotLocation{s, i};
    }
    return std::nullopt;
  };
  if (auto hit = search(active)) return *hit;
  for (size_t s = 0; s < book.sheets.size(); ++s) {
    if (s == active) continue;
    if (auto hit = search(s)) return *hit;
  }
  // A string key is echoed raw and any other key as compact JSON, so key 7 gives "no PivotTable
  // `7`".
  const std::string shown = key.is_string() ? key.get<std::string>() : json::to_compact_text(key);
  return std::unexpected(CmdError::invalid_params_with("pivot", fmt::format("no PivotTable `{}`", shown)));
}

// The PivotTable under the active cell, or nothing; `sheet` is set to the active sheet.
std::expected<std::optional<PivotLocation>, CmdError> pivot_at_cell(const Document& doc, size_t& count) {
  // `count` is filled with the number of PivotTables on the active sheet before the cell is
  // tested, so callers can fall back to one when the cursor is outside every report. A sheet with
  // none is an error here, not an empty result.
  const size_t s = doc.book->active_sheet;
  const Sheet* sheet = doc.book->sheet(s);
  if (!sheet) return std::unexpected(CmdError::no_workbook());
  count = sheet->pivots.size();
  if (count == 0) return std::unexpected(CmdError::disabled("pivot", kSelectPivot));
  const CellRef cell = doc.selection.active;
  for (size_t i = 0; i < count; ++i) {
    // `last_range` is where the report was last placed; a PivotTable that was never placed has
    // none and is never hit by the cursor.
    const auto& r = sheet->pivots[i].last_range;
    if (r && r->contains(cell)) return PivotLocation{s, i};
  }
  return std::nullopt;
}

// True only for an object with a non-null `pivot` member, so `"pivot": null` behaves like no key
// at all.
bool named(const nlohmann::json& params) {
  return params.is_object() && params.contains("pivot") && !params["pivot"].is_null();
}

}  // namespace

// Lenient lookup: an explicit key wins, then the PivotTable under the active cell, then the last
// one on the active sheet. `count - 1` can't wrap, because pivot_at_cell returns an error when
// count is zero.
std::expected<PivotLocation, CmdError> find_pivot(const Engine& engine, const nlohmann::json& params) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  if (named(params)) return find_named(*doc->book, params["pivot"]);
  size_t count = 0;
  auto at = pivot_at_cell(*doc, count);
  if (!at) return std::unexpected(std::move(at.error()));
  if (*at) return **at;
  return PivotLocation{doc->book->active_sheet, count - 1};
}

// Same order as find_pivot, but the fallback applies only when the sheet holds exactly one
// PivotTable; delete and change-source use this lookup.
std::expected<PivotLocation, CmdError> find_pivot_strict(const Engine& engine, const nlohmann::json& params) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  if (named(params)) return find_named(*doc->book, params["pivot"]);
  size_t count = 0;
  auto at = pivot_at_cell(*doc, count);
  if (!at) return std::unexpected(std::move(at.error()));
  if (*at) return **at;
  // With several reports on the sheet and none under the cursor, guessing could delete or re-source
  // a PivotTable the user never picked.
  if (count > 1) return std::unexpected(CmdError::disabled("pivot", kSelectPivot));
  return PivotLocation{doc->book->active_sheet, 0};
}

// Singular, plural and alternate words are accepted case-insensitively, and each maps to one
// canonical area. For example, "Data" lowercases to "data" and gives "values", and "COLS" gives
// "columns". An unknown word is echoed back lowercased.
std::expected<std::string, CmdError> parse_area(std::string_view command, const nlohmann::json& params,
                                                std::string_view key) {
  auto text = params::get_str(params, key);
  if (!text) return std::unexpected(CmdError::invalid_params(command, "missing `area` (rows|columns|values|filters)"));
  const std::string lower = core::ascii_lower(*text);
  static constexpr std::pair<std::string_view, std::string_view> kAreas[] = {
      {"row", "rows"},      {"rows", "rows"},         {"cols", "columns"},  {"column", "columns"},
      {"columns", "columns"}, {"data", "values"},     {"value", "values"},  {"values", "values"},
      {"filter", "filters"}, {"filters", "filters"},
  };
  for (const auto& [word, area] : kAreas) {
    if (lower == word) return std::string(area);
  }
  return std::unexpected(CmdError::invalid_params_with(
      command, fmt::format("unknown area `{}` (rows|columns|values|filters)", lower)));
}

// Only a JSON boolean true turns replacing on; the string "true" or the number 1 leaves it off.
bool replace_flag(const nlohmann::json& params) {
  const nlohmann::json* v = params::get(params, "replace");
  return v && v->is_boolean() && v->get<bool>();
}

// nlohmann::json may hold a non-negative integer as either the unsigned or the signed kind, so
// both are accepted; floats, negative numbers and non-numbers give nothing.
std::optional<uint64_t> unsigned_member(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return static_cast<uint64_t>(value.get<int64_t>());
  return std::nullopt;
}

// A huge position is clamped before the cast; for example, 5000000000 becomes 4294967295.
std::optional<size_t> position_param(const nlohmann::json& params) {
  const nlohmann::json* v = params::get(params, "position");
  auto n = v ? unsigned_member(*v) : std::nullopt;
  if (!n) return std::nullopt;
  return static_cast<size_t>(std::min<uint64_t>(*n, UINT32_MAX));
}

// `source` takes precedence over `range`, and whitespace-only text counts as not given. Leading
// '=' signs are stripped. Text containing '!' already names a sheet and passes through unchanged.
// A bare A1 range is anchored to the active sheet as an absolute reference. Any other text is
// returned as is, for resolve_source to interpret.
std::expected<std::string, CmdError> resolve_source_text(const Engine& engine, const nlohmann::json& params) {
  std::optional<std::string> given = params::get_str(params, "source");
  if (!given) given = params::get_str(params, "range");
  const Document* doc = engine.active_document();
  std::string_view text = given ? core::trim_white_space(*given) : std::string_view{};
  if (!text.empty()) {
    if (!doc) return std::unexpected(CmdError::no_workbook());
    while (!text.empty() && text.front() == '=') text.remove_prefix(1);
    if (text.find('!') != std::string_view::npos) return std::string(text);
    if (auto range = RangeRef::parse(text)) {
      const Sheet* sheet = doc->book->sheet(doc->book->active_sheet);
      if (!sheet) return std::unexpected(CmdError::no_workbook());
      return format_absolute_range(sheet->name, *range);
    }
    return std::string(text);
  }
  // When no text is given, the source is inferred from the cursor, and a table containing the
  // active cell gives that table's name.
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Sheet* sheet = doc->book->sheet(doc->book->active_sheet);
  if (!sheet) return std::unexpected(CmdError::no_workbook());
  const CellRef cell = doc->selection.active;
  for (const Table& t : sheet->tables) {
    if (t.range.contains(cell)) return t.name;
  }
  RangeRef range;
  const auto& ranges = doc->selection.ranges;
  // A multi-cell last selection is cut to the sheet's used range. For example, A1:C1048576 with
  // used range A1:C40 becomes A1:C40. When the two don't overlap, the selection is kept as it is.
  if (!ranges.empty() && (ranges.back().rows() > 1 || ranges.back().cols() > 1)) {
    range = ranges.back();
    if (auto used = sheet->used_range()) {
      const RangeRef cut{{std::max(range.start.row, used->start.row), std::max(range.start.col, used->start.col)},
                         {std::min(range.end.row, used->end.row), std::min(range.end.col, used->end.col)}};
      if (cut.start.row <= cut.end.row && cut.start.col <= cut.end.col) range = cut;
    }
  } else {
    // A single-cell selection expands to the block of data around that cell.
    range = current_region(*sheet, cell.row, cell.col);
  }
  // A lone empty cell means there was nothing to expand into, so no source is built from it.
  if (range.rows() == 1 && range.cols() == 1 && sheet->cell_value(range.start.row, range.start.col).is_empty()) {
    return std::unexpected(CmdError::message(
        "The reference isn't valid. Select a cell in a range with labeled columns, or pass `source`."));
  }
  return format_absolute_range(sheet->name, range);
}

// Works on a copy of the stored PivotTable. The change callback edits the copy, and the copy is
// written back only if the callback succeeds, so a failed change leaves the sheet's PivotTable as
// it was.
std::expected<nlohmann::json, CmdError> pivot_edit_step(EditTx& tx, const PivotLocation& at, bool replace,
                                                        const PivotChange& change) {
  const Sheet* sheet = tx.book.sheet(at.sheet);
  if (!sheet || at.position >= sheet->pivots.size()) {
    return std::unexpected(CmdError::message("There's no such PivotTable."));
  }
  PivotTable p = sheet->pivots[at.position];
  // The source is resolved before the change runs, so callbacks can check field names and numeric
  // flags against its columns.
  auto source = ::tabryn::pivot::resolve_source(tx.book, p.source, at.sheet);
  if (!source) return std::unexpected(CmdError::message(std::move(source.error())));
  auto result = change(p, *source, tx);
  if (!result) return std::unexpected(std::move(result.error()));
  // The mutable sheet is taken only after the change succeeded, and the position is checked again
  // on it because the callback was handed the transaction.
  auto sm = tx.sheet_mut(at.sheet);
  if (!sm) return std::unexpected(CmdError::message("no such sheet"));
  if (at.position >= (*sm)->pivots.size()) return std::unexpected(CmdError::message("There's no such PivotTable."));
  (*sm)->pivots[at.position] = std::move(p);
  // The source resolved above is passed to place_report together with `replace`, so placing the
  // report does not resolve it a second time.
  auto placed = ::tabryn::pivot::place_report(tx.book, at.sheet, at.position, replace, &*source);
  if (!placed) return std::unexpected(CmdError::message(std::move(placed.error())));
  tx.structural = true;
  // An object result from the callback is kept and anything else becomes {}. `range` is then set
  // to the placed report's A1 address, replacing any `range` the callback returned.
  nlohmann::json out = result->is_object() ? std::move(*result) : nlohmann::json::object();
  out["range"] = placed->fmt_a1();
  return out;
}

// The change and the report placement run inside a single engine.commit, and the step's JSON or
// error becomes the reply.
Reply run_pivot_edit(Engine& engine, const PivotLocation& at, bool replace, const PivotChange& change) {
  return engine.commit([&](EditTx& tx) { return pivot_edit_step(tx, at, replace, change); });
}

}  // namespace tabryn::cmd::pivot
