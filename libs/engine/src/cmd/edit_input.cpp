// Typed input for cell entry: text stays text under the text format, "=" and signed references make
// formulas (closed with up to eight ")" when unfinished, argument counts checked), everything else is
// recognised as a constant that may bring its number format.
#include "cmd/edit_input.h"

#include <array>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/formula/parser.h"
#include "tabryn/functions/registry.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::cmd::edit {

namespace {

constexpr std::string_view kGeneral = "General";

// A call may never have this many arguments, whatever its function allows.
constexpr size_t kArgCountCeiling = 256;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "-A1", "+SUM(A1:A3)", "-(B2)": a sign directly followed by a letter or "(" in a text that is not a
// number. "-5", "+1e3" and "- A1" stay constants.
bool is_signed_formula(std::string_view text, DateSystem ds) {
  if (text.size() <= 1 || (text[0] != '-' && text[0] != '+')) return false;
  if (text[1] != '(' && !is_ascii_letter(text[1])) return false;
  return !core::parse_number_input(core::trim_white_space(text), ds).has_value();
}

// The number format formulas starting with a date or time function bring to a General cell.
std::optional<std::string_view> date_function_format(std::string_view canonical) {
  const std::string upper = core::ascii_upper(canonical);
  static constexpr std::array<std::string_view, 5> kDates = {"TODAY(", "DATE(", "EDATE(", "EOMONTH(", "WORKDAY("};
  for (std::string_view p : kDates) {
    if (upper.starts_with(p)) return "m/d/yyyy";
  }
  if (upper.starts_with("NOW(")) return "m/d/yyyy h:mm";
  if (upper.starts_with("TIME(")) return "h:mm AM/PM";
  return std::nullopt;
}

// The first call of a registered function with an argument count it does not accept, as the user's
// message.
std::optional<std::string> argument_count_problem(const Expr& e) {
  std::optional<std::string> problem;
  e.visit([&](const Expr& node) {
    if (problem || !node.is(ExprKind::Call)) return;
    const functions::FunctionDef* def = functions::lookup_function(node.call_name());
    if (!def) return;
    const size_t n = node.args().size();
    if (n < kArgCountCeiling && n >= def->min_args && n <= def->max_args) return;
    problem = fmt::format("{} has too {} arguments. Use {}", def->name, n < def->min_args ? "few" : "many",
                          def->signature);
  });
  return problem;
}

std::expected<std::optional<Cell>, CmdError> interpret_formula(Workbook& book, uint32_t style,
                                                               std::string_view formula_text) {
  std::string attempt(formula_text);
  auto parsed = formula::parse(attempt);
  for (int added = 0; !parsed && added < kMaxAddedParens; ++added) {
    attempt += ')';
    parsed = formula::parse(attempt);
  }
  if (!parsed) {
    return std::unexpected(
        CmdError::message(fmt::format("There's a problem with this formula: {}", parsed.error().message)));
  }
  Expr expr = book.respell_lambda_calls(std::move(*parsed));
  if (auto problem = argument_count_problem(expr)) return std::unexpected(CmdError::message(std::move(*problem)));

  Formula f = Formula::from_expr(std::move(expr));
  if (book.styles.style(style).num_fmt_text() == kGeneral) {
    if (auto fmt = date_function_format(f.text)) style = derive_num_fmt(book.styles, style, *fmt);
  }
  return std::optional<Cell>(Cell(Value(), FormulaRef(std::move(f)), style));
}

Cell interpret_constant(Workbook& book, uint32_t style, std::string_view text) {
  core::ParsedInput in = core::parse_input(text, book.date_system);
  const Style& base = book.styles.style(style);
  const bool take_format = in.format && base.num_fmt_text() == kGeneral;
  const bool take_wrap = text.find('\n') != std::string_view::npos && !base.align.wrap;
  if (take_format || take_wrap) {
    // One derivation for both changes, so only the final style enters the table.
    Style derived = base;
    if (take_format) derived.num_fmt = std::make_shared<const std::string>(*in.format);
    if (take_wrap) derived.align.wrap = true;
    style = book.styles.intern(std::move(derived));
  }
  return Cell(std::move(in.value), style);
}

}  // namespace

std::expected<std::optional<Cell>, CmdError> interpret_input(Workbook& book, size_t sheet, uint32_t row,
                                                             uint32_t col, std::string_view text) {
  const Sheet* s = book.sheet(sheet);
  const uint32_t style = s ? s->effective_style(row, col) : 0;

  if (text.empty()) {
    if (style == 0) return std::optional<Cell>();
    return std::optional<Cell>(Cell(Value(), style));
  }
  if (book.styles.style(style).num_fmt_text() == "@") {
    return std::optional<Cell>(Cell(Value::text(text), style));
  }
  if (text[0] == '=') return interpret_formula(book, style, text.substr(1));
  if (is_signed_formula(text, book.date_system)) return interpret_formula(book, style, text);
  return std::optional<Cell>(interpret_constant(book, style, text));
}

std::string cell_input_text(const Workbook& book, const Cell& cell) {
  if (cell.formula || !cell.value.is_text()) return cell.edit_text();
  const std::string_view text = cell.value.as_text();
  if (book.styles.style(cell.style).num_fmt_text() == "@") return std::string(text);
  // The same tests interpret_input makes, in its order: anything but a plain text reading needs
  // the apostrophe that makes typed input keep the text as it is.
  bool plain = !text.empty() && text[0] != '=' && !is_signed_formula(text, book.date_system);
  if (plain) {
    const core::ParsedInput in = core::parse_input(text, book.date_system);
    plain = in.value.is_text() && in.value.as_text() == text;
  }
  return plain ? std::string(text) : "'" + std::string(text);
}

std::string value_to_text(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return {};
    case nlohmann::json::value_t::boolean:
      return v.get<bool>() ? "TRUE" : "FALSE";
    case nlohmann::json::value_t::string:
      return v.get<std::string>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::binary:
      return json::to_compact_text(v);
  }
  return {};
}

uint32_t derive_num_fmt(StyleTable& table, uint32_t index, std::string_view num_fmt) {
  Style s = table.style(index);
  s.num_fmt = std::make_shared<const std::string>(num_fmt);
  return table.intern(std::move(s));
}

uint32_t derive_general(StyleTable& table, uint32_t index) { return derive_num_fmt(table, index, kGeneral); }

uint32_t derive_wrap(StyleTable& table, uint32_t index) {
  Style s = table.style(index);
  s.align.wrap = true;
  return table.intern(std::move(s));
}

uint32_t derive_borders(StyleTable& table, uint32_t index, const Borders& borders) {
  Style s = table.style(index);
  s.borders = borders;
  return table.intern(std::move(s));
}

}  // namespace tabryn::cmd::edit
