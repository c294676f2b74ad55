// The scenario commands: add, show, delete and list the named value sets kept in the workbook's
// scenario store, and write the summary report of a sheet's scenarios onto a new sheet.
#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "cmd/edit_input.h"
#include "cmd/whatif_commands.h"
#include "ops/style_ops.h"
#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/data_ops.h"
#include "tabryn/engine/ops/whatif.h"
#include "tabryn/engine/params.h"
#include "tabryn/jsonfmt/scenarios_json.h"
#include "tabryn/jsonfmt/value_text.h"
#include "whatif/whatif_ops.h"

namespace tabryn::cmd::whatif {

namespace wi = ::tabryn::whatif;

namespace {

// Each scenario command loads the workbook's scenario list, works on that copy and, when it edits,
// writes the whole list back in one engine commit through commit_scenarios. Show types each stored
// value into its changing cell inside a commit. The summary gathers every scenario of the active
// sheet and recalculates the optional result cells with each scenario's values substituted. It
// then fills a SummaryReport, which write_scenario_summary lays out on a new sheet appended last,
// and that sheet is then activated. Values pass between JSON and the store through stored_value
// and stored_json, so whole numbers given as JSON integers go back out as integers.
constexpr std::string_view kAddId = "data.scenarioAdd";
constexpr std::string_view kShowId = "data.scenarioShow";
constexpr std::string_view kDeleteId = "data.scenarioDelete";
constexpr std::string_view kSummaryId = "data.scenarioSummary";
constexpr std::string_view kSummaryName = "Scenario Summary";
constexpr std::string_view kSummaryNotes =
    "Notes: Current Values column represents values of changing cells at time Scenario Summary Report was created.";
// Below this bound every whole double is exact, so the int64 cast in stored_json loses nothing:
// 3.0 goes out as 3, 2.5 stays 2.5, and 2^53 itself stays a double.
constexpr double kMaxExactWhole = 9007199254740992.0;  // 2^53
// Widths for report columns B and C (indexes 1 and 2), which hold the cell references and the
// current values.
constexpr float kSummaryWidthB = 110.0f;
constexpr float kSummaryWidthC = 100.0f;

// A JSON value as the store holds it: arrays and objects as their compact text.
Value stored_value(const nlohmann::json& j) {
  if (j.is_boolean()) return Value::boolean(j.get<bool>());
  if (j.is_number()) return wi::trial_value(j.get<double>());
  if (j.is_string()) return Value::text(j.get_ref<const std::string&>());
  // Arrays and objects are not rejected but kept as one text value, so every stored scenario value
  // is a single scalar.
  if (j.is_array() || j.is_object()) return Value::text(json::to_compact_text(j));
  // JSON null, and any kind not matched above, is stored as an empty value.
  return Value();
}

// A stored value as JSON in replies and as the text typed into a cell.
nlohmann::json stored_json(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Number: {
      // Whole numbers go back out as JSON integers, as they were given.
      const double x = v.as_number();
      if (std::abs(x) < kMaxExactWhole && x == std::trunc(x)) return static_cast<int64_t>(x);
      return x;
    }
    case ValueKind::Text: return std::string(v.as_text());
    case ValueKind::Bool: return v.as_bool();
    // Empty, error and array values have no JSON form here and come out as null.
    case ValueKind::Empty:
    case ValueKind::Error:
    case ValueKind::Array: break;
  }
  return nullptr;
}

// The reply shape shared by add, show and the listing; a scenario without a comment reports ""
// rather than null.
nlohmann::json scenario_json(const Scenario& s) {
  nlohmann::json values = nlohmann::json::array();
  for (const Value& v : s.values) values.push_back(stored_json(v));
  nlohmann::json out = nlohmann::json::object();
  out["name"] = s.name;
  out["sheet"] = s.sheet;
  out["changing"] = s.changing;
  out["values"] = std::move(values);
  out["comment"] = s.comment.value_or("");
  return out;
}

// An active sheet index that does not resolve gives an empty name, which the sheet-qualified
// lookups then match against.
std::string active_sheet_name(const Workbook& book) {
  const Sheet* s = book.sheet(book.active_sheet);
  return s ? s->name : std::string();
}

// The scenario named by `name`: the one of the active sheet first, else the first of that name.
std::expected<std::pair<std::vector<Scenario>, size_t>, CmdError> find_scenario(const Workbook& book,
                                                                              const nlohmann::json& p,
                                                                              std::string_view command_id) {
  // The whole list is returned together with the index, so delete can erase from this same copy
  // and commit the rest.
  auto name = params::get_str(p, "name");
  if (!name) return std::unexpected(CmdError::invalid_params(command_id, "missing `name`"));
  std::vector<Scenario> list = json::load_scenarios(book);
  std::optional<size_t> at = scenario::find_by_name_and_sheet(list, *name, active_sheet_name(book));
  if (!at) {
    // The `!at` in the condition stops the scan at the first case-insensitive match, so when
    // several sheets hold that name the earliest entry in the list wins.
    for (size_t i = 0; i < list.size() && !at; ++i) {
      if (core::ascii_iequals(list[i].name, *name)) at = i;
    }
  }
  if (!at) return std::unexpected(CmdError::invalid_params_with(command_id, fmt::format("no scenario named `{}`", *name)));
  return std::pair{std::move(list), *at};
}

// The given list replaces the stored one entirely, so callers pass the complete edited list and
// not just the changed scenario.
std::expected<void, CmdError> commit_scenarios(Engine& engine, const std::vector<Scenario>& list) {
  return engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    json::store_scenarios(tx.book, list);
    return {};
  });
}

