// Data validation rules and condition thresholds.
#include "tabryn/xlsx/validation_read.h"

#include <array>
#include <string>
#include <utility>

#include "tabryn/core/text.h"
#include "tabryn/xlsx/formula_text.h"
#include "tabryn/xlsx/reader_ops.h"

namespace tabryn::xlsx {

namespace {

// The trimmed text of the first `name` child, preferring its own first `f` child.
std::string formula_child(const XmlElement& element, std::string_view name) {
  // An absent child gives an empty string, which callers treat as no formula. When the child has
  // an `f` child, only that text is used, even if it is empty after trimming.
  const XmlElement* e = element.child(name);
  if (e == nullptr) return {};
  if (const XmlElement* f = e->child("f")) return std::string(core::trim_white_space(f->text));
  return std::string(core::trim_white_space(e->text));
}

// A missing attribute and an empty one both give an empty string, so the model cannot tell them
// apart.
std::string attr_text(const XmlElement& e, std::string_view name) { return std::string(e.attr(name).value_or("")); }

}  // namespace

// Matches the operator name exactly and case-sensitively. A missing or unknown name falls back to
// Between, so "greaterthan" in lower case reads as Between.
CfOperator parse_cf_operator(std::optional<std::string_view> name) {
  static constexpr std::array<std::pair<std::string_view, CfOperator>, 8> kOps = {{
      {"between", CfOperator::Between},
      {"notBetween", CfOperator::NotBetween},
      {"equal", CfOperator::Equal},
      {"notEqual", CfOperator::NotEqual},
      {"greaterThan", CfOperator::Greater},
      {"lessThan", CfOperator::Less},
      {"greaterThanOrEqual", CfOperator::GreaterOrEqual},
      {"lessThanOrEqual", CfOperator::LessOrEqual},
  }};
  if (name) {
    for (const auto& [n, op] : kOps) {
      if (n == *name) return op;
    }
  }
  return CfOperator::Between;
}

// Returns nothing when no range can be parsed, so a rule without a usable sqref is dropped
// entirely. An sqref attribute wins over an sqref child element.
std::optional<Validation> read_validation(const XmlElement& element) {
  std::string ranges_text;
  if (const auto sq = element.attr("sqref")) {
    ranges_text = std::string(*sq);
  } else if (const XmlElement* sq_child = element.child("sqref")) {
    ranges_text = sq_child->text;
  }
  Validation v;
  v.ranges = parse_sqref(ranges_text);
  if (v.ranges.empty()) return std::nullopt;
  const auto type = element.attr("type");
  static constexpr std::array<std::pair<std::string_view, ValidationKind>, 7> kKinds = {{
      {"whole", ValidationKind::Whole},
      {"decimal", ValidationKind::Decimal},
      {"list", ValidationKind::List},
      {"date", ValidationKind::Date},
      {"time", ValidationKind::Time},
      {"textLength", ValidationKind::TextLength},
      {"custom", ValidationKind::Custom},
  }};
  // An absent or unknown type leaves Any. `type` is an optional, so comparing it with each name is
  // false when the attribute is missing.
  v.kind = ValidationKind::Any;
  for (const auto& [n, k] : kKinds) {
    if (type == n) v.kind = k;
  }
  const std::string f1 = formula_child(element, "formula1");
  if (!f1.empty()) {
    // A formula1 that starts with a quote, such as an inline list "\"Yes,No\"", is kept verbatim.
    // Anything else goes through formula_from_file, and for list rules the converted text also
    // gets a leading '='.
    if (f1.front() == '"') {
      v.f1 = f1;
    } else {
      v.f1 = formula_from_file(f1);
      if (v.kind == ValidationKind::List) v.f1.insert(v.f1.begin(), '=');
    }
  }
  // Unlike formula1, formula2 is always converted, with no check for a leading quote.
  if (const std::string f2 = formula_child(element, "formula2"); !f2.empty()) v.f2 = formula_from_file(f2);
  // Reuses the conditional-format operator parser, so a missing operator reads as Between.
  v.op = parse_cf_operator(element.attr("operator"));
  v.allow_blank = element.attr_bool("allowBlank").value_or(false);
  // The file's flag has the opposite sense: showDropDown="1" hides the in-cell list. A missing
  // attribute therefore means the dropdown is shown.
  v.in_cell_dropdown = !element.attr_bool("showDropDown").value_or(false);
  v.show_input = element.attr_bool("showInputMessage").value_or(false);
  v.show_error = element.attr_bool("showErrorMessage").value_or(false);
  v.input_title = attr_text(element, "promptTitle");
  v.input_message = attr_text(element, "prompt");
  v.error_title = attr_text(element, "errorTitle");
  v.error_message = attr_text(element, "error");
  // Only the exact strings warning and information are recognised; a missing or other value gives
  // Stop.
  const auto style = element.attr("errorStyle");
  v.error_style = style == "warning"       ? ErrorStyle::Warning
                  : style == "information" ? ErrorStyle::Information
                                           : ErrorStyle::Stop;
  return v;
}

// The checks run in order. min/max kinds win even when a val is present. An explicit formula type
// keeps val as text. Any other type whose val does not parse as a number also becomes a formula,
// e.g. type="num" val="$A$1". Otherwise percent and percentile keep their kinds, and every
// remaining type gives a plain number. A missing val outside min/max gives a formula of empty
// text.
CfValueKind read_cf_threshold(const XmlElement& element) {
  const auto val = element.attr("val");
  const std::optional<double> number = val ? xml::parse_f64(*val) : std::nullopt;
  const auto type = element.attr("type");
  // The lambda defers conversion, so formula_from_file runs only when a formula result is chosen.
  auto formula = [&] { return CfValueKind(CfValueKind::Formula{formula_from_file(val.value_or(""))}); };
  if (type == "min" || type == "autoMin") return CfValueKind::Min{};
  if (type == "max" || type == "autoMax") return CfValueKind::Max{};
  if (type == "formula") return formula();
  if (!number) return formula();
  if (type == "percent") return CfValueKind::Percent{*number};
  if (type == "percentile") return CfValueKind::Percentile{*number};
  return CfValueKind::Number{*number};
}

// When val is absent but an `f` child exists, this works on a copy with the child's untrimmed text
// added as val. read_cf_threshold then sees one shape, and the caller's element is left unchanged.
CfValueKind read_cfvo(const XmlElement& element) {
  if (!element.attr("val")) {
    if (const XmlElement* f = element.child("f")) {
      XmlElement copy = element;
      copy.attributes.emplace_back("val", f->text);
      return read_cf_threshold(copy);
    }
  }
  return read_cf_threshold(element);
}

}  // namespace tabryn::xlsx
