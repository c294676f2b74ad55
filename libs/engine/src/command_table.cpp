// The master command table: the family lists joined in their fixed order with the four rows built
// here, the lookup by id, the enabled checks, the declared-parameter check and the client
// descriptions.
#include <fmt/format.h>

#include "cmd/families.h"
#include "cmd/whatif_commands.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn {

namespace {

// This is the one reason text that every enabled check below returns when no document is active,
// so clients see the same wording for all of them.
constexpr std::string_view kNoWorkbook = "no workbook open";

// The forecast row's parameter description is only text. catalogue copies it into the params field
// that clients read.
constexpr std::string_view kForecastParams =
    "{timeline?: \"A2:A25\", values?: \"B2:B25\" (default: the first two columns of `range`, the selection or "
    "the current region; a text first cell is the header), end?: timeline value or date text | periods?: n "
    "(default: a third of the history, at least 1; \xE2\x89\xA4" "10,000 and history \xC3\x97 periods \xE2\x89\xA4 "
    "500,000; history \xE2\x89\xA4 10,000 rows), forecastStart?: a timeline value or date text on the history, "
    "before its last point (hindcast: the model is fit to the points before it, the forecast columns start there "
    "and run over the actuals; default and the last point: forecast after the history), confidenceInterval?: bool "
    "(default true), confidence?: 0.95 or 95, seasonality?: \"auto\" | 0 (none) | 2\xE2\x80\x93" "8,760, "
    "fillMissing?: interpolate|zeros, aggregate?: average|count|counta|max|median|min|sum, statistics?: bool, "
    "chart?: line|column} \xE2\x86\x92 {sheet, table, chart, history, periods}. Inserts a sheet before the active "
    "one: timeline, values, Forecast (FORECAST.ETS), Lower/Upper Confidence Bound (FORECAST.ETS.CONFINT), "
    "optional FORECAST.ETS.STAT table, and a chart.";

// The analysis row's parameter description is likewise text for clients, and is copied into params
// by catalogue.
constexpr std::string_view kAnalysisParams =
    "{tool: anovaSingle|correlation|covariance|descriptive|exponentialSmoothing|fTest|histogram|movingAverage|"
    "rankPercentile|regression|tTestPaired|tTestEqual|tTestUnequal (or the tool's label), output?: \"E1\" "
    "(top-left of the report; default a new sheet), newSheet?: name, outputTo?: range|newSheet (picks between "
    "the two), overwrite?: bool (else non-empty output cells are refused), labels?: bool (first row/column holds "
    "names), groupedBy?: columns|rows, \xE2\x80\xA6tool params} \xE2\x80\x94 range tools take `range`; descriptive: "
    "summary? (default true), confidence?: 95, kthLargest?, kthSmallest?; histogram: bins?: range (default evenly "
    "spaced), pareto?, cumulative?; regression: inputY, inputX, constantZero?, confidence?: 95, residuals?, "
    "standardizedResiduals?, normalProbability?; movingAverage: interval? (3), standardErrors?; "
    "exponentialSmoothing: damping? (0.3), standardErrors?; t-tests and fTest: range1, range2, alpha? (0.05), "
    "hypothesizedDifference? (0); anovaSingle: alpha?. Writes static values. No `tool` \xE2\x86\x92 {tools} (the "
    "menu opens the dialog).";

// Adapts the tool runner to the CommandDef run signature. The row argument is ignored, and
// run_tool picks the tool from the parameters.
std::expected<nlohmann::json, CmdError> run_analysis(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  return cmd::analysis::run_tool(engine, p);
}

// The forecast sheet and the analysis tool pack, which stand after the what-if rows.
constexpr std::array<CommandDef, 2> kForecastAnalysisRows{{
    {.id = "data.forecastSheet",
     .label = "Forecast Sheet",
     .menu = {"Data", "Forecast"},
     .params = kForecastParams,
     .enabled = command::enabled_needs_workbook,
     .run = cmd::forecast::forecast_sheet,
     .journal = true,
     .undoable = true},
    {.id = "data.analysisToolPak",
     .label = "Data Analysis\xE2\x80\xA6",
     .menu = {"Data", "Analysis"},
     .params = kAnalysisParams,
     .enabled = command::enabled_needs_workbook,
     .run = run_analysis,
     .journal = true,
     .undoable = true},
}};

// Whether a present parameter value is of the declared kind.
bool of_kind(const nlohmann::json& v, ParamKind kind) {
  // Integer and Sheet accept only non-negative whole JSON numbers: any unsigned value, or a signed
  // value of zero or more. For example, 3 passes while -1 and 2.5 fail. The unsigned test comes
  // first, so get<int64_t> is only reached for signed values.
  const bool whole = v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0);
  switch (kind) {
    case ParamKind::Text:
    case ParamKind::Cell:
    case ParamKind::Range: return v.is_string();
    case ParamKind::Number: return v.is_number();
    case ParamKind::Integer: return whole;
    case ParamKind::Bool: return v.is_boolean();
    // A sheet may be given either by its name as text or by a non-negative index.
    case ParamKind::Sheet: return v.is_string() || whole;
    case ParamKind::Array: return v.is_array();
    case ParamKind::Object: return v.is_object();
    // Any accepts every JSON value, so for it presence alone is enough.
    case ParamKind::Any: return true;
  }
  // Reached only for a kind value outside the enumerators.
  return false;
}

}  // namespace