// A stored value as the summary shows it: texts read as typed input (never as a formula).
Value summary_value(const Value& stored, DateSystem ds) {
  // Numbers pass through trial_value, as the data table's results do.
  if (stored.is_number()) return wi::trial_value(stored.as_number());
  if (stored.is_text()) {
    // Empty text leaves the report cell empty instead of holding "".
    if (stored.as_text().empty()) return Value();
    // Text beginning with '=' is kept as text, so the report shows the formula as written instead
    // of evaluating it on the report sheet.
    if (stored.as_text().starts_with('=')) return stored;
    // Other text is read as typed input under the workbook's date system, so the report cell gets
    // the value that typing the text would give.
    return core::parse_input(stored.as_text(), ds).value;
  }
  if (stored.is_bool()) return stored;
  return Value();
}

// Rows are zero-based, hence the +1, widened so the last row cannot wrap; column index 1, row
// index 4 gives "$B$5".
std::string absolute_ref(CellRef c) { return fmt::format("${}${}", core::column_letters(c.col), uint64_t(c.row) + 1); }

// One report line: the cell, the number format copied from it so its figures read as on the source
// sheet, its current value, and one value per scenario in the order of SummaryReport::names.
struct SummaryRow {
  CellRef cell;
  std::string num_fmt;
  Value current;
  std::vector<Value> per_scenario;
};

// Every row's per_scenario is parallel to names, one column per scenario.
struct SummaryReport {
  std::string sheet_name;
  std::vector<std::string> names;
  std::vector<SummaryRow> changing;
  std::vector<SummaryRow> results;
};

