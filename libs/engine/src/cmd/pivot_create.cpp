// Creating PivotTables: "insert.pivotTable" and "table.summarizePivot".
#include <algorithm>

#include <fmt/format.h>

#include "cmd/insert_commands.h"
#include "cmd/pivot_commands.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/pivot_fields.h"
#include "tabryn/engine/ops/pivot_ops.h"
#include "tabryn/engine/params.h"

namespace tabryn {

namespace pivot {

// Tries "PivotTable1", "PivotTable2", and so on, and returns the first name no PivotTable on any
// sheet uses, compared case-insensitively. Example: with PivotTable1 and pivottable2 taken, the
// result is PivotTable3.
std::string default_pivot_name(const Workbook& book) {
  for (uint32_t n = 1;; ++n) {
    const std::string name = fmt::format("PivotTable{}", n);
    bool taken = false;
    for (const auto& s : book.sheets) {
      // Once a match sets `taken`, it stays true for the rest of the scan.
      for (const PivotTable& p : s->pivots) taken = taken || core::ascii_iequals(p.name, name);
    }
    if (!taken) return name;
  }
}

namespace {

constexpr std::string_view kInsertId = "insert.pivotTable";

// Gives a view into the JSON string, valid only while `o` lives. A missing key or a non-string
// value gives nothing.
std::optional<std::string_view> text_member(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return std::string_view(it->get_ref<const std::string&>());
}

}  // namespace

// Places each entry of one area in order. An entry is a field name or an object {field, func?,
// name?, group?}. The first failure returns its error, and fields placed before it stay in `p`.
std::expected<void, CmdError> apply_field_specs(PivotTable& p, const PivotSource& source,
                                                std::span<const nlohmann::json> entries, std::string_view area) {
  for (const nlohmann::json& entry : entries) {
    if (entry.is_string()) {
      auto r = place_field_checked(kInsertId, p, source, entry.get_ref<const std::string&>(), area, std::nullopt,
                                   std::nullopt, std::nullopt);
      if (!r) return r;
      continue;
    }
    if (!entry.is_object()) {
      return std::unexpected(CmdError::invalid_params(kInsertId, "fields are names or {field, func?, name?}"));
    }
    const auto field = text_member(entry, "field");
    if (!field) return std::unexpected(CmdError::invalid_params(kInsertId, "a field object needs `field`"));
    std::optional<std::string> caption;
    if (auto n = text_member(entry, "name")) caption = std::string(*n);
    auto r = place_field_checked(kInsertId, p, source, *field, area, parse_value_func(text_member(entry, "func")),
                                 std::move(caption), std::nullopt);
    if (!r) return r;
    const auto group = parse_date_group(text_member(entry, "group"));
    // A date group applies only when `group` parses to something other than None and the area is
    // rows or columns. Otherwise the field stays placed, just ungrouped.
    if (!group || *group == DateGroup::None || (area != "rows" && area != "columns")) continue;
    const auto col = field_position(source.names, *field);
    // Grouping is set only for a source column flagged numeric. An unknown column or a position
    // past the flags is skipped, not rejected.
    if (!col || *col >= source.numeric.size() || !source.numeric[*col]) continue;
    // Rows are searched before columns, and the first field whose source column matches gets the
    // group.
    for (auto* list : {&p.rows, &p.columns}) {
      auto it = std::find_if(list->begin(), list->end(),
                             [&](const PivotField& f) { return core::ascii_iequals(f.source_col, *field); });
      if (it != list->end()) {
        it->date_group = *group;
        break;
      }
    }
  }
  return {};
}

}  // namespace pivot

namespace cmd::pivot {

namespace {

using ::tabryn::pivot::PivotSource;

// A string becomes a one-entry list and an array is cut to kMaxFieldListEntries. Any other value,
// or no member, gives an empty list.
std::vector<nlohmann::json> field_list_param(const nlohmann::json& params, std::string_view key) {
  const nlohmann::json* v = params::get(params, key);
  if (!v) return {};
  if (v->is_string()) return {*v};
  if (!v->is_array()) return {};
  const size_t n = std::min(v->size(), ::tabryn::pivot::kMaxFieldListEntries);
  return std::vector<nlohmann::json>(v->begin(), v->begin() + static_cast<std::ptrdiff_t>(n));
}

// An empty destination or "new" in any case asks for a new sheet.
bool is_new_sheet(std::string_view destination) {
  return destination.empty() || core::ascii_iequals(destination, "new");
}

}  // namespace

Reply insert_pivot_table(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  constexpr std::string_view kId = "insert.pivotTable";
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;

  // `location` is read only when `destination` is absent. With neither, the default is "new".
  std::optional<std::string> dest_param = params::get_str(params, "destination");
  if (!dest_param) dest_param = params::get_str(params, "location");
  const std::string destination(core::trim_white_space(dest_param.value_or("new")));
  const bool new_sheet = is_new_sheet(destination);
  // A protected structure blocks only adding a sheet. Placing the report on an existing sheet goes
  // on.
  if (book.protected_structure && new_sheet) {
    return std::unexpected(CmdError::message("The workbook is protected and cannot be changed."));
  }
  auto source_text = resolve_source_text(engine, params);
  if (!source_text) return std::unexpected(std::move(source_text.error()));
  auto source = ::tabryn::pivot::resolve_source(book, *source_text, book.active_sheet);
  if (!source) return std::unexpected(CmdError::message(std::move(source.error())));

  // A given name must not match any PivotTable on any sheet, ignoring ASCII case. A blank or
  // absent name gets the default name.
  std::string name(core::trim_white_space(params::get_str(params, "name").value_or("")));
  if (!name.empty()) {
    for (const auto& s : book.sheets) {
      for (const PivotTable& p : s->pivots) {
        if (core::ascii_iequals(p.name, name)) {
          return std::unexpected(CmdError::message("A PivotTable with that name already exists."));
        }
      }
    }
  } else {
    name = ::tabryn::pivot::default_pivot_name(book);
  }

  size_t dest_sheet = book.active_sheet;
  // A new sheet gets its report anchored at CellRef{2, 0}. An explicit destination overrides this
  // below.
  CellRef anchor{2, 0};
  if (!new_sheet) {
    // Without a sheet prefix the report goes to the active sheet.
    auto [sheet_part, rest] = refs::split_sheet_prefix(destination);
    if (sheet_part) {
      auto index = book.sheet_index(*sheet_part);
      if (!index) return std::unexpected(CmdError::invalid_params_with(kId, fmt::format("no sheet named `{}`", *sheet_part)));
      dest_sheet = *index;
    }
    // Only the start of a parsed range is used, so "D5:F9" anchors the report at D5.
    auto range = RangeRef::parse(rest);
    if (!range) return std::unexpected(CmdError::invalid_params_with(kId, fmt::format("not a cell: `{}`", destination)));
    anchor = range->start;
  }
  const bool replace = replace_flag(params);
  const std::array<std::pair<std::string_view, std::vector<nlohmann::json>>, 4> lists{{
      {"rows", field_list_param(params, "rows")},
      {"columns", field_list_param(params, "columns")},
      {"values", field_list_param(params, "values")},
      {"filters", field_list_param(params, "filters")},
  }};

  // Set inside the commit and read after it succeeds, to line up the remembered selections with
  // the new sheet.
  size_t added_at = 0;
  auto reply = engine.commit([&](EditTx& tx) -> Reply {
    // The id is the greater of the next object id and one above the largest existing PivotTable
    // id. Example: with next id 7 and largest id 9, the new id is 10.
    uint32_t id = tx.book.next_object_id();
    uint32_t largest = 0;
    for (const auto& s : tx.book.sheets) {
      for (const PivotTable& p : s->pivots) largest = std::max(largest, p.id);
    }
    id = std::max(id, largest + 1);
    size_t sheet = dest_sheet;
    if (new_sheet) {
      // The new sheet goes in at the active sheet's index, clamped to the sheet count, so it lands
      // before the sheet that was active.
      sheet = std::min(tx.book.active_sheet, tx.book.sheets.size());
      tx.book.sheets.insert(tx.book.sheets.begin() + static_cast<std::ptrdiff_t>(sheet),
                            std::make_shared<const Sheet>(Sheet::make(tx.book.next_sheet_name())));
      // Names scoped to sheets at or after the insertion point shift by one, so they still refer
      // to the same sheets.
      for (DefinedName& d : tx.book.names) {
        if (d.scope && *d.scope >= sheet) ++*d.scope;
      }
      added_at = sheet;
      // The source's sheet index shifts the same way, so place_report reads the sheet the source
      // was resolved on.
      if (source->sheet >= sheet) ++source->sheet;
    }
    PivotTable p = PivotTable::make_default();
    p.id = id;
    p.name = name;
    p.source = *source_text;
    p.anchor = anchor;
    // Areas are filled in the order rows, columns, values, filters. Any failure abandons the whole
    // edit.
    for (const auto& [area, entries] : lists) {
      if (auto r = ::tabryn::pivot::apply_field_specs(p, *source, entries, area); !r) {
        return std::unexpected(std::move(r.error()));
      }
    }
    auto sm = tx.sheet_mut(sheet);
    if (!sm) return std::unexpected(CmdError::message("no such sheet"));
    (*sm)->pivots.push_back(std::move(p));
    // The new PivotTable is always the last of its sheet's list.
    const size_t position = (*sm)->pivots.size() - 1;
    auto placed = ::tabryn::pivot::place_report(tx.book, sheet, position, replace, &*source);
    if (!placed) return std::unexpected(CmdError::message(std::move(placed.error())));
    // After placement the sheet holding the report becomes active and the selection moves to the
    // anchor.
    tx.book.active_sheet = sheet;
    tx.selection = Selection::at(anchor);
    tx.structural = true;
    nlohmann::json fields = nlohmann::json::array();
    for (const std::string& n : source->names) fields.push_back(n);
    return nlohmann::json{{"id", id},
                          {"name", name},
                          {"sheet", tx.book.sheet(sheet)->name},
                          {"anchor", anchor.fmt_a1()},
                          {"range", placed->fmt_a1()},
                          {"source", *source_text},
                          {"fields", std::move(fields)}};
  });
  if (!reply) return reply;
  // The remembered per-sheet selections get an entry at the new sheet's index, clamped to their
  // size. This keeps the selections aligned with the sheet list.
  if (new_sheet) {
    auto& remembered = engine.active_document()->sheet_selections;
    remembered.insert(remembered.begin() + static_cast<std::ptrdiff_t>(std::min(added_at, remembered.size())),
                      Selection::at(CellRef{0, 0}));
  }
  return reply;
}

// Picks the table named by `table`, or else the first table on the active sheet holding the active
// cell. It then runs insert.pivotTable with `source` set to that table's name and `table` removed.
Reply summarize_with_pivot(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  const Table* table = nullptr;
  if (auto name = params::get_str(params, "table")) {
    // An unknown table name leaves `table` null, which gives the "select a cell in a table" error
    // below.
    if (auto at = book.find_table(*name)) table = &book.sheet(at->first)->tables[at->second];
  } else if (const Sheet* s = book.sheet(book.active_sheet)) {
    for (const Table& t : s->tables) {
      if (t.range.contains(doc->selection.active)) {
        table = &t;
        break;
      }
    }
  }
  if (!table) return std::unexpected(CmdError::disabled("table.summarizePivot", "select a cell in a table"));
  nlohmann::json forwarded = params::with_member(params, "source", table->name);
  forwarded.erase("table");
  return insert_pivot_table(engine, def, forwarded);
}

}  // namespace cmd::pivot
}  // namespace tabryn
