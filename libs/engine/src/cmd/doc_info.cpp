// The inspection family's rows, and the document summary, undo history, selection statistics and
// command list commands.
#include "cmd/doc_info.h"

#include <array>
#include <cstdio>

#include "cmd/families.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/catalogue.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/enum_names.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::inspect {

namespace {

using K = ParamKind;
using command::enabled_needs_workbook;

// These specs describe the parameters for the command list. Their default texts are descriptions
// only and are not applied here.
constexpr ParamSpec kReadParams[] = {
    {.name = "range", .kind = K::Range, .default_text = "the used range", .note = "only the first of several"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the range's sheet or the active one"},
    {.name = "formulas", .kind = K::Bool, .default_text = "false"},
    {.name = "formatted", .kind = K::Bool, .default_text = "false"},
};
constexpr ParamSpec kCellParams[] = {
    {.name = "cell", .kind = K::Cell, .default_text = "the active cell"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the cell's sheet or the active one"},
};
constexpr ParamSpec kSearchParams[] = {
    {.name = "search", .kind = K::Text, .default_text = "every command", .note = "in ids and labels, any case"},
};

// The six rows of the inspection family. "app.commands" is always enabled, and every other row
// needs a workbook. The params strings are human-readable synopses of the input and the reply.
constexpr std::array<CommandDef, 6> kCommands{{
    {.id = "document.inspect",
     .label = "Inspect Workbook",
     .params = "{} \xE2\x86\x92 sheets, selection, names, tables, charts, dirty, history",
     .enabled = enabled_needs_workbook,
     .run = document_inspect},
    {.id = "sheet.read",
     .label = "Read Range",
     .params = "{range?: \"A1:D10\" (default: used range), sheet?, formulas?: bool, formatted?: bool} \xE2\x86\x92 "
               "rows of values",
     .parameters = kReadParams,
     .enabled = enabled_needs_workbook,
     .run = sheet_read},
    {.id = "cell.get",
     .label = "Get Cell",
     .params = "{cell?, sheet?} \xE2\x86\x92 value, formula, display text, style, comment, link",
     .parameters = kCellParams,
     .enabled = enabled_needs_workbook,
     .run = cell_get},
    {.id = "selection.stats",
     .label = "Selection Statistics",
     .params = "{} \xE2\x86\x92 count, sum, average, min, max",
     .enabled = enabled_needs_workbook,
     .run = selection_stats},
    {.id = "history.list",
     .label = "Undo History",
     .params = "{} \xE2\x86\x92 undo/redo labels",
     .enabled = enabled_needs_workbook,
     .run = history_list},
    {.id = "app.commands",
     .label = "List Commands",
     .params = "{search?} \xE2\x86\x92 ids, labels, params",
     .parameters = kSearchParams,
     .enabled = command::enabled_always,
     .run = app_commands},
}};

nlohmann::json optional_text(const std::optional<std::string>& s) {
  // A missing text becomes JSON null instead of an empty string.
  return s ? nlohmann::json(*s) : nlohmann::json(nullptr);
}

// Labels of a stack from the top down, at most `limit`.
nlohmann::json labels(const std::vector<UndoEntry>& stack, size_t limit) {
  nlohmann::json out = nlohmann::json::array();
  // The top of a stack is the back of the vector, so reverse iteration lists the newest entry
  // first. Example: undo entries [a, b, c] with limit 2 give ["c", "b"].
  for (auto it = stack.rbegin(); it != stack.rend() && out.size() < limit; ++it) out.push_back(it->label);
  return out;
}

// Polynomial and moving-average lines carry their parameter, as in "Polynomial(3)" or
// "MovingAverage(7)". Any other alternative falls back to "Linear".
std::string trendline_text(const Trendline& t) {
  const auto& k = t.kind;
  if (k.get_if<TrendlineKind::Linear>()) return "Linear";
  if (k.get_if<TrendlineKind::Exponential>()) return "Exponential";
  if (k.get_if<TrendlineKind::Logarithmic>()) return "Logarithmic";
  if (k.get_if<TrendlineKind::Power>()) return "Power";
  if (const auto* p = k.get_if<TrendlineKind::Polynomial>()) return "Polynomial(" + std::to_string(p->order) + ")";
  if (const auto* m = k.get_if<TrendlineKind::MovingAverage>()) {
    return "MovingAverage(" + std::to_string(m->period) + ")";
  }
  return "Linear";
}

nlohmann::json tab_color(const Sheet& sheet, const Theme& theme) {
  // The result is null when the sheet has no tab colour or the colour does not resolve against the
  // theme.
  if (!sheet.tab_color) return nullptr;
  std::optional<Rgb8> rgb = sheet.tab_color->resolve(theme);
  if (!rgb) return nullptr;
  // Eight bytes hold the '#', six hex digits and the terminator. The %02X format gives upper-case
  // digits, such as "#1F5FC9".
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", rgb->r, rgb->g, rgb->b);
  return std::string(buf);
}

// Charts, tables and merges are described in detail, while comments, conditional formats, images,
// shapes and validations are only counted. Keys are written in alphabetical order.
nlohmann::json sheet_summary(const Sheet& s, const Theme& theme) {
  nlohmann::json charts = nlohmann::json::array();
  for (const Chart& c : s.charts) {
    nlohmann::json trends = nlohmann::json::array();
    for (const Series& ser : c.series) {
      for (const Trendline& t : ser.trendlines) trends.push_back(trendline_text(t));
    }
    charts.push_back({{"at", c.anchor.cell.fmt_a1()},
                      {"id", c.id},
                      {"kind", std::string(names::chart_kind_name(c.kind))},
                      {"series", c.series.size()},
                      {"title", optional_text(c.title)},
                      {"trendlines", std::move(trends)}});
  }
  nlohmann::json tables = nlohmann::json::array();
  for (const Table& t : s.tables) {
    nlohmann::json cols = nlohmann::json::array();
    for (const TableColumn& c : t.columns) cols.push_back(c.name);
    tables.push_back({{"columns", std::move(cols)},
                      {"name", t.name},
                      {"range", t.range.fmt_a1()},
                      {"style", t.style},
                      {"totals", t.totals_row}});
  }
  nlohmann::json merges = nlohmann::json::array();
  for (const RangeRef& m : s.merges) merges.push_back(m.fmt_a1());
  const auto used = s.used_range();
  nlohmann::json j = nlohmann::json::object();
  j["autofilter"] = s.autofilter ? nlohmann::json(s.autofilter->range.fmt_a1()) : nlohmann::json(nullptr);
  j["cells"] = s.cells.len();
  j["charts"] = std::move(charts);
  j["comments"] = s.comments.size();
  j["conditionalFormats"] = s.cond_formats.size();
  // A frozen pane becomes a two-element array of the freeze pair, or null when there is none.
  j["freeze"] = s.freeze ? nlohmann::json::array({s.freeze->first, s.freeze->second}) : nlohmann::json(nullptr);
  j["images"] = s.images.size();
  j["merges"] = std::move(merges);
  j["name"] = s.name;
  j["protected"] = s.protection.has_value();
  j["shapes"] = s.shapes.size();
  j["tabColor"] = tab_color(s, theme);
  j["tables"] = std::move(tables);
  j["usedRange"] = used ? nlohmann::json(used->fmt_a1()) : nlohmann::json(nullptr);
  j["validations"] = s.validations.size();
  j["visibility"] = std::string(names::sheet_visibility_name(s.visibility));
  j["zoom"] = s.zoom;
  return j;
}

}  // namespace

// The view refers to the static table, so it stays valid for the whole program.
std::span<const CommandDef> commands() { return kCommands; }

// The undo and redo lists are cut to the newest kInspectHistory entries. The full stacks come from
// "history.list".
std::expected<nlohmann::json, CmdError> document_inspect(Engine& engine, const CommandDef&, const nlohmann::json&) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;

  nlohmann::json name_list = nlohmann::json::array();
  for (const DefinedName& n : book.names) {
    name_list.push_back({{"name", n.name},
                     {"refersTo", "=" + n.formula},
                     {"scope", n.scope ? nlohmann::json(*n.scope) : nlohmann::json(nullptr)}});
  }
  nlohmann::json sheets = nlohmann::json::array();
  for (const auto& s : book.sheets) sheets.push_back(sheet_summary(*s, book.theme));
  std::string selection;
  // Ranges are joined with commas and no spaces, as in "A1:B2,D4".
  for (const RangeRef& r : doc->selection.ranges) {
    if (!selection.empty()) selection += ',';
    selection += r.fmt_a1();
  }

  nlohmann::json j = nlohmann::json::object();
  j["activeCell"] = doc->selection.active.fmt_a1();
  j["activeSheet"] = book.active_sheet;
  j["calcMode"] = std::string(names::calc_mode_name(book.calc.mode));
  j["dirty"] = doc->dirty();
  j["mode"] = std::string(names::entry_mode_name(engine.mode));
  j["names"] = std::move(name_list);
  // The path is null when the document has none.
  j["path"] = doc->path ? nlohmann::json(doc->path->string()) : nlohmann::json(nullptr);
  j["redo"] = labels(doc->redo, kInspectHistory);
  j["selection"] = std::move(selection);
  j["sheets"] = std::move(sheets);
  j["theme"] = book.theme.name;
  j["title"] = doc->display_name();
  j["undo"] = labels(doc->undo, kInspectHistory);
  return j;
}

std::expected<nlohmann::json, CmdError> history_list(Engine& engine, const CommandDef&, const nlohmann::json&) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  // SIZE_MAX lifts the limit, so both stacks are listed in full, newest first.
  return nlohmann::json{{"redo", labels(doc->redo, SIZE_MAX)}, {"undo", labels(doc->undo, SIZE_MAX)}};
}

// Statistics cover every range of the selection, always on the active sheet.
std::expected<nlohmann::json, CmdError> selection_stats(Engine& engine, const CommandDef&, const nlohmann::json&) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Sheet* sheet = doc->book->sheet(doc->book->active_sheet);
  if (!sheet) return std::unexpected(CmdError::no_workbook());
  return display::selection_stats(*sheet, doc->selection.ranges).to_json_value();
}

std::expected<nlohmann::json, CmdError> app_commands(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  std::optional<std::string> search;
  if (const nlohmann::json* s = params::get(params, "search"); s && s->is_string()) {
    // The search is lowered once here. A missing or non-string "search" leaves it empty, so every
    // command is listed.
    search = core::ascii_lower(s->get_ref<const std::string&>());
  }
  nlohmann::json out = nlohmann::json::array();
  for (const CommandInfo& info : command::catalogue(command::table(), engine)) {
    // A command is kept when either its id or its label matches.
    if (search && !catalogue::matches(info.id, *search) && !catalogue::matches(info.label, *search)) continue;
    out.push_back(info.to_json_value());
  }
  return out;
}

}  // namespace tabryn::cmd::inspect