// Appends the report sheet after the last one; returns its index.
std::expected<size_t, CmdError> write_scenario_summary(EditTx& tx, const SummaryReport& report) {
  StyleTable& styles = tx.book.styles;
  // One bold style is derived from style 0 and reused for every heading.
  const uint32_t bold = style_ops::derive(styles, 0, [](Style& s) { s.font.bold = true; });
  Sheet sheet = Sheet::make(report.sheet_name);
  const auto text = [&](uint32_t row, uint32_t col, std::string_view t, uint32_t style) {
    sheet.set_cell(row, col, Cell(Value::text(t), style));
  };
  // With zero-based indexes, the title goes at B2, "Current Values:" at C3 with scenario names
  // from D3 rightward, and "Changing Cells:" at B4. The changing rows start at row 5, then come an
  // optional "Result Cells:" heading and its rows.
  text(1, 1, kSummaryName, bold);
  text(2, 2, "Current Values:", bold);
  for (size_t j = 0; j < report.names.size(); ++j) text(2, static_cast<uint32_t>(3 + j), report.names[j], bold);
  text(3, 1, "Changing Cells:", bold);
  uint32_t row = 4;
  const auto block = [&](const std::vector<SummaryRow>& rows) {
    for (const SummaryRow& r : rows) {
      // Each row gets style 0 with the source cell's number format, shared by its current column
      // and every scenario column.
      const uint32_t style = edit::derive_num_fmt(styles, 0, r.num_fmt);
      text(row, 1, absolute_ref(r.cell), 0);
      sheet.set_cell(row, 2, Cell(r.current, style));
      for (size_t j = 0; j < r.per_scenario.size(); ++j) {
        sheet.set_cell(row, static_cast<uint32_t>(3 + j), Cell(r.per_scenario[j], style));
      }
      ++row;
    }
  };
  block(report.changing);
  if (!report.results.empty()) {
    text(row++, 1, "Result Cells:", bold);
    block(report.results);
  }
  // `row` already points past the last written row, so row + 1 leaves one empty row before the
  // notes.
  text(row + 1, 1, kSummaryNotes, 0);
  sheet.cols[1].size = kSummaryWidthB;
  sheet.cols[2].size = kSummaryWidthC;
  // The report goes after every existing sheet, which makes its index size() - 1; `structural`
  // marks the edit as changing the sheet list.
  tx.book.sheets.push_back(std::make_shared<const Sheet>(std::move(sheet)));
  tx.structural = true;
  return tx.book.sheets.size() - 1;
}

// Picks the first free name of "Scenario Summary", "Scenario Summary 2", "Scenario Summary 3" and
// so on.
std::string summary_sheet_name(const Workbook& book) {
  if (!book.sheet_index(kSummaryName)) return std::string(kSummaryName);
  for (uint64_t n = 2;; ++n) {
    std::string name = fmt::format("{} {}", kSummaryName, n);
    if (!book.sheet_index(name)) return name;
  }
}

std::string number_format_at(const Workbook& book, const Sheet& sheet, CellRef c) {
  // The effective style is read, so a format coming from the row, column or sheet is copied as
  // well as one set on the cell itself.
  return display::effective_style(book, sheet, c.row, c.col).num_fmt_text();
}

}  // namespace

// The name is trimmed before the checks, so an all-blank name counts as missing, and its length is
// counted in Unicode scalars, not bytes. The changing cells must resolve to at least one cell, and
// the sheet they resolve to becomes the scenario's sheet.
RunResult scenario_add(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto given = params::get_str(p, "name");
  const std::string name(given ? core::trim_white_space(*given) : std::string_view());
  if (name.empty()) return std::unexpected(CmdError::invalid_params(kAddId, "missing `name`"));
  if (core::utf8_scalar_count(name) > wi::kMaxScenarioNameChars) {
    return std::unexpected(CmdError::invalid_params(kAddId, "the name is too long (255 characters max)"));
  }
  auto changing = params::get_str(p, "changing");
  if (!changing) return std::unexpected(CmdError::invalid_params(kAddId, "missing `changing`"));
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  auto cells = wi::resolve_cell_list(book, *changing, kAddId, wi::kMaxScenarioCells);
  if (!cells) return std::unexpected(std::move(cells.error()));
  if (cells->second.empty()) return std::unexpected(CmdError::invalid_params(kAddId, "no changing cells"));
  const Sheet* sheet = book.sheet(cells->first);
  if (!sheet) return std::unexpected(CmdError::no_workbook());

  Scenario s;
  s.name = name;
  s.sheet = sheet->name;
  s.changing = wi::cells_to_a1_list(cells->second);
  // A `values` entry that is not an array is treated as absent. An array must hold exactly one
  // value per changing cell, in the same order.
  if (const nlohmann::json* values = params::get(p, "values"); values && values->is_array()) {
    if (values->size() != cells->second.size()) {
      return std::unexpected(CmdError::invalid_params_with(
          kAddId, fmt::format("{} values for {} changing cells", values->size(), cells->second.size())));
    }
    for (const nlohmann::json& v : *values) s.values.push_back(stored_value(v));
  } else {
    // Without given values the cells' current values are captured and sent through the same JSON
    // conversion, so they are stored exactly as given values would be.
    for (CellRef c : cells->second) s.values.push_back(stored_value(wi::value_to_json(sheet->cell_value(c.row, c.col))));
  }
  s.comment = params::get_str(p, "comment").value_or("");

  // The checked load is used so that a store which cannot be read stops the add here, before the
  // commit below could replace it.
  auto loaded = json::load_scenarios_checked(book);
  if (!loaded) return std::unexpected(CmdError::message("The scenarios stored in this workbook cannot be read."));
  std::vector<Scenario> list = std::move(*loaded);
  if (auto at = scenario::find_by_name_and_sheet(list, s.name, s.sheet)) {
    // A name taken on the same sheet is replaced only when `replace` is exactly true; a missing or
    // false flag is an error.
    if (params::get_bool(p, "replace") != true) {
      return std::unexpected(CmdError::message(fmt::format("A scenario named '{}' already exists on this sheet.", name)));
    }
    list[*at] = s;
  } else {
    // The limit applies only to new entries, so replacing still works when the list is full.
    if (list.size() >= wi::kMaxScenarios) return std::unexpected(CmdError::invalid_params(kAddId, "too many scenarios"));
    list.push_back(s);
  }
  if (auto c = commit_scenarios(engine, list); !c) return std::unexpected(std::move(c.error()));
  return scenario_json(s);
}

