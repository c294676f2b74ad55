// Settings of an existing PivotTable: value field settings, filtering and sorting, the report-wide
// layout options, refreshing, a new source, refreshing every PivotTable and deleting one.
#include <algorithm>

#include <fmt/format.h>

#include "cmd/insert_commands.h"
#include "cmd/pivot_commands.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/pivot_fields.h"
#include "tabryn/engine/ops/pivot_ops.h"
#include "tabryn/engine/params.h"
#include "tabryn/jsonfmt/value_text.h"

namespace tabryn::cmd::pivot {

namespace {

namespace pv = ::tabryn::pivot;
using Change = std::expected<nlohmann::json, CmdError>;

// Byte limit for a number-format code; the two below bound the items in a filter selection and the
// bytes in a style name.
constexpr size_t kMaxNumberFormatBytes = 255;
constexpr size_t kMaxFilterItems = 100000;
constexpr size_t kMaxStyleNameBytes = 64;

bool same(std::string_view a, std::string_view b) noexcept { return core::ascii_iequals(a, b); }

// Matching ignores case, so "percentOfGrandTotal" is accepted, while "percent_of_grand_total" is
// not. "none" is another word for normal.
std::optional<ShowAs> parse_show_as(std::string_view text) {
  static constexpr std::pair<std::string_view, ShowAs> kModes[] = {
      {"normal", ShowAs::Normal},
      {"none", ShowAs::Normal},
      {"percentofgrandtotal", ShowAs::PercentOfGrandTotal},
      {"percentofcolumntotal", ShowAs::PercentOfColumnTotal},
      {"percentofrowtotal", ShowAs::PercentOfRowTotal},
      {"runningtotal", ShowAs::RunningTotal},
      {"rank", ShowAs::Rank},
  };
  const std::string lower = core::ascii_lower(text);
  for (const auto& [word, mode] : kModes) {
    if (lower == word) return mode;
  }
  return std::nullopt;
}

// A caption the function change may rewrite: the default caption, or it followed by digits only.
bool generated_caption(std::string_view caption, std::string_view default_caption) {
  // With a default caption X, "x" matches because the equality test ignores case, and "X2" matches
  // through the digit rule. "X 2" fails because of the space, and "x2" fails because the prefix
  // test is case-sensitive.
  if (same(caption, default_caption)) return true;
  if (caption.size() <= default_caption.size() || !caption.starts_with(default_caption)) return false;
  return std::all_of(caption.begin() + static_cast<std::ptrdiff_t>(default_caption.size()), caption.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Returns the source's own spelling of the field, so the stored reference follows the source's
// casing rather than the caller's.
std::expected<std::string, CmdError> find_source_field(std::string_view command, std::span<const std::string> names,
                                                       std::string_view field) {
  if (auto at = pv::field_position(names, field)) return names[*at];
  return std::unexpected(
      CmdError::invalid_params_with(command, fmt::format("no field `{}` in the source data", field)));
}

// Rows are searched before columns; a field on neither axis gives an invalid-params error naming
// it.
std::expected<PivotField*, CmdError> find_row_or_column_field(std::string_view command, PivotTable& p,
                                                              std::string_view field) {
  for (auto* list : {&p.rows, &p.columns}) {
    for (PivotField& f : *list) {
      if (same(f.source_col, field)) return &f;
    }
  }
  return std::unexpected(
      CmdError::invalid_params_with(command, fmt::format("`{}` isn't in the rows or columns area", field)));
}

std::string_view layout_word(PivotLayout l) {
  switch (l) {
    case PivotLayout::Outline: return "outline";
    case PivotLayout::Tabular: return "tabular";
    case PivotLayout::Compact: break;
  }
  return "compact";
}

}  // namespace

// All parameters are parsed and checked before the PivotTable is located, so bad input fails
// without a commit. The value field is chosen by `index`, then by `field`, then as the only value
// field when there is just one.
Reply value_settings(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  constexpr std::string_view kId = "pivot.valueSettings";
  const std::optional<std::string> field = params::get_str(params, "field");
  const nlohmann::json* index_member = params::get(params, "index");
  std::optional<size_t> index;
  // A large index is clamped to UINT32_MAX; an index past the value fields is rejected inside the
  // change.
  if (auto n = index_member ? unsigned_member(*index_member) : std::nullopt) {
    index = static_cast<size_t>(std::min<uint64_t>(*n, UINT32_MAX));
  }
  std::optional<PivotFunc> func;
  if (auto text = params::get_str(params, "func")) {
    func = pv::parse_value_func(*text);
    if (!func) return std::unexpected(CmdError::invalid_params_with(kId, fmt::format("unknown function `{}`", *text)));
  }
  std::optional<ShowAs> show_as;
  if (auto text = params::get_str(params, "showAs")) {
    show_as = parse_show_as(*text);
    if (!show_as) return std::unexpected(CmdError::invalid_params_with(kId, fmt::format("unknown showAs `{}`", *text)));
  }
  const std::optional<std::string> name = params::get_str(params, "name");
  const nlohmann::json* number_format = params::get(params, "numberFormat");
  auto at = find_pivot(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  return run_pivot_edit(engine, *at, replace_flag(params), [&](PivotTable& p, const pv::PivotSource& src, EditTx&) -> Change {
    size_t i = 0;
    if (index) {
      if (*index >= p.values.size()) return std::unexpected(CmdError::invalid_params(kId, "no value field at that index"));
      i = *index;
    } else if (field) {
      auto found = pv::find_value_field(p, *field);
      if (!found) {
        // When find_value_field gives nothing, the first value field whose source column matches
        // `field` is used instead.
        auto it = std::find_if(p.values.begin(), p.values.end(), [&](const PivotValue& v) { return same(v.source_col, *field); });
        if (it != p.values.end()) found = static_cast<size_t>(it - p.values.begin());
      }
      if (!found) return std::unexpected(CmdError::invalid_params_with(kId, fmt::format("`{}` isn't in the values area", *field)));
      i = *found;
    } else if (p.values.size() == 1) {
      i = 0;
    } else {
      return std::unexpected(CmdError::invalid_params(kId, "pass `field` or `index`"));
    }
    PivotValue v = p.values[i];
    // A new function renames only a generated caption, and a custom caption is kept. The new
    // caption is made unique among the other value fields, with index i left out of the
    // comparison.
    if (func) {
      const std::string old_default = pv::default_value_caption(v.func, v.source_col);
      if (generated_caption(v.name, old_default)) {
        v.name = pv::unique_value_caption(p.values, pv::default_value_caption(*func, v.source_col), i);
      }
      v.func = *func;
    }
    // `name` is applied after `func`, so an explicit name wins over a regenerated one. It is
    // rejected when blank after trimming, when it equals a source field name, or when another
    // value field already uses it; index i is left out of that check.
    if (name) {
      const std::string_view trimmed = core::trim_white_space(*name);
      if (trimmed.empty()) return std::unexpected(CmdError::message("The name isn't valid."));
      if (pv::field_position(src.names, trimmed) || pv::value_caption_taken(p.values, trimmed, i)) {
        return std::unexpected(CmdError::message("PivotTable field name already exists."));
      }
      v.name = std::string(trimmed);
    }
    if (show_as) v.show_as = *show_as;
    // Null or "" clears the format, and a string of up to 255 bytes sets it. A longer string or
    // any other JSON type is an error.
    if (number_format) {
      if (number_format->is_null() || (number_format->is_string() && number_format->get_ref<const std::string&>().empty())) {
        v.number_format.reset();
      } else if (number_format->is_string() && number_format->get_ref<const std::string&>().size() <= kMaxNumberFormatBytes) {
        v.number_format = number_format->get<std::string>();
      } else {
        return std::unexpected(CmdError::invalid_params(kId, "`numberFormat` is a format code or null"));
      }
    }
    // The caption is copied before `v` is moved into the PivotTable.
    std::string caption = v.name;
    p.values[i] = std::move(v);
    return nlohmann::json{{"name", std::move(caption)}};
  });
}

// A single string becomes a one-item selection. In a list, null becomes "(blank)" and other
// non-strings become compact JSON, so 42 gives "42". An empty list is rejected. An absent or null
// `selected` clears the selection.
Reply filter(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  constexpr std::string_view kId = "pivot.filter";
  const std::optional<std::string> field = params::get_str(params, "field");
  if (!field) return std::unexpected(CmdError::invalid_params(kId, "missing `field`"));
  std::optional<std::vector<std::string>> selected;
  if (const nlohmann::json* s = params::get(params, "selected"); s && !s->is_null()) {
    if (s->is_string()) {
      selected = std::vector<std::string>{s->get<std::string>()};
    } else if (s->is_array()) {
      if (s->size() > kMaxFilterItems) return std::unexpected(CmdError::invalid_params(kId, "too many items"));
      if (s->empty()) return std::unexpected(CmdError::message("You must select at least one item."));
      selected.emplace();
      selected->reserve(s->size());
      for (const nlohmann::json& e : *s) {
        if (e.is_string()) {
          selected->push_back(e.get<std::string>());
        } else if (e.is_null()) {
          selected->push_back("(blank)");
        } else {
          selected->push_back(json::to_compact_text(e));
        }
      }
    } else {
      return std::unexpected(CmdError::invalid_params(kId, "`selected` is a list of item labels or null"));
    }
  }
  auto at = find_pivot(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  return run_pivot_edit(engine, *at, replace_flag(params), [&](PivotTable& p, const pv::PivotSource& src, EditTx&) -> Change {
    auto name = find_source_field(kId, src.names, *field);
    if (!name) return std::unexpected(std::move(name.error()));
    auto it = std::find_if(p.filters.begin(), p.filters.end(), [&](const PivotFilter& f) { return same(f.source_col, *name); });
    // When clearing, a filter on a row or column field is removed entirely, while a report-level
    // filter stays with its selection reset.
    if (it != p.filters.end()) {
      if (selected) {
        it->selected = selected;
      } else if (pv::in_rows_or_columns(p, *name)) {
        p.filters.erase(it);
      } else {
        it->selected.reset();
      }
    } else if (selected) {
      p.filters.push_back(PivotFilter{.source_col = *name, .selected = selected});
    }
    return nlohmann::json{{"field", *name}};
  });
}

// `order` defaults to ascending, and several spellings are accepted case-insensitively; "manual"
// and "source" both mean no sort.
Reply sort(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  constexpr std::string_view kId = "pivot.sort";
  const std::optional<std::string> field = params::get_str(params, "field");
  if (!field) return std::unexpected(CmdError::invalid_params(kId, "missing `field`"));
  PivotSort order = PivotSort::Asc;
  if (auto text = params::get_str(params, "order")) {
    static constexpr std::pair<std::string_view, PivotSort> kOrders[] = {
        {"asc", PivotSort::Asc},   {"a-z", PivotSort::Asc},    {"ascending", PivotSort::Asc},
        {"desc", PivotSort::Desc}, {"z-a", PivotSort::Desc},   {"descending", PivotSort::Desc},
        {"none", PivotSort::None}, {"manual", PivotSort::None}, {"source", PivotSort::None},
    };
    const std::string lower = core::ascii_lower(*text);
    auto hit = std::find_if(std::begin(kOrders), std::end(kOrders), [&](const auto& e) { return e.first == lower; });
    if (hit == std::end(kOrders)) {
      return std::unexpected(CmdError::invalid_params_with(kId, fmt::format("unknown order `{}` (asc|desc|none)", lower)));
    }
    order = hit->second;
  }
  auto at = find_pivot(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  return run_pivot_edit(engine, *at, replace_flag(params), [&](PivotTable& p, const pv::PivotSource&, EditTx&) -> Change {
    auto f = find_row_or_column_field(kId, p, *field);
    if (!f) return std::unexpected(std::move(f.error()));
    (*f)->sort = order;
    return nlohmann::json::object();
  });
}

// Every option is optional and only the given ones change. `subtotals` takes either a word or a
// boolean.
Reply layout(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  constexpr std::string_view kId = "pivot.layout";
  std::optional<PivotLayout> new_layout;
  if (auto text = params::get_str(params, "layout")) {
    const std::string lower = core::ascii_lower(*text);
    if (lower == "compact") {
      new_layout = PivotLayout::Compact;
    } else if (lower == "outline") {
      new_layout = PivotLayout::Outline;
    } else if (lower == "tabular") {
      new_layout = PivotLayout::Tabular;
    } else {
      return std::unexpected(
          CmdError::invalid_params_with(kId, fmt::format("unknown layout `{}` (compact|outline|tabular)", lower)));
    }
  }
  std::optional<bool> subtotals_on;
  std::optional<bool> subtotals_top;
  if (auto text = params::get_str(params, "subtotals")) {
    const std::string lower = core::ascii_lower(*text);
    if (lower == "top" || lower == "bottom") {
      subtotals_on = true;
      subtotals_top = lower == "top";
    } else if (lower == "none" || lower == "off") {
      subtotals_on = false;
    } else {
      return std::unexpected(
          CmdError::invalid_params_with(kId, fmt::format("unknown subtotals `{}` (top|bottom|none)", lower)));
    }
  } else {
    // The boolean form only switches subtotals on or off and leaves their position alone.
    subtotals_on = params::get_bool(params, "subtotals");
  }
  const std::optional<std::string> style = params::get_str(params, "style");
  if (style && style->size() > kMaxStyleNameBytes) {
    return std::unexpected(CmdError::invalid_params(kId, "style name too long"));
  }
  const auto rows_totals = params::get_bool(params, "grandTotalsRows");
  const auto cols_totals = params::get_bool(params, "grandTotalsCols");
  const auto headers = params::get_bool(params, "showHeaders");
  auto at = find_pivot(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  return run_pivot_edit(engine, *at, replace_flag(params), [&](PivotTable& p, const pv::PivotSource&, EditTx&) -> Change {
    if (new_layout) {
      p.layout = *new_layout;
      // Tabular layout moves subtotals to the bottom, but an explicit "top" in the same call is
      // applied afterwards and wins.
      if (*new_layout == PivotLayout::Tabular) p.subtotals_top = false;
    }
    if (subtotals_on) p.subtotals = *subtotals_on;
    if (subtotals_top) p.subtotals_top = *subtotals_top;
    if (style) p.style = *style;
    if (rows_totals) p.grand_totals_rows = *rows_totals;
    if (cols_totals) p.grand_totals_cols = *cols_totals;
    if (headers) p.show_headers = *headers;
    return nlohmann::json{{"layout", layout_word(p.layout)}};
  });
}

// Turns `mode`, or the `rows` and `cols` booleans, into layout's grandTotalsRows and
// grandTotalsCols and forwards every other parameter unchanged. For example, "rows" turns row
// totals on and column totals off.
Reply grand_totals(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  std::optional<bool> rows;
  std::optional<bool> cols;
  if (auto mode = params::get_str(params, "mode")) {
    const std::string lower = core::ascii_lower(*mode);
    if (lower == "on") {
      rows = cols = true;
    } else if (lower == "off") {
      rows = cols = false;
    } else if (lower == "rows") {
      rows = true;
      cols = false;
    } else if (lower == "cols" || lower == "columns") {
      rows = false;
      cols = true;
    } else {
      return std::unexpected(CmdError::invalid_params_with(
          "pivot.grandTotals", fmt::format("unknown mode `{}` (off|on|rows|columns)", lower)));
    }
  } else {
    rows = params::get_bool(params, "rows");
    cols = params::get_bool(params, "cols");
  }
  nlohmann::json forwarded = params.is_object() ? params : nlohmann::json::object();
  if (rows) forwarded["grandTotalsRows"] = *rows;
  if (cols) forwarded["grandTotalsCols"] = *cols;
  return layout(engine, def, forwarded);
}

// `mode` defaults to "top" and is passed to layout as `subtotals`, which checks the word.
Reply subtotals(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  const std::string mode = params::get_str(params, "mode").value_or("top");
  return layout(engine, def, params::with_member(params, "subtotals", mode));
}

// The change leaves the PivotTable as it is; run_pivot_edit still resolves the source and places
// the report again, and the reply gives the record count and `range`.
Reply refresh(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto at = find_pivot(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  return run_pivot_edit(engine, *at, replace_flag(params), [&](PivotTable&, const pv::PivotSource& src, EditTx&) -> Change {
    return nlohmann::json{{"records", src.row_count()}};
  });
}

// Places every PivotTable again in a single commit. Failures are collected per PivotTable instead
// of stopping the loop, and the edit is marked structural only if at least one report was placed.
Reply refresh_all(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  const bool replace = replace_flag(params);
  if (!engine.active_document()) return std::unexpected(CmdError::no_workbook());
  return engine.commit([&](EditTx& tx) -> Reply {
    size_t refreshed = 0;
    nlohmann::json errors = nlohmann::json::array();
    for (size_t s = 0; s < tx.book.sheets.size(); ++s) {
      // The name is read before placement so that an error entry can still name the PivotTable
      // whose placement failed.
      const size_t count = tx.book.sheet(s)->pivots.size();
      for (size_t i = 0; i < count; ++i) {
        const Sheet* sheet = tx.book.sheet(s);
        std::string name = sheet && i < sheet->pivots.size() ? sheet->pivots[i].name : std::string();
        auto placed = pv::place_report(tx.book, s, i, replace);
        if (placed) {
          ++refreshed;
        } else {
          errors.push_back(nlohmann::json{{"error", placed.error()}, {"pivot", std::move(name)}});
        }
      }
    }
    if (refreshed > 0) tx.structural = true;
    return nlohmann::json{{"errors", std::move(errors)}, {"refreshed", refreshed}};
  });
}

// Unlike insertion, `source` or `range` must be given, so nothing is inferred from the selection.
// The lookup is strict, and the new source is resolved against the PivotTable's own sheet before
// the commit.
Reply change_source(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  constexpr std::string_view kId = "pivot.changeSource";
  if (!params::get_str(params, "source") && !params::get_str(params, "range")) {
    return std::unexpected(CmdError::invalid_params(kId, "missing `source`"));
  }
  auto text = resolve_source_text(engine, params);
  if (!text) return std::unexpected(std::move(text.error()));
  auto at = find_pivot_strict(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  auto fresh = pv::resolve_source(*doc->book, *text, at->sheet);
  if (!fresh) return std::unexpected(CmdError::message(std::move(fresh.error())));
  // Only the new source's column names are kept, and the change checks fields against them.
  const std::vector<std::string> names = std::move(fresh->names);
  return run_pivot_edit(engine, *at, replace_flag(params), [&](PivotTable& p, const pv::PivotSource&, EditTx&) -> Change {
    p.source = *text;
    std::vector<std::string> dropped;
    // Axis fields whose column is missing from the new source are removed and their names
    // collected. `i` advances only when a field is kept, because a removal shifts the next field
    // into slot i.
    for (bool rows : {true, false}) {
      auto& list = rows ? p.rows : p.columns;
      for (size_t i = 0; i < list.size();) {
        if (pv::field_position(names, list[i].source_col)) {
          ++i;
          continue;
        }
        dropped.push_back(pv::remove_axis_field_at(p, rows, i).source_col);
      }
    }
    // Value fields and filters are pruned against the same name list.
    pv::keep_values_in_source(p.values, names, dropped);
    pv::keep_filters_in_source(p.filters, names, dropped);
    return nlohmann::json{{"dropped", std::move(dropped)}, {"source", *text}};
  });
}

// Uses the strict lookup. Charts on any sheet that are bound to this PivotTable by sheet name and
// PivotTable name lose their binding; sheet_mut is requested only for sheets holding such a chart.
// The report's cells are then taken and the entry is erased.
Reply delete_pivot(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto at = find_pivot_strict(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  return engine.commit([&](EditTx& tx) -> Reply {
    const Sheet* sheet = tx.book.sheet(at->sheet);
    if (sheet && at->position < sheet->pivots.size()) {
      // The names are copied because the loop below takes mutable sheets, which may include this
      // one, while `bound` still reads them.
      const std::string sheet_name = sheet->name;
      const std::string pivot_name = sheet->pivots[at->position].name;
      auto bound = [&](const Chart& c) { return c.pivot && pv::chart_bound_to(*c.pivot, sheet_name, pivot_name); };
      for (size_t s = 0; s < tx.book.sheets.size(); ++s) {
        const auto& charts = tx.book.sheet(s)->charts;
        if (std::none_of(charts.begin(), charts.end(), bound)) continue;
        auto sm = tx.sheet_mut(s);
        if (!sm) return std::unexpected(CmdError::message("no such sheet"));
        for (Chart& c : (*sm)->charts) {
          if (bound(c)) c.pivot.reset();
        }
      }
    }
    auto sm = tx.sheet_mut(at->sheet);
    if (!sm) return std::unexpected(CmdError::message("no such sheet"));
    auto& pivots = (*sm)->pivots;
    // The position is checked again on the mutable sheet; if it is out of range, nothing is
    // erased.
    if (at->position < pivots.size()) {
      // A PivotTable that was never placed has no range, so no cells are taken for it.
      if (auto r = pivots[at->position].last_range) (*sm)->take_range(*r);
      pivots.erase(pivots.begin() + static_cast<std::ptrdiff_t>(at->position));
    }
    tx.structural = true;
    return nlohmann::json::object();
  });
}

}  // namespace tabryn::cmd::pivot
