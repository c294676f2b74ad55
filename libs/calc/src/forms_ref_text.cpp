// Text conversions of the forms: R1C1 reference text rewritten as A1 text for INDIRECT, and number-format codes
// classified into the codes CELL("format") reports.
#include <string>

#include "forms.h"

namespace tabryn::calc {

// Splits off a sheet prefix at the last "!" and turns each side of a ":" into A1 text through
// r1c1_cell_to_a1, relative to the base row and column. It then rebuilds the prefix, the "!" and
// the colon around the results. An error from either side is returned at once, before any NotR1C1
// answer.
R1C1Outcome r1c1_text_to_a1(std::string_view text, uint32_t base_row, uint32_t base_col) {
  std::string_view prefix;
  std::string_view part = text;
  const size_t bang = text.rfind('!');
  const bool has_prefix = bang != std::string_view::npos;
  if (has_prefix) {
    prefix = text.substr(0, bang);
    part = text.substr(bang + 1);
  }
  // Only the first colon splits the text; anything after it, further colons included, goes to
  // r1c1_cell_to_a1 as the right cell.
  const size_t colon = part.find(':');
  const bool has_range = colon != std::string_view::npos;
  const R1C1Outcome left = r1c1_cell_to_a1(base_row, base_col, has_range ? part.substr(0, colon) : part);
  if (const auto* e = std::get_if<CellError>(&left)) return *e;
  R1C1Outcome right = NotR1C1{};
  if (has_range) {
    right = r1c1_cell_to_a1(base_row, base_col, part.substr(colon + 1));
    if (const auto* e = std::get_if<CellError>(&right)) return *e;
  }
  // If either side is not R1C1 text, the whole text is reported as not R1C1, even when the other
  // side converted.
  if (std::holds_alternative<NotR1C1>(left) || (has_range && std::holds_alternative<NotR1C1>(right))) {
    return NotR1C1{};
  }
  std::string out;
  if (has_prefix) {
    out.append(prefix);
    out.push_back('!');
  }
  out += std::get<std::string>(left);
  if (has_range) {
    out.push_back(':');
    out += std::get<std::string>(right);
  }
  return out;
}

// Letters are lowercased and the tests run in a fixed order, with the first hit winning. For
// example, "$#,##0.00" gives "C2" because "$" is tested before ",". "0.00E+00" gives "S2",
// "d-mmm-yy" gives "D1", "h:mm" gives "D9" and "#,##0" gives ",0".
std::string cell_format_code(std::string_view code) {
  std::string lower(code);
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  auto has = [&](char ch) { return lower.find(ch) != std::string::npos; };
  // The zeros directly after the first ".", as the number of decimals shown.
  auto decimals = [&] {
    size_t n = 0;
    const size_t dot = lower.find('.');
    if (dot != std::string::npos) {
      // Only the unbroken run of zeros counts: "0.0#" gives 1 and "#.##" gives 0.
      for (size_t i = dot + 1; i < lower.size() && lower[i] == '0'; ++i) ++n;
    }
    return std::to_string(n);
  };
  if (lower == "general") return "G";
  if (has('%')) return "P" + decimals();
  if (has('e') && has('0')) return "S" + decimals();
  if (has('$')) return "C" + decimals();
  if (has('y') || has('d')) return "D1";
  if (has('h')) return "D9";
  if (has(',')) return "," + decimals();
  return "F" + decimals();
}

}  // namespace tabryn::calc