// Serializes one catalogue entry. The shortcut key is always present and is null when there is
// none, while disabled_reason appears only when set. Both the free-text params and the structured
// parameter list are emitted.
nlohmann::json CommandInfo::to_json_value() const {
  nlohmann::json j = nlohmann::json::object();
  j["id"] = id;
  j["label"] = label;
  j["menu"] = menu;
  j["shortcut"] = shortcut ? nlohmann::json(*shortcut) : nlohmann::json(nullptr);
  j["params"] = params;
  j["parameters"] = command::parameters_json(parameters);
  j["enabled"] = enabled;
  if (disabled_reason) j["disabled_reason"] = *disabled_reason;
  return j;
}

namespace command {

// Joins the family spans in the listed order. That order is the order catalogue reports rows and
// the order find_command searches them, so an id present twice resolves to its earlier row.
std::vector<CommandDef> build_registry() {
  const std::span<const CommandDef> parts[] = {
      cmd::file::commands(),   cmd::edit::commands(),     cmd::format::commands(), cmd::sheet::commands(),
      cmd::insert::commands(), cmd::data::commands(),     cmd::formulas::commands(), cmd::review::commands(),
      cmd::view::commands(),   cmd::inspect::commands(),  cmd::extra::commands(),  cmd::draw::commands(),
      cmd::spelling::commands(), cmd::solver::commands(), cmd::pivot::commands(),  cmd::slicer::commands(),
      cmd::whatif::commands(), kForecastAnalysisRows,     print::command_table(),
  };
  std::vector<CommandDef> rows;
  for (const auto& p : parts) rows.insert(rows.end(), p.begin(), p.end());
  return rows;
}

// Built once on first use as a function-local static, then shared. References and pointers into it
// stay valid for the rest of the process.
const std::vector<CommandDef>& table() {
  static const std::vector<CommandDef> rows = build_registry();
  return rows;
}

// Linear scan that returns the first row with an equal id, or null for an unknown id.
const CommandDef* find_command(std::string_view id) {
  for (const CommandDef& row : table()) {
    if (row.id.size() == id.size() && row.id == id) return &row;
  }
  return nullptr;
}

// Snapshots each row against the engine's current state. A non-empty not_built text disables the
// row without calling its enabled check. Otherwise the check's error text becomes the reason, and
// enabled is true exactly when no reason was set.
std::vector<CommandInfo> catalogue(std::span<const CommandDef> rows, const Engine& engine) {
  std::vector<CommandInfo> out;
  out.reserve(rows.size());
  for (const CommandDef& row : rows) {
    CommandInfo info;
    info.id = std::string(row.id);
    info.label = std::string(row.label);
    for (std::string_view m : row.menu) info.menu.emplace_back(m);
    if (row.shortcut) info.shortcut = std::string(*row.shortcut);
    info.params = std::string(row.params);
    info.parameters = row.parameters;
    if (!row.not_built.empty()) {
      info.disabled_reason = std::string(row.not_built);
    } else if (auto ok = row.enabled(engine); !ok) {
      info.disabled_reason = std::move(ok.error());
    }
    info.enabled = !info.disabled_reason;
    out.push_back(std::move(info));
  }
  return out;
}

// Gives the lowercase kind names shared by the JSON form and the text form of parameter lists.
std::string_view param_kind_name(ParamKind kind) {
  switch (kind) {
    case ParamKind::Text: return "text";
    case ParamKind::Number: return "number";
    case ParamKind::Integer: return "integer";
    case ParamKind::Bool: return "bool";
    case ParamKind::Cell: return "cell";
    case ParamKind::Range: return "range";
    case ParamKind::Sheet: return "sheet";
    case ParamKind::Array: return "array";
    case ParamKind::Object: return "object";
    case ParamKind::Any: return "any";
  }
  return "any";
}

// Each spec becomes {name, kind, required}, with default and note added only when they are
// non-empty.
nlohmann::json parameters_json(std::span<const ParamSpec> parameters) {
  nlohmann::json out = nlohmann::json::array();
  for (const ParamSpec& p : parameters) {
    nlohmann::json j{{"name", p.name}, {"kind", param_kind_name(p.kind)}, {"required", p.required}};
    if (!p.default_text.empty()) j["default"] = p.default_text;
    if (!p.note.empty()) j["note"] = p.note;
    out.push_back(std::move(j));
  }
  return out;
}

// Produces one line of text. For example, a required range `range` and an optional integer
// `interval` with default 3 give "range: range, interval?: integer = 3".
std::string parameters_text(std::span<const ParamSpec> parameters) {
  std::string out;
  for (const ParamSpec& p : parameters) {
    if (!out.empty()) out += ", ";
    out += fmt::format("{}{}: {}", p.name, p.required ? "" : "?", param_kind_name(p.kind));
    if (!p.default_text.empty()) out += fmt::format(" = {}", p.default_text);
    if (!p.note.empty()) out += fmt::format(" ({})", p.note);
  }
  return out;
}

// Checks only required parameters, in declaration order, and stops at the first failure; optional
// ones are never type-checked here. A value that is absent, null or of the wrong kind gives the
// same message, such as "missing `range`" followed by the note in parentheses.
std::expected<void, CmdError> check_params(const CommandDef& row, const nlohmann::json& params) {
  for (const ParamSpec& p : row.parameters) {
    if (!p.required) continue;
    const nlohmann::json* v = params::get(params, p.name);
    if (v && !v->is_null() && of_kind(*v, p.kind)) continue;
    std::string message = fmt::format("missing `{}`", p.name);
    if (!p.note.empty()) message += fmt::format(" ({})", p.note);
    return std::unexpected(CmdError::invalid_params_with(row.id, std::move(message)));
  }
  return {};
}

std::expected<void, std::string> enabled_always(const Engine&) { return {}; }

// Each enabled check returns its error text, which catalogue turns into the disabled reason.
std::expected<void, std::string> enabled_needs_workbook(const Engine& engine) {
  if (!engine.has_active()) return std::unexpected(std::string(kNoWorkbook));
  return {};
}

// The workbook test comes first, so with no workbook the reason is the no-workbook text even when
// the clipboard is also empty.
std::expected<void, std::string> enabled_needs_clipboard(const Engine& engine) {
  if (!engine.has_active()) return std::unexpected(std::string(kNoWorkbook));
  if (!engine.clipboard) return std::unexpected(std::string("the clipboard is empty"));
  return {};
}

// Looks only at the undo stack of the active document; enabled_can_redo does the same with the
// redo stack.
std::expected<void, std::string> enabled_can_undo(const Engine& engine) {
  const Document* d = engine.active_document();
  if (!d) return std::unexpected(std::string(kNoWorkbook));
  if (d->undo.empty()) return std::unexpected(std::string("nothing to undo"));
  return {};
}

std::expected<void, std::string> enabled_can_redo(const Engine& engine) {
  const Document* d = engine.active_document();
  if (!d) return std::unexpected(std::string(kNoWorkbook));
  if (d->redo.empty()) return std::unexpected(std::string("nothing to redo"));
  return {};
}

}  // namespace command
}  // namespace tabryn
