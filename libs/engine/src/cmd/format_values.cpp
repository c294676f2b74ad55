// The value rules of the formatting commands: colour arguments, the JSON style merge, number-format
// presets and decimal steps, and the built-in cell styles.
#include "tabryn/engine/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "tabryn/core/number_text.h"
#include "tabryn/jsonfmt/records.h"

namespace tabryn::cmd::format {

namespace {

// The highest theme colour index that parse_color_arg lets through; a larger index is clamped to
// it.
constexpr uint32_t kLastThemeIndex = 11;
// A tint in the range -1..1 is stored as whole thousandths, so 0.5 becomes 500.
constexpr double kTintScale = 1000.0;

// Case-insensitive comparison that folds only A to Z, so any other byte must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The accounting code serves both the "Accounting" preset and the "Currency" cell style;
// kCommaCode likewise serves both the "Comma" preset and the "Comma" style.
constexpr std::string_view kAccountingCode = R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))";
constexpr std::string_view kCommaCode = R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))";

// The codes that number_format_preset returns, looked up by exact, case-sensitive name.
constexpr std::array<NumberFormatPreset, 12> kPresets{{
    {"General", "General"},
    {"Number", "0.00"},
    {"Currency", R"("$"#,##0.00)"},
    {"Accounting", kAccountingCode},
    {"Short Date", "m/d/yyyy"},
    {"Long Date", "[$-F800]dddd, mmmm dd, yyyy"},
    {"Time", "[$-F400]h:mm:ss AM/PM"},
    {"Percentage", "0.00%"},
    {"Fraction", "# ?/?"},
    {"Scientific", "0.00E+00"},
    {"Text", "@"},
    {"Comma", kCommaCode},
}};

// The fixed built-in style names in display order; the accent styles that builtin_cell_style also
// accepts are not listed here.
constexpr std::array<std::string_view, 23> kCellStyleNames{
    "Normal",  "Good",         "Bad",        "Neutral",     "Input",     "Output",    "Calculation", "Check Cell",
    "Linked Cell", "Note",     "Warning Text", "Explanatory Text", "Title", "Heading 1", "Heading 2", "Heading 3",
    "Heading 4", "Total",      "Comma",      "Comma [0]",   "Currency",  "Currency [0]", "Percent",
};

// Reads an integer of the given range: an optional sign (a "-" only when `allow_minus`), digits only.
template <class T>
std::optional<T> read_int(std::string_view s, bool allow_minus) {
  const bool minus = !s.empty() && s[0] == '-';
  if (minus && !allow_minus) return std::nullopt;
  // std::from_chars does not take a leading '+', so it is stripped here, while a '-' is left in
  // place so a signed T reads the negative value: "+7" gives 7, "-3" with allow_minus false gives
  // nothing, and "+-3" gives nothing.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  // After the one optional sign only digits may follow.
  const std::string_view digits = minus ? s.substr(1) : s;
  // Requiring a digit first keeps inputs such as "-+5" or " 5" out.
  if (digits.empty() || digits[0] < '0' || digits[0] > '9') return std::nullopt;
  T v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Trailing text such as "12a" fails here, and so does a value outside T's range, such as "300"
  // for uint8_t.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Solid fill in the given foreground colour, with the background reset to automatic.
void solid(Style& s, Color c) {
  s.fill.pattern = PatternType::Solid;
  s.fill.fg = c;
  s.fill.bg = Color::automatic();
}

void box(Style& s, BorderStyle st, Color c) {
  // The same line style and colour on all four sides.
  for (BorderLine* l : {&s.borders.left, &s.borders.right, &s.borders.top, &s.borders.bottom}) *l = {st, c};
}

Color rgb(uint32_t v) { return Color::from_rgb(v); }
Color theme(uint8_t i, int16_t tint = 0) { return Color::from_theme(i, tint); }

// Merges with a depth allowance; past it the patch is taken as it is.
nlohmann::json merge_at(nlohmann::json base, const nlohmann::json& patch, int depth) {
  // The patch replaces the base whole when either one is not an object, or when the patch is
  // reached at kMaxStylePatchDepth. A null in the patch is therefore stored as null and does not
  // remove the key.
  if (!base.is_object() || !patch.is_object() || depth >= kMaxStylePatchDepth) return patch;
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    nlohmann::json old(nullptr);
    if (auto f = base.find(it.key()); f != base.end()) {
      // The old value is moved out so the recursive merge can take it by value without a copy. A
      // key that base lacks is merged against null, so it takes the patch value as it stands.
      old = std::move(*f);
      base.erase(f);
    }
    base[it.key()] = merge_at(std::move(old), it.value(), depth + 1);
  }
  return base;
}

}  // namespace

