// Protection hashes and autofilters.
#include "tabryn/xlsx/protection_read.h"

#include <algorithm>
#include <cmath>

#include "tabryn/core/text.h"
#include "tabryn/xlsx/reader_ops.h"

namespace tabryn::xlsx {

namespace {

constexpr double kMaxTopCount = 1000000000.0;
constexpr uint32_t kDefaultTopCount = 10;

// Accepts surrounding white space, one leading '+' and hex digits of either case; it fails as soon
// as the value passes 0xFFFF, so "0FFFF" parses but "10000" does not.
std::optional<uint16_t> parse_hex16(std::string_view s) {
  s = core::trim_white_space(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    v = (v << 4) | uint32_t(d);
    if (v > 0xFFFF) return std::nullopt;
  }
  return static_cast<uint16_t>(v);
}

// A missing or unknown operator falls back to "=", and a missing val to empty text.
FilterComparison read_custom_filter(const XmlElement& e) {
  const auto op = e.attr("operator");
  std::string text = "=";
  if (op == "lessThan") text = "<";
  else if (op == "lessThanOrEqual") text = "<=";
  else if (op == "greaterThan") text = ">";
  else if (op == "greaterThanOrEqual") text = ">=";
  else if (op == "notEqual") text = "<>";
  return {text, std::string(e.attr("val").value_or(""))};
}

// The first filter child found in this fixed order decides the criterion; a column holding several
// kinds uses only the first.
std::optional<FilterCriterion> read_filter_column(XlsxReadContext& context, const XmlElement& column) {
  if (const XmlElement* f = column.child("filters")) {
    std::vector<std::string> values;
    for (const XmlElement& c : f->children) {
      if (c.name != "filter") continue;
      if (const auto v = c.attr("val")) values.emplace_back(*v);
    }
    // Values without a val attribute are skipped; blank adds the empty cells to the selection.
    return FilterCriterion::make_values(std::move(values), f->attr_bool("blank").value_or(false));
  }
  if (const XmlElement* f = column.child("customFilters")) {
    std::vector<const XmlElement*> conditions;
    for (const XmlElement& c : f->children) {
      if (c.name == "customFilter") conditions.push_back(&c);
    }
    if (conditions.empty()) return std::nullopt;
    std::optional<FilterComparison> b;
    // At most two conditions are used and any further customFilter children are ignored; and =
    // false joins the two with "or".
    if (conditions.size() > 1) b = read_custom_filter(*conditions[1]);
    return FilterCriterion::make_custom(read_custom_filter(*conditions[0]), std::move(b),
                                        f->attr_bool("and").value_or(false));
  }
  if (const XmlElement* f = column.child("top10")) {
    // Only an explicit top="0" selects the bottom items; a missing or unreadable top keeps the top
    // ones.
    const bool bottom = f->attr_bool("top") == std::optional<bool>(false);
    const bool percent = f->attr_bool("percent").value_or(false);
    uint32_t count = kDefaultTopCount;
    // Clamped to [0, 1e9] before the cast so the uint32_t conversion stays in range; 12.7 gives 12
    // and -5 gives 0.
    if (const auto v = f->attr_f64("val")) count = static_cast<uint32_t>(std::trunc(std::clamp(*v, 0.0, kMaxTopCount)));
    return FilterCriterion::make_top10(bottom, percent, count);
  }
  if (const XmlElement* f = column.child("dynamicFilter")) {
    const auto type = f->attr("type");
    if (type == "aboveAverage") return FilterCriterion::make_above_average(true);
    if (type == "belowAverage") return FilterCriterion::make_above_average(false);
    warnings_push_str(context.warnings, "date filters in AutoFilters are not supported");
    return std::nullopt;
  }
  if (const XmlElement* f = column.child("colorFilter")) {
    const auto dxf = f->attr_u32("dxfId");
    if (!dxf || *dxf >= context.dxf_styles.size()) return std::nullopt;
    const Style& s = context.dxf_styles[*dxf];
    // Only an explicit cellColor="0" filters by font colour; otherwise the fill foreground of the
    // differential style is used.
    if (f->attr_bool("cellColor") == std::optional<bool>(false)) return FilterCriterion::make_font_color(s.font.color);
    return FilterCriterion::make_fill_color(s.fill.fg);
  }
  if (const XmlElement* f = column.child("iconFilter")) {
    const auto set = f->attr("iconSet");
    if (!set) return std::nullopt;
    return FilterCriterion::make_icon(std::string(*set), f->attr_u32("iconId"));
  }
  return std::nullopt;
}

}  // namespace

// The prefix is joined camel-case by upper-casing an ASCII first letter: prefix "workbook" and
// "algorithmName" give "workbookAlgorithmName"; an empty prefix returns the name as is.
std::string protection_attr_name(std::string_view prefix, std::string_view name) {
  if (prefix.empty() || name.empty()) return std::string(name);
  std::string out(prefix);
  out += static_cast<char>(name[0] >= 'a' && name[0] <= 'z' ? name[0] - 'a' + 'A' : name[0]);
  out.append(name.substr(1));
  return out;
}

std::optional<PasswordHash> read_protection_hash(const XmlElement& element, std::string_view prefix) {
  const auto algorithm = element.attr(protection_attr_name(prefix, "algorithmName"));
  const auto hash = element.attr(protection_attr_name(prefix, "hashValue"));
  // With neither modern attribute present the legacy password attribute is tried; a missing one
  // means no hash at all.
  if (!algorithm && !hash) {
    const auto legacy = element.attr(protection_attr_name(prefix, "password"));
    if (!legacy) return std::nullopt;
    if (const auto v = parse_hex16(*legacy)) return PasswordHash(PasswordHash::Legacy{*v});
    // A password attribute that does not parse as hex still yields a hash, an empty iterated one,
    // rather than none.
    return PasswordHash(PasswordHash::Iterated{});
  }
  // Either modern attribute is enough; the missing ones read as empty text and spin count 0.
  PasswordHash::Iterated it;
  it.algorithm = std::string(algorithm.value_or(""));
  it.hash = std::string(hash.value_or(""));
  it.salt = std::string(element.attr(protection_attr_name(prefix, "saltValue")).value_or(""));
  it.spin_count = element.attr_u32(protection_attr_name(prefix, "spinCount")).value_or(0);
  return PasswordHash(std::move(it));
}

// A missing or unparsable ref gives no filter; columns without colId, or whose criterion cannot be
// read, are dropped and the rest kept.
std::optional<AutoFilter> read_auto_filter(XlsxReadContext& context, const XmlElement& element) {
  const auto ref = element.attr("ref");
  if (!ref) return std::nullopt;
  const auto range = RangeRef::parse(*ref);
  if (!range) return std::nullopt;
  AutoFilter out{*range, {}};
  for (const XmlElement& c : element.children) {
    if (c.name != "filterColumn") continue;
    const auto col = c.attr_u32("colId");
    if (!col) continue;
    if (auto criterion = read_filter_column(context, c)) out.criteria.emplace_back(*col, std::move(*criterion));
  }
  return out;
}

}  // namespace tabryn::xlsx
