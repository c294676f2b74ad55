// Structural forms of model values. Field order is each type's declaration order, so a difference
// line reads the same whichever program wrote the workbook.
#include "debug_form.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "tabryn/core/text.h"

namespace tabryn::cli::debug {

namespace {

// Shortest digits of `x` (at its own width) in the positional or exponent layout.
template <class F>
std::string float_form(F x) {
  // NaN and the infinities return fixed spellings before any digits are formatted; the sign of a
  // NaN is not shown.
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  const F mag = std::fabs(x);
  // The exponent layout applies from 1e16 up and to nonzero magnitudes below 1e-4. For example,
  // 12345.5 stays positional, while 0.00001 becomes "1e-5".
  const bool exponent = mag >= F(1e16) || (mag != 0 && mag < F(1e-4));
  char buf[64];
  // With no precision given, to_chars writes the shortest digits that read back to the same F. A
  // float 0.1f therefore prints as "0.1", not as its double expansion.
  auto res = std::to_chars(buf, buf + sizeof buf, x,
                           exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, res.ptr);
  if (exponent) {
    // to_chars writes "1e+16" and "1.5e-07": drop the "+" and leading exponent zeros.
    const size_t e = s.find('e');
    std::string mant = s.substr(0, e);
    std::string_view ex(s.data() + e + 1, s.size() - e - 1);
    const bool neg = ex.front() == '-';
    // For "1.5e-07", `neg` is set, the sign is dropped and "07" becomes "7", giving "1.5e-7". The
    // loop always keeps at least one digit.
    if (ex.front() == '+' || ex.front() == '-') ex.remove_prefix(1);
    while (ex.size() > 1 && ex.front() == '0') ex.remove_prefix(1);
    return mant + "e" + (neg ? "-" : "") + std::string(ex);
  }
  // Positional output without a point gets ".0": 2 gives "2.0", 0 gives "0.0" and -0.0 gives
  // "-0.0".
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

// Builds "Type { a: x, b: y }" with each value inserted as given, with no quoting or escaping; an
// empty field list gives "Type {  }".
std::string rec(std::string_view type, std::initializer_list<std::pair<std::string_view, std::string>> fields) {
  std::string out(type);
  out += " { ";
  bool first = true;
  for (const auto& [n, v] : fields) {
    if (!first) out += ", ";
    first = false;
    out += n;
    out += ": ";
    out += v;
  }
  out += " }";
  return out;
}

std::string b(bool v) { return v ? "true" : "false"; }

}  // namespace

std::string text(std::string_view s) {
  std::string out = "\"";
  size_t i = 0;
  while (i < s.size()) {
    const char32_t cp = core::utf8_next(s, i);
    // Each `continue` here skips the range test below, so the short escapes take precedence.
    switch (cp) {
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    // This covers C0 controls, DEL and C1, soft hyphen, zero-width and direction marks, line and
    // paragraph separators and embeddings, the byte-order mark and U+FFFD. Texts that differ only
    // in such characters therefore still read differently.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
        (cp >= 0x2028 && cp <= 0x202E) || cp == 0xFEFF || cp == 0xFFFD) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out += buf;
    } else {
      core::utf8_append(out, cp);
    }
  }
  out += "\"";
  return out;
}

// Both widths share float_form with F set to the argument's own type, so a float is never widened
// before formatting.
std::string number(double x) { return float_form(x); }
std::string number(float x) { return float_form(x); }

// Each kind shows only its own members: Rgb its rgb value, Theme its index and tint. A value
// outside the three listed kinds falls back to "Auto".
std::string form(const Color& c) {
  switch (c.kind) {
    case Color::Kind::Auto: return "Auto";
    case Color::Kind::Rgb: return "Rgb(" + std::to_string(c.rgb) + ")";
    case Color::Kind::Theme: return "Theme(" + std::to_string(c.theme_index) + ", " + std::to_string(c.tint) + ")";
  }
  return "Auto";
}

// Nested values use their own forms, and enum fields use name(). Fields appear in declaration
// order, so two fonts can be compared line by line.
std::string form(const Font& f) {
  return rec("Font", {{"name", text(f.name)},
                      {"size", number(f.size)},
                      {"bold", b(f.bold)},
                      {"italic", b(f.italic)},
                      {"underline", std::string(name(f.underline))},
                      {"strike", b(f.strike)},
                      {"color", form(f.color)},
                      {"vert", std::string(name(f.vert))}});
}

std::string form(const Fill& f) {
  return rec("Fill", {{"pattern", std::string(name(f.pattern))}, {"fg", form(f.fg)}, {"bg", form(f.bg)}});
}

std::string form(const BorderLine& l) {
  return rec("BorderLine", {{"style", std::string(name(l.style))}, {"color", form(l.color)}});
}

std::string form(const Borders& x) {
  return rec("Borders", {{"left", form(x.left)},
                         {"right", form(x.right)},
                         {"top", form(x.top)},
                         {"bottom", form(x.bottom)},
                         {"diag_down", form(x.diag_down)},
                         {"diag_up", form(x.diag_up)}});
}

std::string form(const Alignment& a) {
  return rec("Alignment", {{"h", std::string(name(a.h))},
                           {"v", std::string(name(a.v))},
                           {"wrap", b(a.wrap)},
                           {"shrink", b(a.shrink)},
                           {"indent", std::to_string(a.indent)},
                           {"rotation", std::to_string(a.rotation)}});
}

std::string form(const Protection& p) {
  return rec("Protection", {{"locked", b(p.locked)}, {"hidden", b(p.hidden)}});
}

// The number format is shown as NumFmt("...") through text, so quotes and invisible characters in
// it are escaped.
std::string form(const Style& s) {
  return rec("Style", {{"font", form(s.font)},
                       {"fill", form(s.fill)},
                       {"borders", form(s.borders)},
                       {"align", form(s.align)},
                       {"num_fmt", "NumFmt(" + text(s.num_fmt_text()) + ")"},
                       {"protection", form(s.protection)}});
}

std::string form(const CellRef& c) {
  return rec("CellRef", {{"row", std::to_string(c.row)}, {"col", std::to_string(c.col)}});
}

// Nests two CellRef forms, for example "RangeRef { start: CellRef { row: 0, col: 0 }, end: CellRef
// { row: 2, col: 1 } }".
std::string form(const RangeRef& r) { return rec("RangeRef", {{"start", form(r.start)}, {"end", form(r.end)}}); }

// A value outside the listed cases falls back to "None".
std::string_view name(Underline v) {
  switch (v) {
    case Underline::None: return "None";
    case Underline::Single: return "Single";
    case Underline::Double: return "Double";
    case Underline::SingleAccounting: return "SingleAccounting";
    case Underline::DoubleAccounting: return "DoubleAccounting";
  }
  return "None";
}

std::string_view name(VertAlign v) {
  switch (v) {
    case VertAlign::Baseline: return "Baseline";
    case VertAlign::Superscript: return "Superscript";
    case VertAlign::Subscript: return "Subscript";
  }
  return "Baseline";
}

// The enum's numeric value indexes this table, so entries must stay in the enum's order; an
// out-of-range value gives "None".
std::string_view name(PatternType v) {
  static constexpr std::string_view kNames[] = {
      "None",           "Solid",           "Gray50",      "Gray75",     "Gray25",       "Gray125",   "Gray0625",
      "DarkHorizontal", "DarkVertical",    "DarkDown",    "DarkUp",     "DarkGrid",     "DarkTrellis",
      "LightHorizontal", "LightVertical",  "LightDown",   "LightUp",    "LightGrid",    "LightTrellis"};
  const auto i = static_cast<size_t>(v);
  return i < std::size(kNames) ? kNames[i] : "None";
}

std::string_view name(BorderStyle v) {
  static constexpr std::string_view kNames[] = {
      "None",    "Thin",          "Medium",     "Thick",           "Dashed",      "Dotted",       "Double",
      "Hair",    "MediumDashed",  "DashDot",    "MediumDashDot",   "DashDotDot",  "MediumDashDotDot",
      "SlantDashDot"};
  const auto i = static_cast<size_t>(v);
  return i < std::size(kNames) ? kNames[i] : "None";
}

std::string_view name(HAlign v) {
  static constexpr std::string_view kNames[] = {"General", "Left",         "Center",     "Right",
                                                "Fill",    "Justify",      "CenterAcross", "Distributed"};
  const auto i = static_cast<size_t>(v);
  return i < std::size(kNames) ? kNames[i] : "General";
}

// When the value is out of range, this table falls back to "Bottom", not its first entry.
std::string_view name(VAlign v) {
  static constexpr std::string_view kNames[] = {"Top", "Center", "Bottom", "Justify", "Distributed"};
  const auto i = static_cast<size_t>(v);
  return i < std::size(kNames) ? kNames[i] : "Bottom";
}

std::string_view name(CfOperator v) {
  static constexpr std::string_view kNames[] = {"Between", "NotBetween", "Equal",          "NotEqual",
                                                "Greater", "Less",       "GreaterOrEqual", "LessOrEqual"};
  const auto i = static_cast<size_t>(v);
  return i < std::size(kNames) ? kNames[i] : "Equal";
}

std::string_view name(ChartKind v) {
  static constexpr std::string_view kNames[] = {
      "ColumnClustered", "ColumnStacked", "ColumnStacked100", "BarClustered", "BarStacked",  "BarStacked100",
      "Line",            "LineMarkers",   "LineStacked",      "Pie",          "Doughnut",    "Area",
      "AreaStacked",     "Scatter",       "ScatterLines",     "Bubble",       "Radar",       "Histogram",
      "Waterfall",       "Funnel",        "Treemap",          "Sunburst",     "BoxWhisker",  "Stock",
      "Combo"};
  // The static_assert ties the table's length to kChartKindCount, so adding a kind without adding
  // a name fails to compile.
  static_assert(std::size(kNames) == kChartKindCount);
  const auto i = static_cast<size_t>(v);
  return i < std::size(kNames) ? kNames[i] : "ColumnClustered";
}

// Each alternative prints its name, plus the payload where it has one: Percent with 50 gives
// "Percent(50.0)", and Formula quotes its text through text.
std::string form(const CfValueKind& k) {
  struct Visitor {
    std::string operator()(const CfValueKind::Min&) const { return "Min"; }
    std::string operator()(const CfValueKind::Max&) const { return "Max"; }
    std::string operator()(const CfValueKind::Number& n) const { return "Number(" + number(n.value) + ")"; }
    std::string operator()(const CfValueKind::Percent& n) const { return "Percent(" + number(n.value) + ")"; }
    std::string operator()(const CfValueKind::Percentile& n) const {
      return "Percentile(" + number(n.value) + ")";
    }
    std::string operator()(const CfValueKind::Formula& f) const { return "Formula(" + text(f.text) + ")"; }
  };
  return std::visit(Visitor{}, k.v);
}

namespace {

// Gives Some("x") for a value and None for absence.
std::string opt_text(const std::optional<std::string>& v) { return v ? "Some(" + text(*v) + ")" : "None"; }

// Used for rule kinds whose data is a text member plus a style; the caller supplies the label for
// the text.
template <class T>
std::string styled(std::string_view type, std::string_view field, const T& r) {
  return rec(type, {{field, text(r.text)}, {"style", form(r.style)}});
}

// Used for rule kinds that carry only a style.
std::string alone(std::string_view type, const Style& s) { return rec(type, {{"style", form(s)}}); }

}  // namespace

// Each rule kind prints under its own name with its fields in declaration order. std::visit
// requires the Visitor to handle every alternative, so a new rule kind fails to compile until a
// form is added here.
std::string form(const CfRule& rule) {
  struct Visitor {
    std::string operator()(const CfRule::CellIs& r) const {
      return rec("CellIs", {{"op", std::string(name(r.op))},
                            {"a", text(r.a)},
                            {"b", opt_text(r.b)},
                            {"style", form(r.style)}});
    }
    std::string operator()(const CfRule::Expression& r) const {
      return rec("Expression", {{"formula", text(r.formula)}, {"style", form(r.style)}});
    }
    std::string operator()(const CfRule::ContainsText& r) const { return styled("ContainsText", "text", r); }
    std::string operator()(const CfRule::NotContainsText& r) const { return styled("NotContainsText", "text", r); }
    std::string operator()(const CfRule::BeginsWith& r) const { return styled("BeginsWith", "text", r); }
    std::string operator()(const CfRule::EndsWith& r) const { return styled("EndsWith", "text", r); }
    std::string operator()(const CfRule::Blanks& r) const { return alone("Blanks", r.style); }
    std::string operator()(const CfRule::NoBlanks& r) const { return alone("NoBlanks", r.style); }
    std::string operator()(const CfRule::Errors& r) const { return alone("Errors", r.style); }
    std::string operator()(const CfRule::NoErrors& r) const { return alone("NoErrors", r.style); }
    std::string operator()(const CfRule::Duplicate& r) const { return alone("Duplicate", r.style); }
    std::string operator()(const CfRule::Unique& r) const { return alone("Unique", r.style); }
    std::string operator()(const CfRule::Top10& r) const {
      return rec("Top10", {{"bottom", b(r.bottom)},
                           {"percent", b(r.percent)},
                           {"rank", std::to_string(r.rank)},
                           {"style", form(r.style)}});
    }
    std::string operator()(const CfRule::AboveAverage& r) const {
      return rec("AboveAverage", {{"below", b(r.below)},
                                  {"equal", b(r.equal)},
                                  {"std_dev", std::to_string(r.std_dev)},
                                  {"style", form(r.style)}});
    }
    std::string operator()(const CfRule::TimePeriod& r) const {
      return rec("TimePeriod", {{"period", text(r.period)}, {"style", form(r.style)}});
    }
    // Stops print as "[(value, color), ...]", each pair in list order, and an empty list gives
    // "[]".
    std::string operator()(const CfRule::ColorScale& r) const {
      std::string stops = "[";
      for (size_t i = 0; i < r.stops.size(); ++i) {
        if (i) stops += ", ";
        stops += "(" + form(r.stops[i].first) + ", " + form(r.stops[i].second) + ")";
      }
      stops += "]";
      return rec("ColorScale", {{"stops", stops}});
    }
    std::string operator()(const CfRule::DataBar& r) const {
      return rec("DataBar", {{"min", form(r.min)},
                             {"max", form(r.max)},
                             {"color", form(r.color)},
                             {"gradient", b(r.gradient)},
                             {"show_value", b(r.show_value)}});
    }
    // Thresholds keep their list order, each printed through the CfValueKind form.
    std::string operator()(const CfRule::IconSet& r) const {
      std::string th = "[";
      for (size_t i = 0; i < r.thresholds.size(); ++i) {
        if (i) th += ", ";
        th += form(r.thresholds[i]);
      }
      th += "]";
      return rec("IconSet", {{"set", text(r.set)},
                             {"thresholds", th},
                             {"reverse", b(r.reverse)},
                             {"show_value", b(r.show_value)}});
    }
  };
  return std::visit(Visitor{}, rule.v);
}

// Elements are separated by ", ", and an empty list gives "[]".
std::string form(const std::vector<RangeRef>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    out += form(list[i]);
  }
  return out + "]";
}

// Each entry is escaped and quoted through text, so an empty string prints as "".
std::string form(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ", ";
    out += text(texts[i]);
  }
  return out + "]";
}

}  // namespace tabryn::cli::debug
