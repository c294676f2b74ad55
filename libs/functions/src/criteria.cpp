// Parsing criteria and testing cell values against them.
#include <cmath>

#include "tabryn/core/input.h"
#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"
#include "tabryn/functions/criteria.h"

namespace tabryn::criteria {

namespace {

// Shared empty value that scalar_of returns for an array with no elements.
const Value kEmpty;

// Reduces a value to its first scalar by stepping into nested arrays; an array with no elements
// gives kEmpty.
const Value& scalar_of(const Value& v) noexcept {
  const Value* p = &v;
  while (p->is_array()) {
    const Array& a = p->as_array();
    if (a.data.empty()) return kEmpty;
    p = &a.data.front();
  }
  return *p;
}

// Turns a three-way ordering into the test result; Le and Ge accept anything but the opposite
// ordering, so Equal satisfies Eq, Le and Ge.
bool apply(CriteriaOp op, Ordering ord) noexcept {
  switch (op) {
    case CriteriaOp::Eq: return ord == Ordering::Equal;
    case CriteriaOp::Ne: return ord != Ordering::Equal;
    case CriteriaOp::Lt: return ord == Ordering::Less;
    case CriteriaOp::Le: return ord != Ordering::Greater;
    case CriteriaOp::Gt: return ord == Ordering::Greater;
    case CriteriaOp::Ge: return ord != Ordering::Less;
  }
  return false;
}

// Uses only operator<, which orders false before true for bools and lets error kinds compare as
// ints.
template <class T>
Ordering order_of(T a, T b) noexcept {
  if (a < b) return Ordering::Less;
  if (b < a) return Ordering::Greater;
  return Ordering::Equal;
}

// Reads the operator prefix; `rest` is what follows it.
CriteriaOp read_operator(std::string_view text, std::string_view& rest) {
  // Two-character operators are tried first so that ">=5" reads as Ge with rest "5", not Gt with
  // rest "=5".
  if (text.size() >= 2) {
    const std::string_view two = text.substr(0, 2);
    CriteriaOp op{};
    bool found = true;
    if (two == ">=") {
      op = CriteriaOp::Ge;
    } else if (two == "<=") {
      op = CriteriaOp::Le;
    } else if (two == "<>") {
      op = CriteriaOp::Ne;
    } else {
      found = false;
    }
    if (found) {
      rest = text.substr(2);
      return op;
    }
  }
  if (!text.empty()) {
    switch (text.front()) {
      case '<': rest = text.substr(1); return CriteriaOp::Lt;
      case '=': rest = text.substr(1); return CriteriaOp::Eq;
      case '>': rest = text.substr(1); return CriteriaOp::Gt;
      default: break;
    }
  }
  // Without an operator the whole text is the operand under equality, so "abc" acts as "=abc".
  rest = text;
  return CriteriaOp::Eq;
}

// The longest prefix of whole characters that fits in kMaxCriteriaUnits UTF-16 units, and its unit count.
std::string_view cut_to_units(std::string_view text, size_t& units) {
  units = 0;
  size_t i = 0;
  size_t end = 0;
  while (i < text.size()) {
    const char32_t cp = core::utf8_next(text, i);
    // Characters outside the Basic Multilingual Plane take two UTF-16 units; if such a character
    // would cross the limit the loop stops, leaving units one below the limit.
    const size_t w = cp >= 0x10000 ? 2 : 1;
    if (units + w > kMaxCriteriaUnits) break;
    units += w;
    end = i;
  }
  return text.substr(0, end);
}

// The lower-cased characters of a cell text, kept in one buffer per thread so that testing a range allocates
// nothing after the first cell.
std::span<const char32_t> lowered(std::string_view text) {
  // The returned span aliases this buffer, so it stays valid only until the next call on the same
  // thread.
  thread_local std::vector<char32_t> buffer;
  buffer.clear();
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      buffer.push_back(lowercase_char(b));
      ++i;
    } else {
      buffer.push_back(lowercase_char(core::utf8_next(text, i)));
    }
  }
  return buffer;
}

