// Restoring recorded numbers of pasted HTML cells, and the number format that shows them the way the
// source program did.
#include "tabryn/engine/ops/clipboard_numbers.h"

#include <algorithm>

#include "cmd/edit_input.h"
#include "tabryn/core/text.h"
#include "tabryn/model/workbook.h"
#include "tabryn/numfmt/format_value.h"

namespace tabryn::clipboard {

namespace {

// Compared with the text of a style's number format.
constexpr std::string_view kGeneral = "General";
constexpr std::string_view kTextFormat = "@";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Each run of white space or no-break spaces (U+00A0) becomes one space, and leading and trailing
// runs are dropped. Example: a space, "1", two no-break spaces, "234" and a space become "1 234".
std::string normalize_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending = false;
  size_t i = 0;
  while (i < text.size()) {
    const size_t from = i;
    const char32_t cp = core::utf8_next(text, i);
    if (cp == 0xA0 || core::is_white_space(cp)) {
      pending = true;
      continue;
    }
    if (pending && !out.empty()) out.push_back(' ');
    pending = false;
    out.append(text.substr(from, i - from));
  }
  return out;
}

// Double quotes inside the text are dropped, not escaped. An empty text gives an empty string, so
// no empty literal is added to a format code.
std::string quote_literal(std::string_view text) {
  if (text.empty()) return {};
  std::string out = "\"";
  for (char c : text) {
    if (c != '"') out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// The text is split at its first and last digit into prefix, digits and suffix, and the digits
// part may hold only ',' and '.'. Example: "$1,234.50" gives prefix "$" and middle "1,234.50", so
// the code is a quoted "$" followed by #,##0.00. The code is returned only if formatting x with it
// shows the same text.
std::optional<std::string> infer_number_format(std::string_view text, double x) {
  const std::string t = normalize_spaces(text);
  const size_t first = std::find_if(t.begin(), t.end(), is_digit) - t.begin();
  if (first == t.size()) return std::nullopt;
  const size_t last = t.size() - 1 - (std::find_if(t.rbegin(), t.rend(), is_digit) - t.rbegin());
  std::string_view prefix = std::string_view(t).substr(0, first);
  const std::string_view middle = std::string_view(t).substr(first, last - first + 1);
  const std::string_view suffix = std::string_view(t).substr(last + 1);
  if (!std::all_of(middle.begin(), middle.end(), [](char c) { return is_digit(c) || c == ',' || c == '.'; })) {
    return std::nullopt;
  }
  if (x < 0) {
    // The format's own minus sign shows a negative number; a text without one ("(1,234)") shows it
    // some other way this inference does not attempt.
    if (!prefix.starts_with('-')) return std::nullopt;
    prefix.remove_prefix(1);
  }
  const size_t dot = middle.find('.');
  // Decimals are the characters after the first '.', capped at kMaxInferredDecimals.
  const size_t decimals = dot == std::string_view::npos ? 0 : std::min(middle.size() - dot - 1, kMaxInferredDecimals);
  std::string code = quote_literal(prefix);
  code += middle.find(',') != std::string_view::npos ? "#,##0" : "0";
  if (decimals > 0) {
    code.push_back('.');
    code.append(decimals, '0');
  }
  code += quote_literal(suffix);
  auto shown = numfmt::text_function(Value::number(x), code, DateSystem::D1900);
  // Comparing after space normalization lets a shown text with different spacing still match.
  if (!shown || normalize_spaces(*shown) != t) return std::nullopt;
  return code;
}

void apply_recorded_number(Cell& cell, std::string_view field, const HtmlCell* html, Workbook& book) {
  // The recorded number replaces the text only in a cell with no formula, holding text, and not
  // formatted as text. The field must also still equal the HTML cell's text apart from spaces.
  if (!html || !html->number) return;
  if (cell.formula || !cell.value.is_text()) return;
  if (book.styles.style(cell.style).num_fmt_text() == kTextFormat) return;
  if (normalize_spaces(html->text) != normalize_spaces(field)) return;
  const double x = *html->number;
  // A negative zero is stored as plain 0.
  cell.value = Value::number(x == 0.0 ? 0.0 : x);
  // A format is inferred only under General, so a format that is already set stays.
  if (book.styles.style(cell.style).num_fmt_text() != kGeneral) return;
  if (auto code = infer_number_format(field, x)) {
    cell.style = cmd::edit::derive_num_fmt(book.styles, cell.style, *code);
  }
}

}  // namespace tabryn::clipboard