// Accepts an object with a numeric "theme" and an optional "tint", the strings auto, none or
// automatic in any ASCII case, or whatever parse_hex_color accepts. A null pointer, any other JSON
// type, or an invalid theme number gives nothing.
std::optional<Color> parse_color_arg(const nlohmann::json* v) {
  if (!v) return std::nullopt;
  if (v->is_object()) {
    auto t = v->find("theme");
    if (t == v->end() || !t->is_number()) return std::nullopt;
    uint64_t index = 0;
    if (t->is_number_unsigned()) {
      index = t->get<uint64_t>();
    } else if (t->is_number_integer()) {
      const int64_t i = t->get<int64_t>();
      if (i < 0) return std::nullopt;
      index = uint64_t(i);
    } else {
      const double d = t->get<double>();
      // The negated comparison also rejects NaN; negatives, fractions and values beyond the uint64
      // range (about 1.8447e19) are rejected before the conversion.
      if (!(d >= 0) || d != std::floor(d) || d > 1.8e19) return std::nullopt;
      index = uint64_t(d);
    }
    // The index wraps at 256 and is then clamped to kLastThemeIndex: 260 gives 4, and 300 gives
    // 44, which becomes 11.
    index %= 256;
    index = std::min<uint64_t>(index, kLastThemeIndex);
    double tint = 0;
    // A tint that is not a number is ignored and counts as 0.
    if (auto ti = v->find("tint"); ti != v->end() && ti->is_number()) tint = static_cast<float>(ti->get<double>());
    if (std::isnan(tint)) tint = 0;
    tint = std::clamp(tint, -1.0, 1.0);
    // trunc rounds toward zero, so a tint of 0.2506 gives 250 and -0.9999 gives -999.
    return Color::from_theme(uint8_t(index), static_cast<int16_t>(std::trunc(tint * kTintScale)));
  }
  if (!v->is_string()) return std::nullopt;
  const std::string& s = v->get_ref<const std::string&>();
  if (ascii_iequals(s, "auto") || ascii_iequals(s, "none") || ascii_iequals(s, "automatic")) {
    return Color::automatic();
  }
  return parse_hex_color(s);
}

// Strips every leading '#' and then one '+', and reads the rest as base 16, so "#FF0000" gives
// 0xFF0000. An empty rest, a character that is not a hex digit, or a value over 32 bits gives
// nothing.
std::optional<uint32_t> theme_hex_color(const nlohmann::json& v) {
  if (!v.is_string()) return std::nullopt;
  std::string_view s = v.get_ref<const std::string&>();
  while (!s.empty() && s[0] == '#') s.remove_prefix(1);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint32_t out = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 16);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return out;
}

// Counts the nesting of arrays and objects with an explicit stack rather than recursion. A scalar
// counts 0, {} counts 1 and {"a":[1]} counts 2; once the depth passes kMaxStylePatchDepth, the
// function returns early with a value above the allowance.
int json_depth(const nlohmann::json& value) {
  int deepest = 0;
  std::vector<std::pair<const nlohmann::json*, int>> work{{&value, 0}};
  while (!work.empty()) {
    auto [v, d] = work.back();
    work.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, d + 1);
    // Past the allowance the exact depth does not matter.
    if (d + 1 > kMaxStylePatchDepth) return deepest;
    for (const auto& child : *v) work.emplace_back(&child, d + 1);
  }
  return deepest;
}

nlohmann::json merge_style_json(nlohmann::json base, const nlohmann::json& patch) {
  return merge_at(std::move(base), patch, 0);
}

// Round-trips the style through JSON: its JSON form is merged with the patch and read back. On a
// read failure the style is left unchanged and the error text is returned; on success nothing is
// returned.
std::optional<std::string> merge_patch_into_style(const nlohmann::json& patch, Style& style) {
  nlohmann::json merged = merge_style_json(json::to_json_value<Style>(style), patch);
  auto back = json::from_json_value<Style>(merged);
  if (!back) return std::move(back.error());
  style = std::move(*back);
  return std::nullopt;
}

std::span<const NumberFormatPreset> number_format_presets() { return kPresets; }