// A literal pattern against a cell text, without decoding when both are ASCII.
bool literal_equals(const Pattern& pattern, std::string_view text) {
  if (text.size() < pattern.size()) return false;  // every character takes at least one byte
  bool ascii = true;
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  }
  // For ASCII text the byte count equals the character count, so a length mismatch settles the
  // test before any character is compared against the lower-cased text bytes.
  if (ascii) {
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      if (lowercase_char(static_cast<unsigned char>(text[i])) != pattern[i].ch) return false;
    }
    return true;
  }
  // Non-ASCII text is decoded and lower-cased first, then matched by the same wildcard routine the
  // non-literal path uses.
  return wildcard_match(pattern, lowered(text), true);
}

}  // namespace

// NaN on either side orders as Greater, so it fails Eq and passes Ne. Values further apart than
// 1e-13 of the larger magnitude compare directly; closer ones compare after rounding to 15
// significant digits. Example: 0.1+0.2 against 0.3 differ by about 5.6e-17, under the tolerance of
// 3e-14, and both round to 0.3, giving Equal.
Ordering compare_numbers(double v, double c) noexcept {
  if (v == c) return Ordering::Equal;
  if (std::isnan(v) || std::isnan(c)) return Ordering::Greater;
  const double tolerance = 1e-13 * std::max(std::fabs(v), std::fabs(c));
  if (std::fabs(v - c) > tolerance) return v < c ? Ordering::Less : Ordering::Greater;
  return order_of(core::round_sig15(v), core::round_sig15(c));
}

// Only text operands under = or <> get a pattern; pattern_literal_ stays true when no unit is a
// wildcard, which lets matches take the byte-wise path.
void Criteria::compile() {
  pattern_.clear();
  pattern_literal_ = false;
  if (operand.kind == CriteriaOperand::Kind::Text && (op == CriteriaOp::Eq || op == CriteriaOp::Ne)) {
    pattern_ = compile_pattern(operand.text);
    pattern_literal_ = true;
    for (const PatternUnit& u : pattern_) {
      if (u.kind != PatternUnit::Kind::Literal) pattern_literal_ = false;
    }
  }
}

Criteria Criteria::parse_text(std::string_view text) {
  Criteria c;
  // The empty criterion text is the only one that sets empty, which matches both empty cells and
  // empty text.
  if (text.empty()) {
    c.operand.kind = CriteriaOperand::Kind::Blank;
    c.op = CriteriaOp::Eq;
    c.empty = true;
    return c;
  }
  std::string_view rest;
  c.op = read_operator(text, rest);
  // An operator with nothing after it, such as "<>", gives a Blank operand under that operator.
  if (rest.empty()) {
    c.operand.kind = CriteriaOperand::Kind::Blank;
    return c;
  }
  // Numbers are tried first, on white-space-trimmed text in the 1900 date system; the bool test
  // below uses the untrimmed rest, so " true" is not read as a bool.
  if (auto n = core::parse_number_input(core::trim_white_space(rest), DateSystem::D1900)) {
    c.operand.kind = CriteriaOperand::Kind::Number;
    c.operand.number = n->value;
    return c;
  }
  if (core::ascii_iequals(rest, "true") || core::ascii_iequals(rest, "false")) {
    c.operand.kind = CriteriaOperand::Kind::Bool;
    c.operand.boolean = core::ascii_iequals(rest, "true");
    return c;
  }
  if (auto e = cell_error_parse(rest)) {
    c.operand.kind = CriteriaOperand::Kind::Error;
    c.operand.error = *e;
    return c;
  }
  c.operand.kind = CriteriaOperand::Kind::Text;
  c.operand.text = std::string(rest);
  c.compile();
  return c;
}

// Non-text values become operands directly; an empty value or empty array becomes the number 0.
// Text over kMaxCriteriaUnits UTF-16 units gives #VALUE!, and other text is parsed into an
// operator and operand.
std::expected<Criteria, CellError> Criteria::from_value(const Value& value) {
  const Value& v = scalar_of(value);
  Criteria c;
  switch (v.kind()) {
    case ValueKind::Empty:
    case ValueKind::Array:  // an array without elements
      c.operand.kind = CriteriaOperand::Kind::Number;
      c.operand.number = 0;
      return c;
    case ValueKind::Number:
      c.operand.kind = CriteriaOperand::Kind::Number;
      c.operand.number = v.as_number();
      return c;
    case ValueKind::Bool:
      c.operand.kind = CriteriaOperand::Kind::Bool;
      c.operand.boolean = v.as_bool();
      return c;
    case ValueKind::Error:
      c.operand.kind = CriteriaOperand::Kind::Error;
      c.operand.error = v.as_error();
      return c;
    case ValueKind::Text:
      if (core::utf16_length(v.as_text()) > kMaxCriteriaUnits) return std::unexpected(CellError::Value);
      return parse_text(v.as_text());
  }
  return c;
}

