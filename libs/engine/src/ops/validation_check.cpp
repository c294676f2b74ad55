// Checking typed input against data-validation rules, and the sources of list rules.
#include "tabryn/engine/ops/validation_check.h"

#include <cmath>

#include "tabryn/calc/one_off.h"
#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/compare_ops.h"
#include "tabryn/formula/parser.h"
#include "tabryn/model/workbook.h"

namespace tabryn::validation {

namespace {

// When several rules cover the cell, the first in the sheet's list wins.
const Validation* rule_at(const Sheet& sheet, uint32_t row, uint32_t col) {
  const CellRef at{row, col};
  for (const Validation& v : sheet.validations) {
    for (const RangeRef& r : v.ranges) {
      if (r.contains(at)) return &v;
    }
  }
  return nullptr;
}

// Relative references in a rule's formulas are written as seen from the start of its first range.
CellRef anchor_of(const Validation& rule, CellRef fallback) {
  return rule.ranges.empty() ? fallback : rule.ranges.front().start;
}

// A number read from a bound's text: typed numeric input, trimmed.
std::optional<double> text_number(std::string_view text, DateSystem ds) {
  auto n = core::parse_number_input(core::trim_white_space(text), ds);
  if (!n) return std::nullopt;
  return n->value;
}

// Empty counts as 0 and booleans as 1 or 0. An array gives the bound of its first scalar, and
// errors give no bound.
std::optional<double> bound_from_value(const Value& v, DateSystem ds) {
  switch (v.kind()) {
    case ValueKind::Empty: return 0.0;
    case ValueKind::Number: return v.as_number();
    case ValueKind::Text: return text_number(v.as_text(), ds);
    case ValueKind::Bool: return v.as_bool() ? 1.0 : 0.0;
    case ValueKind::Error: return std::nullopt;
    case ValueKind::Array: {
      const Value first = v.to_scalar();
      if (first.is_array()) return std::nullopt;
      return bound_from_value(first, ds);
    }
  }
  return std::nullopt;
}

// Comma-separated items with the double quotes at both ends removed and each item trimmed.
std::vector<std::string> split_items(std::string_view source) {
  while (!source.empty() && source.front() == '"') source.remove_prefix(1);
  while (!source.empty() && source.back() == '"') source.remove_suffix(1);
  std::vector<std::string> items;
  size_t start = 0;
  // The <= lets the piece after the last comma be read. Empty pieces are dropped, so "a,,b," gives
  // a and b.
  while (start <= source.size()) {
    size_t comma = source.find(',', start);
    if (comma == std::string_view::npos) comma = source.size();
    std::string_view piece = core::trim_white_space(source.substr(start, comma - start));
    if (!piece.empty()) items.emplace_back(piece);
    start = comma + 1;
  }
  return items;
}

std::string item_text(const Value& v) {
  if (v.is_error()) return std::string(cell_error_text(v.as_error()));
  auto t = v.to_text();
  return t ? std::move(*t) : std::string();
}

bool same_text_ascii_case(std::string_view a, std::string_view b) { return core::ascii_iequals(a, b); }

std::optional<ValidationFailure> failure(const Validation& rule) {
  ValidationFailure f;
  f.rule = rule;
  // An empty custom message falls back to the shared default text.
  f.message = rule.error_message.empty() ? std::string(kValidationDefaultMessage) : rule.error_message;
  return f;
}

}  // namespace

// Leading '=' signs are stripped and not written back. Relative references shift by the distance
// between the cells, so from (2,1) to (5,3) they move 3 rows and 2 columns. Text that fails to
// parse comes back unchanged.
std::string rebase_formula(std::string_view text, CellRef from, CellRef to) {
  if (from == to) return std::string(text);
  const size_t eqs = std::min(text.find_first_not_of('='), text.size());
  auto parsed = formula::parse(text.substr(eqs));
  if (!parsed) return std::string(text);
  std::string out;
  std::move(*parsed).shift_refs(int64_t(to.row) - from.row, int64_t(to.col) - from.col).write_text(out);
  return out;
}

std::string rebase_for_paste(std::string_view text, CellRef from, CellRef to) {
  if (from == to) return std::string(text);
  const size_t eqs = std::min(text.find_first_not_of('='), text.size());
  auto parsed = formula::parse(text.substr(eqs));
  if (!parsed) return std::string(text);
  std::string unmoved;
  parsed->write_text(unmoved);
  std::string moved = rebase_formula(text, from, to);
  // When shifting changes nothing, the original text is returned as typed, not in its rewritten
  // form.
  if (moved == unmoved) return std::string(text);
  // A single '=' is restored only when the input had one or more.
  return eqs > 0 ? "=" + moved : moved;
}

std::optional<double> eval_bound(const Workbook& book, size_t sheet, std::string_view text, CellRef anchor,
                                 CellRef at) {
  const std::string moved = rebase_formula(text, anchor, at);
  return bound_from_value(calc::eval_formula_text(book, sheet, at.row, at.col, moved), book.date_system);
}

std::vector<std::string> list_values(const Workbook& book, size_t sheet, const Validation& rule) {
  const std::string_view source = core::trim_white_space(rule.f1);
  // Text starting with a quote is always a literal list.
  if (!source.empty() && source.front() == '"') return split_items(source);
  // A sheet-qualified text, or one that parses as a lone reference or name, is evaluated. Anything
  // else is split on commas.
  bool evaluate = source.find('!') != std::string_view::npos;
  if (!evaluate) {
    auto parsed = formula::parse(source);
    evaluate = parsed && (parsed->is(ExprKind::Ref) || parsed->is(ExprKind::Name));
  }
  if (!evaluate) return split_items(source);

  // A rule with no ranges is evaluated as if it were anchored at the first cell.
  const CellRef anchor = anchor_of(rule, CellRef{0, 0});
  const Value v = calc::eval_formula_text(book, sheet, anchor.row, anchor.col, source);
  std::vector<std::string> items;
  if (v.is_array()) {
    const Array& a = v.as_array();
    for (size_t r = 0; r < a.rows; ++r) {
      for (size_t c = 0; c < a.cols; ++c) {
        const Value& e = a.at(r, c);
        // Empty array entries are skipped. Error entries are kept as their error text.
        if (!e.is_empty()) items.push_back(item_text(e));
      }
    }
  } else if (!v.is_empty() && !v.is_error()) {
    items.push_back(item_text(v));
  }
  return items;
}

std::optional<ValidationFailure> check_typed(const Workbook& book, size_t sheet_index, uint32_t row, uint32_t col,
                                             std::string_view raw, const Value& typed) {
  const Sheet* sheet = book.sheet(sheet_index);
  if (!sheet) return std::nullopt;
  const Validation* found = rule_at(*sheet, row, col);
  if (!found) return std::nullopt;
  const Validation& rule = *found;
  // Rules of kind Any, and rules that show no error, never fail.
  if (rule.kind == ValidationKind::Any || !rule.show_error) return std::nullopt;
  if (raw.empty() && rule.allow_blank) return std::nullopt;

  const CellRef at{row, col};
  const CellRef anchor = anchor_of(rule, at);

  // Bounds and formulas may read the cell itself, so they see the typed value there; the copy
  // shares every sheet and band but the one holding the cell.
  std::optional<Workbook> trial;
  // The workbook is copied only when the typed value differs from what the cell already holds.
  if (!typed.same_as(sheet->cell_value(row, col))) {
    trial.emplace(book);
    Sheet* s = trial->sheet_mut(sheet_index);
    s->set_cell(row, col, Cell(typed, sheet->effective_style(row, col)));
  }
  const Workbook& wb = trial ? *trial : book;

  bool ok = false;
  switch (rule.kind) {
    case ValidationKind::Any: ok = true; break;
    case ValidationKind::List: {
      for (const std::string& item : list_values(wb, sheet_index, rule)) {
        // List entries are matched against the raw typed text, ignoring ASCII case.
        if (same_text_ascii_case(item, raw)) {
          ok = true;
          break;
        }
      }
      break;
    }
    case ValidationKind::Custom: {
      const Value v = calc::eval_formula_text(wb, sheet_index, row, col, rebase_formula(rule.f1, anchor, at));
      auto b = v.to_bool();
      // A result that does not convert to a boolean counts as a failure.
      ok = b && *b;
      break;
    }
    case ValidationKind::TextLength:
    case ValidationKind::Whole:
    case ValidationKind::Decimal:
    case ValidationKind::Date:
    case ValidationKind::Time: {
      double x = 0;
      if (rule.kind == ValidationKind::TextLength) {
        // Text length counts Unicode scalar values of the raw input, not bytes.
        x = double(core::utf8_scalar_count(raw));
      } else {
        // For number, date and time rules, input that is not a number fails.
        if (!typed.is_number()) break;
        x = typed.as_number();
        // For Whole rules a fractional value such as 3.5 fails.
        if (rule.kind == ValidationKind::Whole && x - std::trunc(x) != 0) break;
      }
      const auto b1 = eval_bound(wb, sheet_index, rule.f1, anchor, at);
      // With no second formula, the second bound is empty.
      const auto b2 = rule.f2 ? eval_bound(wb, sheet_index, *rule.f2, anchor, at) : std::nullopt;
      ok = number_matches(rule.op, x, b1, b2);
      break;
    }
  }
  if (ok) return std::nullopt;
  return failure(rule);
}

std::optional<ValidationFailure> check_value(const Workbook& book, size_t sheet, uint32_t row, uint32_t col,
                                             std::string_view input) {
  const Sheet* s = book.sheet(sheet);
  if (!s) return std::nullopt;
  const Validation* rule = rule_at(*s, row, col);
  if (!rule || rule->kind == ValidationKind::Any || !rule->show_error) return std::nullopt;
  if (input.empty() && rule->allow_blank) return std::nullopt;
  // The early returns mirror check_typed so that input needing no check is never parsed. The input
  // is parsed with the workbook's date system before the check.
  return check_typed(book, sheet, row, col, input, core::parse_input(input, book.date_system).value);
}

}  // namespace tabryn::validation
