// Numbers read from text (VALUE, NUMBERVALUE), numbers written as fixed-decimal and currency text (FIXED,
// DOLLAR, USDOLLAR), and any value or array written as text (VALUETOTEXT, ARRAYTOTEXT).
#include <charconv>
#include <cmath>
#include <string>

#include "families/common.h"
#include "families/conversion_rows.h"
#include "tabryn/core/input.h"
#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"
#include "tabryn/functions/families/text.h"

namespace tabryn::text {

namespace {

// FIXED and DOLLAR: the most decimals, the fewest (smaller counts act as this), and the magnitude from
// which a rounded number is refused.
constexpr double kMaxFixedDecimals = 127;
constexpr double kMinFixedDecimals = -308;
constexpr double kFixedLimit = 1e300;
// ARRAYTOTEXT gives up at this many bytes: from here on the text certainly holds more than 32,767
// characters.
constexpr size_t kArrayTextGiveUpBytes = 131069;

}  // namespace

// Writes |x| with max(decimals, 0) places; the caller adds the sign. Negative decimals have
// already been applied by rounding. Example: 1234567.891 with 2 decimals gives "1234567.89", then
// "1,234,567.89" with commas. A to_chars failure gives "0".
std::string format_fixed(double x, int decimals, bool commas) {
  // |x| < 1e300 and at most 127 decimals: 301 + 1 + 127 characters at most.
  char buf[512];
  const int places = decimals > 0 ? decimals : 0;
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed, places);
  if (r.ec != std::errc()) return "0";
  const std::string_view digits(buf, static_cast<size_t>(r.ptr - buf));
  if (!commas) return std::string(digits);
  // find returns npos when there is no point, and min caps it to the length, so every digit counts
  // as integer part.
  const size_t point = std::min(digits.find('.'), digits.size());
  std::string out;
  out.reserve(digits.size() + point / 3);
  for (size_t i = 0; i < point; ++i) {
    // A comma goes before digit i when the integer digits left, counting from i, are a multiple of
    // three.
    if (i > 0 && (point - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  out.append(digits.substr(point));
  return out;
}

// Strict form quotes text and doubles each inner quote, so He said "hi" becomes "He said ""hi""".
// Errors use their display text and numbers use the general format. An array uses its scalar.
std::string value_to_text(const Value& v, bool strict) {
  switch (v.kind()) {
    case ValueKind::Empty: return {};
    case ValueKind::Number: return core::format_general_number(v.as_number());
    case ValueKind::Bool: return v.as_bool() ? "TRUE" : "FALSE";
    case ValueKind::Error: return std::string(cell_error_text(v.as_error()));
    case ValueKind::Text: {
      if (!strict) return std::string(v.as_text());
      std::string out = "\"";
      for (char c : v.as_text()) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
      return out;
    }
    case ValueKind::Array: return value_to_text(v.to_scalar(), strict);
  }
  return {};
}

namespace {

// Steps shared by FIXED and DOLLAR: the number, the decimals (2 when absent) and the rounded value.
struct Rounded {
  double r = 0;
  int decimals = 0;
};

// Decimals are truncated, and 2 is used when they are absent. NaN or more than 127 is #VALUE!, and
// below −308 is raised to −308. A rounded value that is non-finite or at least 1e300 in magnitude
// is #NUM!. Example: FIXED(1234.567, −2) rounds to 1200 and prints with no places.
std::expected<Rounded, CellError> fixed_rounding(std::span<const functions::Arg> args) {
  auto x = args[0].value.to_scalar().to_number_1900();
  if (!x) return std::unexpected(x.error());
  double d = 2;
  if (args.size() > 1) {
    auto given = args[1].value.to_scalar().to_number_1900();
    if (!given) return std::unexpected(given.error());
    d = std::trunc(*given);
  }
  if (std::isnan(d) || d > kMaxFixedDecimals) return std::unexpected(CellError::Value);
  if (d < kMinFixedDecimals) d = kMinFixedDecimals;
  const int decimals = static_cast<int>(d);
  const double r = functions::round_to_digits(*x, decimals);
  if (!std::isfinite(r) || std::fabs(r) >= kFixedLimit) return std::unexpected(CellError::Num);
  return Rounded{r, decimals};
}

}  // namespace

// Always groups thousands. A negative amount is shown in parentheses, as in "($1,234.57)".
Value dollar_text(std::span<const functions::Arg> args) {
  auto rounded = fixed_rounding(args);
  if (!rounded) return Value::error(rounded.error());
  const std::string digits = format_fixed(rounded->r, rounded->decimals, true);
  if (rounded->r < 0) return Value::text("($" + digits + ")");
  return Value::text("$" + digits);
}

}  // namespace tabryn::text

namespace tabryn::functions::fam {

namespace {

// The workbook's date system, so VALUE and NUMBERVALUE read dates as the workbook does.
DateSystem date_system(FunctionEnv& env) { return env.date_1904() ? DateSystem::D1904 : DateSystem::D1900; }

Value finite_or_num(double x) { return num(x); }

// An empty value gives 0, and numbers and errors pass through. Logicals and arrays are #VALUE!.
// Text is trimmed, then parsed as number, date or time input.
Value value_impl(std::span<const Arg> args, FunctionEnv& env) {
  const Value v = args[0].value.to_scalar();
  switch (v.kind()) {
    case ValueKind::Empty: return Value::number(0);
    case ValueKind::Number: return v;
    case ValueKind::Error: return v;
    case ValueKind::Bool: return err(CellError::Value);
    case ValueKind::Text: break;
    case ValueKind::Array: return err(CellError::Value);
  }
  const std::string_view t = core::trim_white_space(v.as_text());
  auto parsed = core::parse_number_input(t, date_system(env));
  if (!parsed) return err(CellError::Value);
  return finite_or_num(parsed->value);
}

// The first character of a separator argument's text; an empty text is #VALUE!.
std::expected<char32_t, CellError> separator_arg(const Value& v) {
  auto t = v.to_scalar().to_text();
  if (!t) return std::unexpected(t.error());
  if (t->empty()) return std::unexpected(CellError::Value);
  size_t i = 0;
  return core::utf8_next(*t, i);
}

// The defaults are '.' for decimals and ',' for groups. Giving only ',' as the decimal is refused
// because it equals the default group, and equal separators are refused too. White space is
// removed everywhere. Group marks are dropped only before the decimal; one after it, or a second
// decimal, is #VALUE!. Example: ("1.234,5%", ",", ".") becomes "1234.5" and then 12.345.
Value numbervalue_impl(std::span<const Arg> args, FunctionEnv& env) {
  auto text = args[0].value.to_scalar().to_text();
  if (!text) return err(text.error());
  char32_t dec = U'.';
  char32_t group = U',';
  if (args.size() > 1) {
    auto d = separator_arg(args[1].value);
    if (!d) return err(d.error());
    dec = *d;
    if (args.size() > 2) {
      auto g = separator_arg(args[2].value);
      if (!g) return err(g.error());
      group = *g;
      if (group == dec) return err(CellError::Value);
    } else if (dec == U',') {
      return err(CellError::Value);
    }
  }
  std::u32string chars;
  for (size_t i = 0; i < text->size();) {
    const char32_t c = core::utf8_next(*text, i);
    if (!core::is_white_space(c)) chars.push_back(c);
  }
  // Blank or white-space-only text is 0.
  if (chars.empty()) return Value::number(0);
  size_t percents = 0;
  while (!chars.empty() && chars.back() == U'%') {
    chars.pop_back();
    ++percents;
  }
  std::string rebuilt;
  bool seen_dec = false;
  for (char32_t c : chars) {
    if (c == dec) {
      if (seen_dec) return err(CellError::Value);
      seen_dec = true;
      rebuilt += '.';
    } else if (c == group) {
      if (seen_dec) return err(CellError::Value);
    } else {
      core::utf8_append(rebuilt, c);
    }
  }
  auto parsed = core::parse_number_input(rebuilt, date_system(env));
  if (!parsed) return err(CellError::Value);
  double x = parsed->value;
  // Each trailing % divides once more, so "50%%" gives 0.005.
  for (size_t k = 0; k < percents; ++k) x /= 100;
  return finite_or_num(x);
}

Value fixed_impl(std::span<const Arg> args, FunctionEnv&) {
  auto rounded = text::fixed_rounding(args);
  if (!rounded) return err(rounded.error());
  bool no_commas = false;
  if (args.size() > 2) {
    auto b = args[2].value.to_scalar().to_bool();
    if (!b) return err(b.error());
    no_commas = *b;
  }
  // The sign comes from the rounded value and is written before the digits. A true third argument
  // turns the commas off.
  std::string out = rounded->r < 0 ? "-" : "";
  out += text::format_fixed(rounded->r, rounded->decimals, !no_commas);
  return Value::text(out);
}

Value dollar_impl(std::span<const Arg> args, FunctionEnv&) { return text::dollar_text(args); }

// The format argument of VALUETOTEXT and ARRAYTOTEXT: 0 (concise) or 1 (strict).
std::expected<bool, CellError> strict_arg(std::span<const Arg> args) {
  // An absent format means concise. Any integer other than 0 or 1 is #VALUE!.
  if (args.size() < 2) return false;
  auto f = args::int_arg(args, 1);
  if (!f) return std::unexpected(f.error());
  if (*f != 0 && *f != 1) return std::unexpected(CellError::Value);
  return *f == 1;
}

Value valuetotext_impl(std::span<const Arg> args, FunctionEnv&) {
  auto strict = strict_arg(args);
  if (!strict) return err(strict.error());
  return text::text_result(text::value_to_text(args[0].value.to_scalar(), *strict));
}

// Reads the grid row-major. Concise form joins the items with ", " across rows as well. Strict
// form wraps the items in braces, with ',' between columns and ';' between rows. Example:
// {1,"a";TRUE,2} gives 1, a, TRUE, 2 concisely and {1,"a";TRUE,2} strictly.
Value arraytotext_impl(std::span<const Arg> args, FunctionEnv&) {
  auto strict = strict_arg(args);
  if (!strict) return err(strict.error());
  const args::ArrayView grid = args::as_array(args[0].value);
  std::string out;
  if (*strict) out += '{';
  for (size_t r = 0; r < grid.rows; ++r) {
    for (size_t c = 0; c < grid.cols; ++c) {
      if (r > 0 || c > 0) {
        if (!*strict) {
          out += ", ";
        } else {
          out += c == 0 ? ';' : ',';
        }
      }
      out += text::value_to_text(grid.at(r, c), *strict);
      // Building stops early once the byte size makes the character limit certain to be exceeded.
      // text_result still applies the exact limit at the end.
      if (out.size() >= text::kArrayTextGiveUpBytes) return err(CellError::Value);
    }
  }
  if (*strict) out += '}';
  return text::text_result(out);
}

constexpr ArgKind kWS[] = {ArgKind::Whole, ArgKind::Scalar};
constexpr auto T = Category::Text;

// USDOLLAR shares DOLLAR's handler and differs only in its category.
constexpr FunctionDef kRows[] = {
    {"VALUE", kScalarKinds, "VALUE(text)", "Converts text that looks like a number, date or time into a number.", 1,
     1, &value_impl, T, false},
    {"NUMBERVALUE", kScalarKinds, "NUMBERVALUE(text, [decimal_separator], [group_separator])",
     "Converts text to a number using the given decimal and group separators.", 1, 3, &numbervalue_impl, T, false},
    {"FIXED", kScalarKinds, "FIXED(number, [decimals], [no_commas])",
     "Rounds a number and formats it as text with fixed decimals and optional thousands separators.", 1, 3,
     &fixed_impl, T, false},
    {"DOLLAR", kScalarKinds, "DOLLAR(number, [decimals])", "Formats a number as currency text.", 1, 2, &dollar_impl,
     T, false},
    {"USDOLLAR", kScalarKinds, "USDOLLAR(number, [decimals])", "Formats a number as currency text, like DOLLAR.", 1,
     2, &dollar_impl, Category::Compatibility, false},
    {"VALUETOTEXT", kScalarKinds, "VALUETOTEXT(value, [format])",
     "Converts any value to text, optionally in strict (quoted) form.", 1, 2, &valuetotext_impl, T, false},
    {"ARRAYTOTEXT", kWS, "ARRAYTOTEXT(array, [format])",
     "Converts an array to text, either as a comma list or as a strict array constant.", 1, 2, &arraytotext_impl, T,
     false},
};

}  // namespace

std::span<const FunctionDef> text_convert_rows() { return kRows; }

}  // namespace tabryn::functions::fam