// Unlike from_value, over-long text is cut to the limit instead of rejected.
Criteria Criteria::parse_operator(const Value& value) {
  const Value& v = scalar_of(value);
  if (!v.is_text() || core::utf16_length(v.as_text()) <= kMaxCriteriaUnits) {
    // Only texts can be too long, so from_value cannot fail here.
    auto c = from_value(v);
    return c ? std::move(*c) : Criteria{};
  }
  size_t units = 0;
  const std::string_view prefix = cut_to_units(v.as_text(), units);
  // A cut landing exactly on the limit parses as ordinary criteria text.
  if (units == kMaxCriteriaUnits) return parse_text(prefix);
  // A character outside the Basic Multilingual Plane would have straddled the limit: the cut text is kept as
  // written, with only its operator read.
  Criteria c;
  std::string_view rest;
  c.op = read_operator(prefix, rest);
  c.operand.kind = CriteriaOperand::Kind::LongText;
  c.operand.text = std::string(rest);
  return c;
}

bool Criteria::matches(const Value& value) const {
  const Value& v = scalar_of(value);
  if (empty) return v.is_empty() || (v.is_text() && v.as_text().empty());
  // A value of another kind than the operand mostly fails ordered tests and passes <>, with the
  // exceptions noted below.
  const bool ne = op == CriteriaOp::Ne;
  const bool equality = op == CriteriaOp::Eq || ne;
  switch (operand.kind) {
    case CriteriaOperand::Kind::Number:
      if (v.is_number()) return apply(op, compare_numbers(v.as_number(), operand.number));
      // Text meets a number operand only under = or <>, after parsing, so "5" matches =5 but never
      // >4.
      if (v.is_text()) {
        if (!equality) return false;
        if (auto x = core::parse_number(v.as_text())) return apply(op, compare_numbers(*x, operand.number));
        return ne;
      }
      return ne;
    case CriteriaOperand::Kind::Bool:
      if (v.is_bool()) return apply(op, order_of(v.as_bool(), operand.boolean));
      return ne;
    case CriteriaOperand::Kind::Error:
      // The kinds are declared in the order of their error numbers.
      if (v.is_error()) return apply(op, order_of(static_cast<int>(v.as_error()), static_cast<int>(operand.error)));
      return ne;
    case CriteriaOperand::Kind::Text:
      // Equality uses the compiled pattern case-insensitively; ordered tests compare text
      // case-insensitively and reject non-text values.
      if (equality) {
        if (!v.is_text()) return ne;
        const bool eq = pattern_literal_ ? literal_equals(pattern_, v.as_text())
                                         : wildcard_match(pattern_, lowered(v.as_text()), true);
        return eq != ne;
      }
      if (!v.is_text()) return false;
      return apply(op, core::compare_text_ci(v.as_text(), operand.text));
    case CriteriaOperand::Kind::LongText:
      // A cut operand never equals a cell text, so = always fails and <> always passes; ordered
      // tests count Equal as not Greater.
      if (op == CriteriaOp::Eq) return false;
      if (ne) return true;
      if (!v.is_text()) return false;
      {
        const bool greater = core::compare_text_ci(v.as_text(), operand.text) == Ordering::Greater;
        return (op == CriteriaOp::Gt || op == CriteriaOp::Ge) ? greater : !greater;
      }
    case CriteriaOperand::Kind::Blank:
      // An operator with no operand: = matches only a truly empty cell, not empty text, <> matches
      // everything else, and > or >= match any non-empty text.
      if (op == CriteriaOp::Eq) return v.is_empty();
      if (ne) return !v.is_empty();
      if (v.is_text() && !v.as_text().empty()) return op == CriteriaOp::Gt || op == CriteriaOp::Ge;
      return false;
  }
  return false;
}

}  // namespace tabryn::criteria
