// The advanced filter's criteria: condition rows read from a criteria range (ORed rows, ANDed
// conditions), the test of one data row, and the key by which the unique option compares rows.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "tabryn/calc/one_off.h"
#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/ops/wildcard.h"
#include "tabryn/model/formula_cell.h"
#include "whatif/whatif_ops.h"

namespace tabryn::whatif {

namespace {

// The enumerator order matters: parse_text_criterion stores an Op as uint8_t in TextCriterion::op,
// and criterion_holds casts it back.
enum class Op : uint8_t { None, Lt, Gt, Le, Ge, Eq, Ne };
enum class Order : uint8_t { Less, Equal, Greater, Unordered };

// Separates the texts of a unique key; no shown text holds this control character pair.
constexpr std::string_view kKeySeparator = "\x1f\x1e";

// The tolerance is relative to c with a floor of 1: for c = 1e6 it is 1e-6, and for c = 0.5 it is
// an absolute 1e-12.
bool near(double v, double c) noexcept { return std::abs(v - c) <= 1e-12 * std::max(std::abs(c), 1.0); }

// Two-character operators are tested before their one-character prefixes; otherwise "<=5" would
// read as "<" with operand "=5".
std::pair<Op, std::string_view> split_operator(std::string_view t) {
  if (t.starts_with("<>")) return {Op::Ne, t.substr(2)};
  if (t.starts_with(">=")) return {Op::Ge, t.substr(2)};
  if (t.starts_with("<=")) return {Op::Le, t.substr(2)};
  if (t.starts_with("<")) return {Op::Lt, t.substr(1)};
  if (t.starts_with("=")) return {Op::Eq, t.substr(1)};
  if (t.starts_with(">")) return {Op::Gt, t.substr(1)};
  return {Op::None, t};
}

// A NaN gives Unordered, so every ordered operator then fails.
Order compare_numbers(double a, double b) noexcept {
  if (a < b) return Order::Less;
  if (a > b) return Order::Greater;
  if (a == b) return Order::Equal;
  return Order::Unordered;
}

// Lower-cased UTF-8 compares byte by byte in code-point order; a proper prefix is the smaller.
Order compare_texts(std::string_view a, std::string_view b) noexcept {
  const int c = a.compare(b);
  return c < 0 ? Order::Less : c > 0 ? Order::Greater : Order::Equal;
}

bool has_wildcard(std::string_view s) noexcept { return s.find_first_of("*?") != std::string_view::npos; }

template <class Shown>
bool criterion_holds(std::string_view criterion, const TextCriterion& t, const Value& v, Shown&& shown);

bool computed_holds(const Workbook& book, const ComputedCondition& c, const FilterList& list, uint32_t row) {
  // The formula is shifted by the distance from the list's first data row, the row under its
  // header. With the header on row 4, data row 9 shifts it down by 4. It is then evaluated at the
  // criteria cell's own position.
  const int64_t down = int64_t(row) - int64_t(list.range.start.row + 1);
  const Expr shifted = c.expr.shift_refs(down, 0);
  const Value v = calc::eval_ast_at(book, c.sheet, c.row, c.col, shifted).to_scalar();
  if (v.is_array()) return false;
  auto b = v.to_bool();
  // A result that is an array, or that has no boolean reading, does not match.
  return b && *b;
}

bool field_holds(const Workbook& book, const Sheet& sheet, const FieldCondition& c, const FilterList& list,
                 uint32_t row) {
  const uint32_t col = list.range.start.col + c.offset;
  const Value& crit = c.value;
  switch (crit.kind()) {
    // A blank criterion cell matches every row.
    case ValueKind::Empty: return true;
    case ValueKind::Number: {
      const Value v = sheet.cell_value(row, col);
      // A number criterion matches only number cells within near's tolerance; text such as "5"
      // does not match.
      return v.is_number() && near(v.as_number(), crit.as_number());
    }
    case ValueKind::Bool: {
      const Value v = sheet.cell_value(row, col);
      return v.is_bool() && v.as_bool() == crit.as_bool();
    }
    case ValueKind::Error: {
      const Value v = sheet.cell_value(row, col);
      return v.is_error() && v.as_error() == crit.as_error();
    }
    case ValueKind::Array: return false;
    case ValueKind::Text: {
      const Value v = sheet.cell_value(row, col);
      // c.text is set for every text value by build_criteria, so it is parsed once per criteria
      // cell rather than once per data row.
      return criterion_holds(crit.as_text(), *c.text, v, [&] { return display::cell_shown_text(book, sheet, row, col); });
    }
  }
  return false;
}

}  // namespace

// For example, ">=10" gives op Ge, operand "10" and number 10, while "a*" gives op None with
// wildcard set.
TextCriterion parse_text_criterion(std::string_view criterion, DateSystem ds) {
  TextCriterion t;
  const auto [op, operand] = split_operator(criterion);
  t.op = static_cast<uint8_t>(op);
  t.operand = std::string(operand);
  t.lower_operand = core::unicode_lower(operand);
  if (auto n = core::parse_number_input(core::trim_white_space(operand), ds)) t.number = n->value;
  t.wildcard = has_wildcard(t.lower_operand);
  return t;
}

namespace {

// `shown` gives the cell's shown text; it is asked only when a text comparison needs it.
template <class Shown>
bool criterion_holds(std::string_view criterion, const TextCriterion& t, const Value& v, Shown&& shown) {
  if (criterion.empty()) return true;
  const Op op = static_cast<Op>(t.op);
  // An operator with nothing after it works as follows: "=" matches empty cells or cells showing
  // empty text, "<>" matches the rest, and a lone "<" or ">" matches every cell.
  if (op != Op::None && t.operand.empty()) {
    switch (op) {
      case Op::Eq: return v.is_empty() || shown().empty();
      case Op::Ne: return !v.is_empty() && !shown().empty();
      default: return true;
    }
  }
  const std::optional<double>& x = t.number;
  if (v.is_number() && x) {
    const Order order = compare_numbers(v.as_number(), *x);
    switch (op) {
      case Op::Lt: return order == Order::Less;
      case Op::Gt: return order == Order::Greater;
      case Op::Le: return order == Order::Less || order == Order::Equal;
      case Op::Ge: return order == Order::Greater || order == Order::Equal;
      case Op::Eq: return order == Order::Equal;
      case Op::Ne: return order != Order::Equal;
      // With no operator, a number cell matches a numeric criterion by near's tolerance.
      case Op::None: return near(v.as_number(), *x);
    }
    return false;
  }
  const std::string& ol = t.lower_operand;
  const auto lowered = [&] { return core::unicode_lower(shown()); };
  // No order between an empty cell and anything, a number and a text operand, or a non-number and
  // a numeric operand; otherwise shown texts compare.
  Order order = Order::Unordered;
  std::optional<std::string> sl;
  // Text order applies only when the cell is neither empty nor a number and the operand is not
  // numeric. So "<5" against text "abc" stays Unordered and fails.
  if (!v.is_empty() && !v.is_number() && !x) {
    sl = lowered();
    order = compare_texts(*sl, ol);
  }
  const auto text_equal = [&] {
    if (!sl) sl = lowered();
    return *sl == ol || (t.wildcard && wildcard::matches(*sl, ol));
  };
  switch (op) {
    case Op::Lt: return order == Order::Less;
    case Op::Gt: return order == Order::Greater;
    case Op::Le: return order == Order::Less || order == Order::Equal;
    case Op::Ge: return order == Order::Greater || order == Order::Equal;
    // A numeric operand against a non-number cell is Unordered, so "=" fails and "<>" holds.
    // Otherwise equality means the same lowered text or a wildcard match.
    case Op::Eq: return x ? order == Order::Equal : text_equal();
    case Op::Ne: return x ? order != Order::Equal : !text_equal();
    case Op::None:
      // With no operator, an empty cell never matches. Any other cell matches as a prefix: "ab"
      // matches a cell showing "abc".
      if (v.is_empty()) return false;
      if (!sl) sl = lowered();
      return wildcard::matches(*sl, ol + "*");
  }
  return false;
}

}  // namespace

// The criterion is parsed again on every call.
bool text_criterion_holds(std::string_view criterion, const Value& v, std::string_view shown, DateSystem ds) {
  const TextCriterion t = parse_text_criterion(criterion, ds);
  return criterion_holds(criterion, t, v, [&] { return std::string(shown); });
}

// Header labels compare as trimmed, lower-cased shown text.
std::string label_key(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col) {
  const std::string shown = display::cell_shown_text(book, sheet, row, col);
  return core::unicode_lower(core::trim_white_space(shown));
}

std::expected<std::vector<CriteriaRow>, CmdError> build_criteria(const Workbook& book, const FilterList& list,
                                                                 const SheetRange& criteria) {
  const Sheet* lsheet = book.sheet(list.sheet);
  const Sheet* csheet = book.sheet(criteria.sheet);
  if (!lsheet || !csheet) return std::unexpected(CmdError::no_workbook());
  std::vector<std::string> headers;
  for (uint32_t c = list.range.start.col; c <= list.range.end.col; ++c) {
    headers.push_back(label_key(book, *lsheet, list.range.start.row, c));
  }
  std::vector<std::string> crit_headers;
  const RangeRef& cr = criteria.range;
  for (uint32_t c = cr.start.col; c <= cr.end.col; ++c) crit_headers.push_back(label_key(book, *csheet, cr.start.row, c));

  std::vector<CriteriaRow> rows;
  // The row guard leaves no condition rows when the header sits on the last row.
  for (uint32_t r = cr.start.row + 1; r <= cr.end.row && cr.start.row < kLastRow; ++r) {
    CriteriaRow row;
    for (uint32_t c = cr.start.col; c <= cr.end.col; ++c) {
      const Value value = csheet->cell_value(r, c);
      const Cell* cell = csheet->cells.get(r, c);
      const bool formula = cell && cell->formula;
      // Blank cells without a formula add no condition. A condition row left with no conditions
      // holds for every data row in row_matches.
      if (value.is_empty() && !formula) continue;
      const std::string& header = crit_headers[c - cr.start.col];
      // If the list has duplicate headers, the first one wins.
      const auto found = std::find(headers.begin(), headers.end(), header);
      const auto no_match = [&] {
        return std::unexpected(
            CmdError::message(fmt::format("The criteria label `{}` doesn't match a column of the list.", header)));
      };
      if (found != headers.end()) {
        FieldCondition field{value, static_cast<uint32_t>(found - headers.begin()), nullptr};
        if (value.is_text()) field.text = std::make_shared<const TextCriterion>(parse_text_criterion(value.as_text(), book.date_system));
        row.push_back({std::move(field), std::nullopt});
      } else if (formula) {
        auto expr = cell->formula->to_expr();
        if (!expr) return no_match();
        row.push_back({std::nullopt, ComputedCondition{std::move(*expr), criteria.sheet, r, c}});
      } else {
        return no_match();
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// A data row matches if every condition of any one criteria row holds. No criteria rows means
// every row matches, and a missing sheet means none does.
bool row_matches(const Workbook& book, std::span<const CriteriaRow> criteria, const FilterList& list, uint32_t row) {
  if (criteria.empty()) return true;
  const Sheet* sheet = book.sheet(list.sheet);
  if (!sheet) return false;
  for (const CriteriaRow& conditions : criteria) {
    bool all = true;
    for (const CriteriaCondition& c : conditions) {
      const bool holds = c.field ? field_holds(book, *sheet, *c.field, list, row)
                                 : computed_holds(book, *c.computed, list, row);
      if (!holds) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

// Each column's lowered shown text is followed by the separator, so "a","bc" and "ab","c" give
// different keys. A missing sheet gives an empty key.
std::string row_unique_key(const Workbook& book, const FilterList& list, uint32_t row) {
  const Sheet* sheet = book.sheet(list.sheet);
  if (!sheet) return {};
  std::string key;
  for (uint32_t c = list.range.start.col; c <= list.range.end.col; ++c) {
    key += core::unicode_lower(display::cell_shown_text(book, *sheet, row, c));
    key += kKeySeparator;
  }
  return key;
}

}  // namespace tabryn::whatif