RunResult scenario_show(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  auto found = find_scenario(book, p, kShowId);
  if (!found) return std::unexpected(std::move(found.error()));
  // The scenario found is copied out of the loaded list.
  const Scenario s = found->first[found->second];
  auto sheet = book.sheet_index(s.sheet);
  if (!sheet) {
    return std::unexpected(
        CmdError::invalid_params_with(kShowId, fmt::format("the scenario's sheet `{}` no longer exists", s.sheet)));
  }
  // The stored changing text is resolved again, so the cells follow whatever that text refers to
  // now.
  auto cells = wi::resolve_cell_list(book, s.changing, kShowId, wi::kMaxScenarioCells);
  if (!cells) return std::unexpected(std::move(cells.error()));
  const std::vector<CellRef>& list = cells->second;
  auto committed = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    // Cells and values are paired up to the shorter of the two lists.
    for (size_t k = 0; k < list.size() && k < s.values.size(); ++k) {
      // The value is turned back into input text and interpreted at its cell like a user's entry,
      // so text beginning with '=' is entered through the same path as typed input.
      const std::string input = edit::value_to_text(stored_json(s.values[k]));
      auto cell = edit::interpret_input(tx.book, *sheet, list[k].row, list[k].col, input);
      if (!cell) return std::unexpected(std::move(cell.error()));
      auto target = tx.sheet_mut(*sheet);
      if (!target) return std::unexpected(CmdError::message("no such sheet"));
      // An interpretation that yields no cell removes the cell rather than storing an empty one;
      // either way the position is recorded in tx.changed.
      if (*cell) {
        (*target)->set_cell(list[k].row, list[k].col, std::move(**cell));
      } else {
        (*target)->take_cell(list[k].row, list[k].col);
      }
      tx.changed.push_back({*sheet, list[k].row, list[k].col});
    }
    return {};
  });
  if (!committed) return std::unexpected(std::move(committed.error()));
  return scenario_json(s);
}

RunResult scenario_delete(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  auto found = find_scenario(*doc->book, p, kDeleteId);
  if (!found) return std::unexpected(std::move(found.error()));
  auto& [list, at] = *found;
  // The name is copied first because erase destroys that element.
  const std::string name = list[at].name;
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
  if (auto c = commit_scenarios(engine, list); !c) return std::unexpected(std::move(c.error()));
  return nlohmann::json{{"deleted", name}};
}

RunResult scenario_manager(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  // Lists the scenarios of the `sheet` parameter, by default the active sheet, compared
  // case-insensitively; "*" lists every scenario.
  const std::string filter = params::get_str(p, "sheet").value_or(active_sheet_name(*doc->book));
  nlohmann::json out = nlohmann::json::array();
  for (const Scenario& s : json::load_scenarios(*doc->book)) {
    if (filter == "*" || core::ascii_iequals(s.sheet, filter)) out.push_back(scenario_json(s));
  }
  return nlohmann::json{{"scenarios", std::move(out)}};
}

