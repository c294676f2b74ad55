// The formulas commands (AutoSum, Insert Function, names, auditing, calculation, function lists):
// their rows of the command table, the function catalogue, AutoSum and the calculation commands.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmd/edit_commands.h"
#include "cmd/edit_input.h"
#include "cmd/families.h"
#include "cmd/formulas_commands.h"
#include "recalc_bridge.h"
#include "tabryn/calc/one_off.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/catalogue.h"
#include "tabryn/engine/enum_names.h"
#include "tabryn/engine/params.h"
#include "tabryn/engine/value_json.h"
#include "tabryn/functions/registry.h"

namespace tabryn::cmd::formulas {

namespace {

using K = ParamKind;

// 2^53: every whole double below it in magnitude is an exact 64-bit integer.
constexpr double kMaxExactWhole = 9007199254740992.0;
// The bounds the calculation options keep the iteration count in.
constexpr uint32_t kMinIterations = 1;
constexpr uint32_t kMaxIterations = 32767;

// Whole numbers read back as integers (3, not 3.0), as scripts comparing the JSON expect.
void whole_numbers(nlohmann::json& out) {
  // A float becomes an int64 only when it is whole, below 2^53 in magnitude and not negative zero.
  // So 3.0 becomes 3, while 2.5 stays a float, and so does -0.0, which as an integer would lose
  // its sign.
  auto whole = [](nlohmann::json& j) {
    if (!j.is_number_float()) return;
    const double x = j.get<double>();
    if (x == std::trunc(x) && std::fabs(x) < kMaxExactWhole && !(x == 0.0 && std::signbit(x))) {
      j = static_cast<int64_t>(x);
    }
  };
  // An array result is treated as rows of cells; an element that is not itself an array is left as
  // it is.
  if (out.is_array()) {
    for (auto& row : out) {
      if (!row.is_array()) continue;
      for (auto& cell : row) whole(cell);
    }
  } else {
    whole(out);
  }
}

// Evaluates a formula text against the active workbook without writing anything to it. The
// position comes from "cell", or else the active cell, and the result passes through value_to_json
// and then whole_numbers.
Reply evaluate(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  // Text: the row declares it, so it was checked before this runs.
  const std::string& formula = p.at("formula").get_ref<const std::string&>();
  const Workbook& wb = *doc->book;
  const size_t sheet = wb.active_sheet;
  // resolve_cell yields an error for a bad reference, or an empty optional when "cell" is absent;
  // the next line turns the empty optional into the active cell.
  auto cell = params::resolve_cell(engine, p, "cell", sheet);
  if (!cell) return std::unexpected(std::move(cell.error()));
  const CellRef at = cell->value_or(doc->selection.active);
  nlohmann::json out = cmd::value_to_json(calc::eval_formula_text(wb, sheet, at.row, at.col, formula));
  whole_numbers(out);
  return out;
}

// ---- the function catalogue ----

struct SpecialForm {
  std::string_view name;
  std::string_view category;
  std::string_view signature;
  std::string_view description;
};

// The functions the evaluator handles itself rather than through the registry; those that are also
// registered show the registry's texts.
constexpr SpecialForm kSpecialForms[] = {
    {"IF", "Logical", "IF(logical_test, [value_if_true], [value_if_false])",
     "Returns one value if a condition is true and another if it's false."},
    {"IFS", "Logical", "IFS(test1, value1, ...)", "Returns the value of the first true condition."},
    {"IFERROR", "Logical", "IFERROR(value, value_if_error)", "Returns a fallback when a value is an error."},
    {"IFNA", "Logical", "IFNA(value, value_if_na)", "Returns a fallback when a value is #N/A."},
    {"CHOOSE", "Lookup", "CHOOSE(index_num, value1, [value2], ...)", "Picks a value from a list by position."},
    {"SWITCH", "Logical", "SWITCH(expression, value1, result1, ..., [default])",
     "Matches a value against a list of cases."},
    {"ROW", "Lookup", "ROW([reference])", "Row number of a reference."},
    {"COLUMN", "Lookup", "COLUMN([reference])", "Column number of a reference."},
    {"ROWS", "Lookup", "ROWS(array)", "Number of rows in a reference or array."},
    {"COLUMNS", "Lookup", "COLUMNS(array)", "Number of columns in a reference or array."},
    {"OFFSET", "Lookup", "OFFSET(reference, rows, cols, [height], [width])", "A reference shifted from a starting point."},
    {"INDIRECT", "Lookup", "INDIRECT(ref_text, [a1])", "The reference named by a text string."},
    {"INDEX", "Lookup", "INDEX(array, row_num, [column_num], [area_num])", "The value or reference at a position."},
    {"SUBTOTAL", "MathTrig", "SUBTOTAL(function_num, ref1, ...)", "A subtotal that can skip hidden rows."},
    {"AGGREGATE", "MathTrig", "AGGREGATE(function_num, options, ref1, ...)",
     "An aggregate that can skip hidden rows and errors."},
    {"TEXT", "Text", "TEXT(value, format_text)", "Formats a number as text."},
    {"LET", "Logical", "LET(name1, value1, ..., calculation)", "Names intermediate results."},
    {"LAMBDA", "Logical", "LAMBDA([parameter1, ...], calculation)", "Creates a reusable custom function."},
    {"MAP", "Logical", "MAP(array1, ..., lambda)", "Applies a LAMBDA to each value."},
    {"REDUCE", "Logical", "REDUCE(initial_value, array, lambda)", "Accumulates an array into one value."},
    {"SCAN", "Logical", "SCAN(initial_value, array, lambda)", "Running accumulation of an array."},
    {"BYROW", "Logical", "BYROW(array, lambda)", "Applies a LAMBDA to each row."},
    {"BYCOL", "Logical", "BYCOL(array, lambda)", "Applies a LAMBDA to each column."},
    {"MAKEARRAY", "Logical", "MAKEARRAY(rows, cols, lambda)", "Builds an array from a LAMBDA."},
    {"CELL", "Information", "CELL(info_type, [reference])", "Information about a cell."},
    {"ISREF", "Information", "ISREF(value)", "TRUE for references."},
    {"ISFORMULA", "Information", "ISFORMULA(reference)", "TRUE when the cell has a formula."},
    {"FORMULATEXT", "Lookup", "FORMULATEXT(reference)", "The formula of a cell as text."},
    {"SHEET", "Information", "SHEET([value])", "Sheet number."},
    {"SHEETS", "Information", "SHEETS([reference])", "Number of sheets."},
    {"AREAS", "Lookup", "AREAS(reference)", "Number of areas in a reference."},
    {"TRIMRANGE", "Lookup", "TRIMRANGE(range, [trim_rows], [trim_cols])",
     "A range or array without its blank outer rows and columns."},
    {"ISOMITTED", "Information", "ISOMITTED(argument)", "TRUE when a LAMBDA argument was left out."},
};

// Builds one catalogue object; function_catalogue reads its "name" key back for the duplicate
// check and the sort.
nlohmann::json catalogue_entry(std::string_view name, std::string_view category, std::string_view signature,
                               std::string_view description) {
  return nlohmann::json{{"name", std::string(name)},
                        {"category", std::string(category)},
                        {"signature", std::string(signature)},
                        {"description", std::string(description)}};
}

Reply list_functions(Engine&, const CommandDef&, const nlohmann::json& p) {
  std::vector<nlohmann::json> list = function_catalogue();
  std::optional<std::string> search, category;
  // Search and category are lowercased before being passed to filter_function_list; an absent
  // parameter stays empty.
  if (auto s = params::get_str(p, "search")) search = core::ascii_lower(*s);
  if (auto c = params::get_str(p, "category")) category = core::ascii_lower(*c);
  catalogue::filter_function_list(list, category, search);
  return nlohmann::json(std::move(list));
}

// Changes nothing in the workbook. With a name, it queues an edit request that starts the formula
// in uppercase ("vlookup" gives "=VLOOKUP("); without one, it asks the front end for the
// insert-function dialog. The reply is null.
Reply insert_function(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  if (auto name = params::get_str(p, "name")) {
    engine.ui_requests.push_back(
        UiRequest{std::string(edit::kEditCellRequest), nlohmann::json{{"text", "=" + core::ascii_upper(*name) + "("}}});
  } else {
    engine.ui_requests.push_back(UiRequest{"insertFunction", nlohmann::json::object()});
  }
  return nlohmann::json(nullptr);
}

// Commands with nothing to do in the engine (the front end draws and clears the arrows).
Reply nothing(Engine&, const CommandDef&, const nlohmann::json&) { return nlohmann::json(nullptr); }

// ---- AutoSum ----

bool holds_number(const Sheet& s, uint32_t row, uint32_t col) { return s.cell_value(row, col).is_number(); }

// The numbers above (single blanks bridged) or else to the left (no blank bridged) of the cell, as
// the range a total there sums; nothing when there are none.
std::optional<RangeRef> numbers_next_to(const Sheet& s, uint32_t r, uint32_t c) {
  // Looks left first on row 0, where nothing lies above, and also when the cell above is not a
  // number but the cell to the left is.
  bool left_first = r == 0;
  if (r > 0 && c > 0 && !holds_number(s, r - 1, c) && holds_number(s, r, c - 1)) left_first = true;
  if (!left_first) {
    uint32_t top = r - 1;
    // Walks up from the row above. A number extends the range, and a single blank is bridged when
    // a number lies above it, while two blanks stop the walk. With numbers in A1 and A3 and A2
    // blank, a total at A4 gets A1:A3.
    while (top > 0) {
      if (holds_number(s, top - 1, c)) {
        --top;
      } else if (top >= 2 && s.cell_value(top - 1, c).is_empty() && holds_number(s, top - 2, c)) {
        --top;
      } else {
        break;
      }
    }
    // The range is used only when the cell directly above is a number; otherwise the search falls
    // through to the left.
    if (holds_number(s, r - 1, c)) return RangeRef{{top, c}, {r - 1, c}};
  }
  // To the left only an unbroken run counts: numbers in A5:C5 give a total in D5 the range A5:C5.
  if (c == 0 || !holds_number(s, r, c - 1)) return std::nullopt;
  uint32_t left = c - 1;
  while (left > 0 && holds_number(s, r, left - 1)) --left;
  return RangeRef{{r, left}, {r, c - 1}};
}

// "SUM" with the range B2:B5 gives "=SUM(B2:B5)".
std::string total_formula(const std::string& name, const RangeRef& r) { return "=" + name + "(" + r.fmt_a1() + ")"; }

struct Total {
  uint32_t row;
  uint32_t col;
  std::string formula;
};

// The function name is uppercased and defaults to SUM. A single cell gets one total from
// numbers_next_to; a larger area gets one total per column, either below the area or in its empty
// last row.
Reply auto_sum(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const std::string name = core::ascii_upper(params::get_str(p, "function").value_or("SUM"));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t sheet_index = doc->book->active_sheet;
  const Sheet* s = doc->book->sheet(sheet_index);
  if (!s) return std::unexpected(CmdError::no_workbook());

  RangeRef area;
  if (params::get_str(p, "range")) {
    auto ranges = params::resolve_range(engine, p);
    if (!ranges) return std::unexpected(std::move(ranges.error()));
    // An empty list of resolved ranges falls back to A1.
    area = ranges->empty() ? RangeRef::cell({0, 0}) : ranges->front();
  } else {
    const Selection& sel = doc->selection;
    // Without "range", the last selected range is used, or the active cell when no range is
    // selected.
    area = sel.ranges.empty() ? RangeRef::cell(sel.active) : sel.ranges.back();
  }

  if (area.start == area.end) {
    const CellRef at = area.start;
    const auto found = numbers_next_to(*s, at.row, at.col);
    // With nothing to sum, the editor opens on "=SUM()" for the user to fill in.
    if (!found) {
      engine.ui_requests.push_back(
          UiRequest{std::string(edit::kEditCellRequest), nlohmann::json{{"text", "=" + name + "()"}}});
      return nlohmann::json(nullptr);
    }
    const std::string text = total_formula(name, *found);
    // Only an explicit false skips entering; when "enter" is absent, the formula is entered.
    if (params::get_bool(p, "enter") == false) {
      engine.ui_requests.push_back(UiRequest{std::string(edit::kEditCellRequest), nlohmann::json{{"text", text}}});
      return nlohmann::json{{"formula", text}};
    }
    // The formula is entered through the "cell.set" command rather than written here.
    auto set = engine.run_command("cell.set", nlohmann::json{{"cell", at.fmt_a1()}, {"input", text}});
    if (!set) return std::unexpected(std::move(set.error()));
    return nlohmann::json{{"formula", text}};
  }

  // An empty sheet has no bounds and gets no totals.
  const auto bounds = s->cells.bounds();
  if (!bounds) return nlohmann::json(nullptr);
  const uint32_t r1 = area.start.row, r2 = area.end.row, c1 = area.start.col;
  // Columns past the last used column get no total.
  const uint32_t end = std::min(area.end.col, bounds->end.col);
  bool last_row_has_value = false;
  for (uint32_t c = c1; c1 <= end && c <= end; ++c) {
    if (!s->cell_value(r2, c).is_empty()) {
      last_row_has_value = true;
      break;
    }
  }
  // If the area's last row holds any value, the totals go one row below and sum the whole area;
  // otherwise they go into that empty last row and sum the rows above it. For B2:D5 with values in
  // row 5, row 6 gets =SUM(B2:B5); with row 5 empty, row 5 gets =SUM(B2:B4).
  const uint64_t target = last_row_has_value ? uint64_t(r2) + 1 : r2;
  const uint32_t last = last_row_has_value ? r2 : (r2 == 0 ? 0 : r2 - 1);
  // target is 64 bits wide, so r2 + 1 cannot wrap before this check.
  if (target > kLastRow) return std::unexpected(CmdError::message("There's no room below the selection for the totals."));
  const auto t = static_cast<uint32_t>(target);

  std::vector<Total> totals;
  for (uint32_t c = c1; c1 <= end && c <= end; ++c) {
    if (!last_row_has_value && r1 == r2) {
      // A one-row area with nothing in it: a total over its own row would refer to its own cell, so
      // each column gets what a total entered there alone would sum, or nothing.
      if (auto found = numbers_next_to(*s, t, c)) totals.push_back({t, c, total_formula(name, *found)});
      continue;
    }
    // Each column sums from the area's first row down to last.
    totals.push_back({t, c, total_formula(name, RangeRef{{std::min(r1, last), c}, {std::max(r1, last), c}})});
  }
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    for (const Total& total : totals) {
      // Each formula goes through the same input interpretation as typed text. An empty result
      // removes the cell rather than setting it, and the first error is returned from the
      // transaction.
      auto cell = edit::interpret_input(tx.book, sheet_index, total.row, total.col, total.formula);
      if (!cell) return std::unexpected(std::move(cell.error()));
      auto sheet = tx.sheet_mut(sheet_index);
      if (!sheet) return std::unexpected(std::move(sheet.error()));
      if (*cell) {
        (*sheet)->set_cell(total.row, total.col, std::move(**cell));
      } else {
        (*sheet)->take_cell(total.row, total.col);
      }
      // Every written cell is recorded in tx.changed.
      tx.changed.push_back({sheet_index, total.row, total.col});
    }
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

// ---- calculation ----

nlohmann::json settings_json(const CalcSettings& c) {
  // The reply of calculation_options, holding the settings after the change.
  return nlohmann::json{{"iterative", c.iterative},
                        {"maxChange", c.max_change},
                        {"maxIterations", c.max_iterations},
                        {"mode", std::string(names::calc_mode_name(c.mode))}};
}

// A mode string other than the three known ones is ignored, and the command still replies with the
// settings.
Reply calculation_options(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  std::optional<CalcMode> mode;
  if (auto m = params::get_str(p, "mode")) {
    if (*m == "automatic") mode = CalcMode::Automatic;
    if (*m == "automaticExceptTables") mode = CalcMode::AutomaticExceptTables;
    if (*m == "manual") mode = CalcMode::Manual;
  }
  if (!engine.active_document()) return std::unexpected(CmdError::no_workbook());
  return engine.commit([&](EditTx& tx) -> Reply {
    CalcSettings& c = tx.book.calc;
    const CalcSettings before = c;
    if (mode) c.mode = *mode;
    if (auto it = params::get_bool(p, "iterative")) c.iterative = *it;
    if (const nlohmann::json* n = params::get(p, "maxIterations"); n && n->is_number()) {
      const double x = n->get<double>();
      // Only a non-negative whole number counts: 50000 gives 32767 and 0 gives 1, while 2.5 or -1
      // leave the count as it was.
      if (x >= 0 && x == std::trunc(x)) {
        c.max_iterations = x >= kMaxIterations ? kMaxIterations : std::max(kMinIterations, static_cast<uint32_t>(x));
      }
    }
    // A negative maxChange is stored as its absolute value.
    if (auto change = params::get_number(p, "maxChange")) c.max_change = std::fabs(*change);
    const bool iteration_changed = c.iterative != before.iterative || c.max_iterations != before.max_iterations ||
                                   c.max_change != before.max_change;
    // Switching to Automatic, or changing the iteration settings while the mode is not Manual,
    // marks the transaction as structural.
    if (mode == CalcMode::Automatic || (iteration_changed && c.mode != CalcMode::Manual)) tx.structural = true;
    return settings_json(c);
  });
}

// Recalculates the whole workbook whatever the mode, around the commit: a recalculation is no edit to
// undo, and nothing it writes is a user's change for the protection check.
Reply calculate_now(Engine& engine, const CommandDef&, const nlohmann::json&) {
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  // Recalculates a copy and swaps it in as the document's book directly, without engine.commit.
  // Both Calculate Now and Calculate Sheet run this, so both cover every sheet. The reply carries
  // the count of evaluated cells from the calc state.
  Workbook copy = *doc->book;
  recalc::recalc_all(*doc->calc, copy);
  doc->book = std::make_shared<const Workbook>(std::move(copy));
  return nlohmann::json{{"cells", doc->calc->evaluated_count}};
}

// ---- the table ----

constexpr MenuPath kLibrary{"Formulas", "Function Library"};
constexpr MenuPath kNames{"Formulas", "Defined Names"};
constexpr MenuPath kAuditing{"Formulas", "Formula Auditing"};
constexpr MenuPath kCalculation{"Formulas", "Calculation"};

// auto_sum applies these same defaults itself: SUM, the selection, and entering the formula.
constexpr ParamSpec kAutoSumParams[] = {
    {.name = "function", .kind = K::Text, .default_text = "SUM"},
    {.name = "range", .kind = K::Range, .default_text = "the selection"},
    {.name = "enter", .kind = K::Bool, .default_text = "true", .note = "false: start editing instead"},
};
constexpr ParamSpec kInsertFunctionParams[] = {
    {.name = "name", .kind = K::Text, .default_text = "the dialog", .note = "starts the formula in the active cell"},
};
constexpr ParamSpec kFunctionParams[] = {
    {.name = "category", .kind = K::Text, .default_text = "every category"},
    {.name = "search", .kind = K::Text, .default_text = "every function", .note = "in names and descriptions"},
};
constexpr ParamSpec kDefineNameParams[] = {
    {.name = "name", .kind = K::Text, .default_text = "the dialog"},
    {.name = "refersTo", .kind = K::Text, .default_text = "the selection"},
    {.name = "scope", .kind = K::Text, .default_text = "Workbook", .note = "or a sheet name"},
    {.name = "comment", .kind = K::Text},
    {.name = "oldName", .kind = K::Text, .note = "the name to edit"},
    {.name = "oldScope", .kind = K::Text, .default_text = "Workbook"},
};
constexpr ParamSpec kDeleteNameParams[] = {
    {.name = "name", .kind = K::Text, .required = true},
    {.name = "scope", .kind = K::Text, .default_text = "every scope", .note = "\"Workbook\" or a sheet name"},
};
constexpr ParamSpec kFromSelectionParams[] = {
    {.name = "range", .kind = K::Range, .default_text = "the selection"},
    {.name = "top", .kind = K::Bool, .default_text = "true"},
    {.name = "left", .kind = K::Bool, .default_text = "false"},
    {.name = "bottom", .kind = K::Bool, .default_text = "false"},
    {.name = "right", .kind = K::Bool, .default_text = "false"},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};
constexpr ParamSpec kCellParams[] = {
    {.name = "cell", .kind = K::Cell, .default_text = "the active cell"},
};
constexpr ParamSpec kShowFormulasParams[] = {
    {.name = "on", .kind = K::Bool, .default_text = "the opposite of now"},
};
constexpr ParamSpec kEvaluateFormulaParams[] = {
    {.name = "cell", .kind = K::Cell, .default_text = "the active cell"},
    {.name = "formula", .kind = K::Text, .default_text = "the cell's formula"},
};
// The formula is required, which is what lets evaluate read "formula" as text without checking it.
constexpr ParamSpec kEvaluateParams[] = {
    {.name = "formula", .kind = K::Text, .required = true},
    {.name = "cell", .kind = K::Cell, .default_text = "the active cell", .note = "may name its sheet"},
};
// The "1 to 32767" note matches kMinIterations and kMaxIterations, the bounds calculation_options
// clamps to.
constexpr ParamSpec kCalculationParams[] = {
    {.name = "mode", .kind = K::Text, .note = "automatic, automaticExceptTables or manual"},
    {.name = "iterative", .kind = K::Bool},
    {.name = "maxIterations", .kind = K::Integer, .note = "1 to 32767"},
    {.name = "maxChange", .kind = K::Number},
};

// In table order.
constexpr std::array<CommandDef, 17> kCommands{{
    {.shortcut = "Cmd+Shift+T",
     .id = "formulas.autoSum",
     .label = "AutoSum",
     .menu = kLibrary,
     .params = "{function?: SUM|AVERAGE|COUNT|MAX|MIN, range?}",
     .parameters = kAutoSumParams,
     .enabled = command::enabled_needs_workbook,
     .run = auto_sum,
     .journal = true,
     .undoable = true},
    {.shortcut = "Shift+F3",
     .id = "formulas.insertFunction",
     .label = "Insert Function\xE2\x80\xA6",
     .menu = kLibrary,
     .params = "{name?: \"VLOOKUP\"} (UI opens the dialog; with a name, starts the formula in the active cell)",
     .parameters = kInsertFunctionParams,
     .enabled = command::enabled_needs_workbook,
     .run = insert_function,
     .journal = true,
     .undoable = true},
    {.id = "formulas.functions",
     .label = "List Functions",
     .params = "{category?, search?} \xE2\x86\x92 [{name, category, signature, description}]",
     .parameters = kFunctionParams,
     .enabled = command::enabled_always,
     .run = list_functions},
    {.id = "formulas.defineName",
     .label = "Define Name\xE2\x80\xA6",
     .menu = kNames,
     .params = "{name, refersTo?: \"=Sheet1!$A$1:$A$10\" (default: the selection), scope?: \"Workbook\"|sheet name, "
               "comment?, oldName?, oldScope?} (oldName: edit that name (Name Manager \xE2\x80\xBA Edit); a new name "
               "also renames it in formulas)",
     .parameters = kDefineNameParams,
     .enabled = command::enabled_needs_workbook,
     .run = define_name,
     .journal = true,
     .undoable = true},
    {.id = "formulas.deleteName",
     .label = "Delete Name",
     .params = "{name, scope?: \"Workbook\"|sheet name (default: every scope)}",
     .parameters = kDeleteNameParams,
     .enabled = command::enabled_needs_workbook,
     .run = delete_name,
     .journal = true,
     .undoable = true},
    {.shortcut = "Cmd+F3",
     .id = "formulas.nameManager",
     .label = "Name Manager",
     .menu = kNames,
     .params = "{} \xE2\x86\x92 names with values",
     .enabled = command::enabled_needs_workbook,
     .run = name_manager},
    {.shortcut = "Cmd+Shift+F3",
     .id = "formulas.createFromSelection",
     .label = "Create from Selection",
     .menu = kNames,
     .params = "{range?, top?: true, left?: false, bottom?: false, right?: false, replace?: false (existing names "
               "are kept and listed in `skipped`)}",
     .parameters = kFromSelectionParams,
     .enabled = command::enabled_needs_workbook,
     .run = create_from_selection,
     .journal = true,
     .undoable = true},
    {.id = "formulas.tracePrecedents",
     .label = "Trace Precedents",
     .menu = kAuditing,
     .params = "{cell?} \xE2\x86\x92 ranges",
     .parameters = kCellParams,
     .enabled = command::enabled_needs_workbook,
     .run = trace_precedents},
    {.id = "formulas.traceDependents",
     .label = "Trace Dependents",
     .menu = kAuditing,
     .params = "{cell?} \xE2\x86\x92 cells",
     .parameters = kCellParams,
     .enabled = command::enabled_needs_workbook,
     .run = trace_dependents},
    {.id = "formulas.removeArrows",
     .label = "Remove Arrows",
     .menu = kAuditing,
     .params = "{}",
     .enabled = command::enabled_needs_workbook,
     .run = nothing,
     .journal = true},
    {.shortcut = "Ctrl+`",
     .id = "formulas.showFormulas",
     .label = "Show Formulas",
     .menu = kAuditing,
     .params = "{on?}",
     .parameters = kShowFormulasParams,
     .enabled = command::enabled_needs_workbook,
     .run = show_formulas,
     .journal = true,
     .undoable = true},
    {.id = "formulas.errorChecking",
     .label = "Error Checking",
     .menu = kAuditing,
     .params = "{} \xE2\x86\x92 cells with errors",
     .enabled = command::enabled_needs_workbook,
     .run = error_checking},
    {.id = "formulas.evaluateFormula",
     .label = "Evaluate Formula",
     .menu = kAuditing,
     .params = "{cell?, formula?} \xE2\x86\x92 steps",
     .parameters = kEvaluateFormulaParams,
     .enabled = command::enabled_needs_workbook,
     .run = evaluate_formula},
    {.id = "formulas.evaluate",
     .label = "Evaluate",
     .params = "{formula: \"=SUM(A1:A3)\", cell?} \xE2\x86\x92 value without changing the sheet",
     .parameters = kEvaluateParams,
     .enabled = command::enabled_needs_workbook,
     .run = evaluate},
    {.shortcut = "F9",
     .id = "formulas.calculateNow",
     .label = "Calculate Now",
     .menu = kCalculation,
     .params = "{}",
     .enabled = command::enabled_needs_workbook,
     .run = calculate_now,
     .journal = true},
    {.shortcut = "Shift+F9",
     .id = "formulas.calculateSheet",
     .label = "Calculate Sheet",
     .menu = kCalculation,
     .params = "{}",
     .enabled = command::enabled_needs_workbook,
     .run = calculate_now,
     .journal = true},
    {.id = "formulas.calculationOptions",
     .label = "Calculation Options",
     .menu = kCalculation,
     .params = "{mode?: automatic|automaticExceptTables|manual, iterative?: bool (Enable iterative calculation), "
               "maxIterations?: 1\xE2\x80\x93" "32767 (100), maxChange?: number (0.001)} \xE2\x86\x92 the settings. File "
               "\xE2\x80\xBA Options \xE2\x80\xBA Formulas \xE2\x80\xBA Calculation options; stored in the workbook.",
     .parameters = kCalculationParams,
     .enabled = command::enabled_needs_workbook,
     .run = calculation_options,
     .journal = true,
     .undoable = true},
}};

}  // namespace

// Registry functions come first. Each special form is added only when no registered function has
// exactly its name, and the check runs only against the registry part of the list.
std::vector<nlohmann::json> function_catalogue() {
  std::vector<nlohmann::json> list;
  for (const auto& def : functions::registry().entries()) {
    list.push_back(catalogue_entry(def.name, functions::category_name(def.category), def.signature, def.description));
  }
  const size_t registered = list.size();
  for (const SpecialForm& f : kSpecialForms) {
    const bool known = std::any_of(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(registered),
                                   [&](const nlohmann::json& e) { return e["name"].get_ref<const std::string&>() == f.name; });
    if (!known) list.push_back(catalogue_entry(f.name, f.category, f.signature, f.description));
  }
  // Byte order of the names, a prefix first: BETA.DIST before BETADIST, LOG before LOG10.
  std::stable_sort(list.begin(), list.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
    return a["name"].get_ref<const std::string&>() < b["name"].get_ref<const std::string&>();
  });
  return list;
}

// The 17 rows of the table, in their declared order.
std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::formulas