// A name that is not a preset comes back as it stands, so a raw format code passes through.
std::string number_format_preset(std::string_view name) {
  for (const NumberFormatPreset& p : kPresets) {
    if (p.name == name) return std::string(p.code);
  }
  return std::string(name);
}

// Adds or removes one decimal place in a single section of a format code; only the sign of delta
// counts. Quoted and bracketed text is skipped, and the scan stops at an exponent marker, so the
// last placeholder found belongs to the mantissa.
std::string step_section_decimals(std::string_view section, int delta) {
  std::optional<size_t> last_placeholder, point;
  bool quoted = false, bracketed = false;
  for (size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (quoted) {
      if (c == '"') quoted = false;
      continue;
    }
    if (bracketed) {
      if (c == ']') bracketed = false;
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      bracketed = true;
    } else if (c == '#' || c == '0' || c == '?') {
      last_placeholder = i;
    } else if (c == '.' && !point) {
      point = i;
    } else if (c == 'E' || c == 'e') {
      break;
    }
  }
  std::string out(section);
  if (!last_placeholder) return out;
  // The last placeholder is removed only when it follows the point, and if it was the only decimal
  // the point goes too: "0.00" gives "0.0", "0.0" gives "0", and "0" stays as it is.
  if (delta <= 0) {
    if (point && *point < *last_placeholder) {
      out.erase(*last_placeholder, 1);
      if (*last_placeholder == *point + 1) out.erase(*point, 1);
    }
    return out;
  }
  // "0" gives "0.0", "0.00%" gives "0.000%", and "0.00E+00" gives "0.000E+00" because the scan
  // stopped at the E.
  out.insert(*last_placeholder + 1, point ? "0" : ".0");
  return out;
}

// For "General" the result is a fixed code with as many decimals as the value now shows, plus
// delta. The value 3.14 with delta 1 gives "0.000", and with delta -2 gives "0"; a value that is
// not a number starts from zero decimals. Any other code is stepped one section at a time between
// semicolons.
std::string step_decimals(std::string_view code, const Value& value, int delta) {
  if (code == "General") {
    int n = delta;
    if (value.is_number()) {
      const std::string text = core::format_general_number(value.as_number());
      if (auto dot = text.find('.'); dot != std::string::npos) n += int(text.size() - dot - 1);
    }
    return n <= 0 ? std::string("0") : "0." + std::string(size_t(n), '0');
  }
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t semi = code.find(';', start);
    // When semi is npos, the subtraction still gives a length past the end, so substr takes the
    // rest of the code.
    out += step_section_decimals(code.substr(start, semi - start), delta);
    if (semi == std::string_view::npos) break;
    out += ';';
    start = semi + 1;
  }
  return out;
}

std::span<const std::string_view> builtin_cell_style_names() { return kCellStyleNames; }

// The five styles whose built-in form sets only a number format.
bool is_number_format_style(std::string_view name) {
  return name == "Comma" || name == "Comma [0]" || name == "Currency" || name == "Currency [0]" || name == "Percent";
}