RunResult scenario_summary(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book || doc->book->active_sheet >= doc->book->sheets.size()) {
    return std::unexpected(CmdError::no_workbook());
  }
  const Workbook& book = *doc->book;
  const size_t active = book.active_sheet;
  const Sheet& sheet = *book.sheets[active];
  // Only scenarios of the active sheet are summarised; having none is an error.
  const std::vector<Scenario> scenarios = scenario::of_sheet(json::load_scenarios(book), sheet.name);
  if (scenarios.empty()) return std::unexpected(CmdError::message("There are no scenarios on this sheet."));

  std::vector<CellRef> result_cells;
  // `resultCells` is optional, and blank or whitespace-only text means no result rows; any result
  // cells given must resolve onto the active sheet.
  if (auto text = params::get_str(p, "resultCells")) {
    const std::string_view trimmed = core::trim_white_space(*text);
    if (!trimmed.empty()) {
      auto cells = wi::resolve_cell_list(book, trimmed, kSummaryId, wi::kMaxSummaryResultCells);
      if (!cells) return std::unexpected(std::move(cells.error()));
      if (cells->first != active) {
        return std::unexpected(CmdError::invalid_params(kSummaryId, "result cells must be on the scenarios' sheet"));
      }
      result_cells = std::move(cells->second);
    }
  }

  // One map per scenario from cell to report value, and `changing` is the union of all their cells
  // in the order first met, so a cell set by only some scenarios still gets a row.
  std::vector<std::map<CellRef, Value>> maps;
  std::vector<CellRef> changing;
  for (const Scenario& s : scenarios) {
    auto cells = wi::resolve_cell_list(book, s.changing, kSummaryId, wi::kMaxScenarioCells);
    if (!cells) return std::unexpected(std::move(cells.error()));
    std::map<CellRef, Value> m;
    for (size_t k = 0; k < cells->second.size() && k < s.values.size(); ++k) {
      const CellRef c = cells->second[k];
      m[c] = summary_value(s.values[k], book.date_system);
      if (std::find(changing.begin(), changing.end(), c) == changing.end()) changing.push_back(c);
    }
    maps.push_back(std::move(m));
  }

  SummaryReport report;
  report.sheet_name = summary_sheet_name(book);
  for (const Scenario& s : scenarios) report.names.push_back(s.name);
  for (CellRef c : changing) {
    SummaryRow row{c, number_format_at(book, sheet, c), sheet.cell_value(c.row, c.col), {}};
    for (const auto& m : maps) {
      auto it = m.find(c);
      // A scenario that does not set this cell shows the cell's current value in its column.
      row.per_scenario.push_back(it != m.end() ? it->second : row.current);
    }
    report.changing.push_back(std::move(row));
  }
  // Result rows start with their current values; their per_scenario columns are filled by the
  // recalculations below.
  for (CellRef c : result_cells) report.results.push_back({c, number_format_at(book, sheet, c), sheet.cell_value(c.row, c.col), {}});
  if (!result_cells.empty()) {
    // One context built from the document serves every scenario; the substituted values reach only
    // these recalculations, and the workbook is written only by the commit below.
    WhatIfContext ctx = WhatIfContext::from_document(*doc);
    std::vector<WhatIfOutput> outputs;
    for (CellRef c : result_cells) outputs.push_back({active, c.row, c.col});
    for (const auto& m : maps) {
      std::vector<WhatIfInput> inputs;
      for (const auto& [c, v] : m) inputs.push_back({active, c.row, c.col, v});
      std::vector<Value> values = wi::recalc_with_inputs(ctx, inputs, outputs);
      for (size_t k = 0; k < report.results.size(); ++k) {
        // A result list shorter than the outputs fills the missing columns with empty values.
        report.results[k].per_scenario.push_back(k < values.size() ? std::move(values[k]) : Value());
      }
    }
  }

  auto index = engine.commit([&](EditTx& tx) { return write_scenario_summary(tx, report); });
  if (!index) return std::unexpected(std::move(index.error()));
  // The new sheet is activated only after the commit has succeeded.
  if (Document* d = engine.active_document()) d->activate_sheet(*index);
  nlohmann::json out = nlohmann::json::object();
  out["sheet"] = report.sheet_name;
  out["scenarios"] = scenarios.size();
  out["changingCells"] = changing.size();
  out["resultCells"] = result_cells.size();
  return out;
}

}  // namespace tabryn::cmd::whatif