// Each style starts from the default, and an unknown name gives nothing. The theme is read only
// for the Title font.
std::optional<Style> builtin_cell_style(std::string_view name, const Theme& th) {
  Style s = Style::make_default();
  auto code = [&](std::string_view c) { s.num_fmt = std::make_shared<const std::string>(c); };
  if (name == "Normal") return s;
  // The comma operator applies each change in order and then yields s.
  if (name == "Good") return solid(s, rgb(0xC6EFCE)), s.font.color = rgb(0x006100), s;
  if (name == "Bad") return solid(s, rgb(0xFFC7CE)), s.font.color = rgb(0x9C0006), s;
  if (name == "Neutral") return solid(s, rgb(0xFFEB9C)), s.font.color = rgb(0x9C5700), s;
  if (name == "Input") {
    solid(s, rgb(0xFFCC99)), s.font.color = rgb(0x3F3F76), box(s, BorderStyle::Thin, rgb(0x7F7F7F));
    return s;
  }
  if (name == "Output") {
    solid(s, rgb(0xF2F2F2)), s.font.bold = true, s.font.color = rgb(0x3F3F3F);
    box(s, BorderStyle::Thin, rgb(0x3F3F3F));
    return s;
  }
  if (name == "Calculation") {
    solid(s, rgb(0xF2F2F2)), s.font.bold = true, s.font.color = rgb(0xFA7D00);
    box(s, BorderStyle::Thin, rgb(0x7F7F7F));
    return s;
  }
  if (name == "Check Cell") {
    solid(s, rgb(0xA5A5A5)), s.font.bold = true, s.font.color = rgb(0xFFFFFF);
    box(s, BorderStyle::Double, rgb(0x3F3F3F));
    return s;
  }
  if (name == "Linked Cell") {
    s.font.color = rgb(0xFA7D00), s.borders.bottom = {BorderStyle::Double, rgb(0xFF8001)};
    return s;
  }
  if (name == "Note") return solid(s, rgb(0xFFFFCC)), box(s, BorderStyle::Thin, rgb(0xB2B2B2)), s;
  if (name == "Warning Text") return s.font.color = rgb(0xFF0000), s;
  if (name == "Explanatory Text") return s.font.italic = true, s.font.color = rgb(0x7F7F7F), s;
  if (name == "Title") return s.font.name = th.major_font, s.font.size = 18, s.font.color = theme(3), s;
  if (name == "Heading 1") {
    s.font.size = 15, s.font.bold = true, s.font.color = theme(3);
    s.borders.bottom = {BorderStyle::Thick, theme(4)};
    return s;
  }
  if (name == "Heading 2") {
    s.font.size = 13, s.font.bold = true, s.font.color = theme(3);
    s.borders.bottom = {BorderStyle::Thick, theme(4, 500)};
    return s;
  }
  if (name == "Heading 3") {
    s.font.bold = true, s.font.color = theme(3), s.borders.bottom = {BorderStyle::Medium, theme(4, 400)};
    return s;
  }
  if (name == "Heading 4") return s.font.bold = true, s.font.color = theme(3), s;
  if (name == "Total") {
    s.font.bold = true, s.borders.top = {BorderStyle::Thin, theme(4)};
    s.borders.bottom = {BorderStyle::Double, theme(4)};
    return s;
  }
  if (name == "Comma") return code(kCommaCode), s;
  if (name == "Comma [0]") return code(R"(_(* #,##0_);_(* \(#,##0\);_(* "-"_);_(@_))"), s;
  if (name == "Currency") return code(kAccountingCode), s;
  if (name == "Currency [0]") return code(R"(_("$"* #,##0_);_("$"* \(#,##0\);_("$"* "-"_);_(@_))"), s;
  if (name == "Percent") return code("0%"), s;

  // The accent forms: "AccentN" and "P% - AccentN".
  std::optional<int16_t> percent;
  std::string_view rest = name;
  if (size_t at = name.find("% - "); at != std::string_view::npos) {
    percent = read_int<int16_t>(name.substr(0, at), true);
    rest = name.substr(at + 4);
  }
  constexpr std::string_view kAccent = "Accent";
  // Digits must follow "Accent", so "Accent" alone fails; read_int then rejects a minus sign and
  // any other text.
  if (rest.size() <= kAccent.size() || rest.substr(0, kAccent.size()) != kAccent) return std::nullopt;
  const auto n = read_int<uint8_t>(rest.substr(kAccent.size()), false);
  if (!n || *n < 1 || *n > 6) return std::nullopt;
  // Accent1 to Accent6 map to theme indexes 4 to 9.
  const uint8_t index = uint8_t(*n + 3);
  if (percent) {
    // The tint is 1000 minus 10 times P, clamped to 0..1000. "20% - Accent1" gives index 4 with
    // tint 800 and font theme(1); "60% - Accent3" gives index 6 with tint 400 and font theme(0).
    const int tint = std::max(0, std::min(1000, 1000 - 10 * int(*percent)));
    solid(s, theme(index, int16_t(tint)));
    s.font.color = theme(*percent < 60 ? 1 : 0);
  } else {
    solid(s, theme(index));
    s.font.color = theme(0);
  }
  return s;
}

// With number_format_only, only the format is taken. Otherwise the named style replaces the whole
// style, except that a named format of "General" keeps the cell's own format: applying "Good" to a
// cell formatted "0.00%" keeps "0.00%".
void apply_cell_style(const Style& named, bool number_format_only, Style& style) {
  if (number_format_only) {
    style.num_fmt = named.num_fmt;
    return;
  }
  SharedText kept = style.num_fmt;
  style = named;
  if (named.num_fmt_text() == "General") style.num_fmt = std::move(kept);
}

}  // namespace tabryn::cmd::format
