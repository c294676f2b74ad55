// The conditional formatting reader.
#include "tabryn/xlsx/cond_format_read.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/xlsx/formula_text.h"
#include "tabryn/xlsx/reader_ops.h"
#include "tabryn/xlsx/styles_read.h"
#include "tabryn/xlsx/validation_read.h"

namespace tabryn::xlsx {

namespace {

// Defaults for a top10 rule without a rank and for an iconSet without a set name; kMaxStdDev caps
// stdDev.
constexpr uint32_t kDefaultRank = 10;
constexpr uint32_t kMaxStdDev = 3;
constexpr std::string_view kDefaultIconSet = "3TrafficLights1";

// Reads the cfvo children in document order and ignores any other child.
std::vector<CfValueKind> thresholds_of(const XmlElement& e) {
  std::vector<CfValueKind> out;
  for (const XmlElement& c : e.children) {
    if (c.name == "cfvo") out.push_back(read_cfvo(c));
  }
  return out;
}

// Only the first ext with an id child counts. A blank id there ends the search with nullopt
// instead of trying later ext elements.
std::optional<std::string> extension_id(const XmlElement& rule) {
  const XmlElement* ext_list = rule.child("extLst");
  if (ext_list == nullptr) return std::nullopt;
  for (const XmlElement& ext : ext_list->children) {
    if (ext.name != "ext") continue;
    if (const XmlElement* id = ext.child("id")) {
      const std::string_view t = core::trim_white_space(id->text);
      if (t.empty()) return std::nullopt;
      return std::string(t);
    }
  }
  return std::nullopt;
}

// Maps one cfRule to a CfRule by its type attribute. An unknown type adds a warning and gives
// nullopt, and so does a colorScale, dataBar or iconSet rule without its child element.
std::optional<CfRule> read_rule(XlsxReadContext& context, const XmlElement& rule) {
  Style style = Style::make_default();
  // The dxf style applies only when dxfId is present and inside the read dxf list; otherwise the
  // default style is used.
  if (const auto dxf = rule.attr_u32("dxfId"); dxf && *dxf < context.dxf_styles.size()) style = context.dxf_styles[*dxf];
  std::vector<std::string> formulas;
  for (const XmlElement& c : rule.children) {
    // Formula children are trimmed, converted with formula_from_file and kept in order. cellIs
    // uses the first two and expression uses the first.
    if (c.name == "formula") formulas.push_back(formula_from_file(core::trim_white_space(c.text)));
  }
  const std::string text(rule.attr("text").value_or(""));
  const std::string_view type = rule.attr("type").value_or("");
  const auto palette = std::span<const uint32_t>(context.indexed_colors);
  if (type == "cellIs") {
    CfRule::CellIs r;
    r.op = parse_cf_operator(rule.attr("operator"));
    if (!formulas.empty()) r.a = formulas[0];
    if (formulas.size() > 1) r.b = formulas[1];
    r.style = std::move(style);
    return CfRule(std::move(r));
  }
  if (type == "expression") return CfRule(CfRule::Expression{formulas.empty() ? std::string() : formulas[0], style});
  if (type == "containsText") return CfRule(CfRule::ContainsText{text, style});
  if (type == "notContainsText") return CfRule(CfRule::NotContainsText{text, style});
  if (type == "beginsWith") return CfRule(CfRule::BeginsWith{text, style});
  if (type == "endsWith") return CfRule(CfRule::EndsWith{text, style});
  if (type == "containsBlanks") return CfRule(CfRule::Blanks{style});
  if (type == "notContainsBlanks") return CfRule(CfRule::NoBlanks{style});
  if (type == "containsErrors") return CfRule(CfRule::Errors{style});
  if (type == "notContainsErrors") return CfRule(CfRule::NoErrors{style});
  if (type == "duplicateValues") return CfRule(CfRule::Duplicate{style});
  if (type == "uniqueValues") return CfRule(CfRule::Unique{style});
  if (type == "top10") {
    return CfRule(CfRule::Top10{rule.attr_bool("bottom").value_or(false), rule.attr_bool("percent").value_or(false),
                                rule.attr_u32("rank").value_or(kDefaultRank), style});
  }
  if (type == "aboveAverage") {
    const auto above = rule.attr_bool("aboveAverage");
    // The model stores the opposite flag: aboveAverage="0" becomes true, and a missing attribute
    // means above average. stdDev is clamped, so stdDev="5" reads as 3.
    return CfRule(CfRule::AboveAverage{above ? !*above : false, rule.attr_bool("equalAverage").value_or(false),
                                       static_cast<uint8_t>(std::min(rule.attr_u32("stdDev").value_or(0), kMaxStdDev)),
                                       style});
  }
  // A missing timePeriod attribute reads as today.
  if (type == "timePeriod") return CfRule(CfRule::TimePeriod{std::string(rule.attr("timePeriod").value_or("today")), style});
  if (type == "colorScale") {
    const XmlElement* e = rule.child("colorScale");
    if (e == nullptr) return std::nullopt;
    std::vector<CfValueKind> stops = thresholds_of(*e);
    std::vector<Color> colors;
    for (const XmlElement& c : e->children) {
      if (c.name == "color") colors.push_back(read_color(c, palette));
    }
    CfRule::ColorScale scale;
    // Stops pair cfvo and color children by position and end at the shorter list. For example,
    // three cfvo with two colors give two stops.
    for (size_t i = 0; i < std::min(stops.size(), colors.size()); ++i) scale.stops.emplace_back(stops[i], colors[i]);
    return CfRule(std::move(scale));
  }
  if (type == "dataBar") {
    const XmlElement* e = rule.child("dataBar");
    if (e == nullptr) return std::nullopt;
    std::vector<CfValueKind> t = thresholds_of(*e);
    CfRule::DataBar bar;
    // The first two cfvo become min and max; missing ones leave the DataBar defaults in place.
    if (!t.empty()) bar.min = t[0];
    if (t.size() > 1) bar.max = t[1];
    if (const XmlElement* c = e->child("color")) bar.color = read_color(*c, palette);
    bar.show_value = e->attr_bool("showValue").value_or(true);
    // gradient starts as true here, and read_x14_conditional_formats can later reset it from the
    // x14 extension.
    bar.gradient = true;
    return CfRule(std::move(bar));
  }
  if (type == "iconSet") {
    const XmlElement* e = rule.child("iconSet");
    if (e == nullptr) return std::nullopt;
    CfRule::IconSet set;
    set.set = std::string(e->attr("iconSet").value_or(kDefaultIconSet));
    set.thresholds = thresholds_of(*e);
    set.reverse = e->attr_bool("reverse").value_or(false);
    set.show_value = e->attr_bool("showValue").value_or(true);
    return CfRule(std::move(set));
  }
  warnings_push(context.warnings, fmt::format("conditional format type \"{}\" is not supported", type));
  return std::nullopt;
}

}  // namespace

void read_conditional_formatting(XlsxReadContext& context, const XmlElement& element, Sheet& sheet) {
  const std::vector<RangeRef> ranges = parse_sqref(element.attr("sqref").value_or(""));
  // An element whose sqref gives no ranges is skipped together with all of its rules.
  if (ranges.empty()) return;
  for (const XmlElement& r : element.children) {
    if (r.name != "cfRule") continue;
    auto rule = read_rule(context, r);
    if (!rule) continue;
    // The id is recorded with the index the rule is about to take, which is the size of
    // cond_formats before push_back. read_x14_conditional_formats finds rules only through these
    // records, so it must run after this reader.
    if (auto id = extension_id(r)) context.x14_cf_ids.emplace_back(std::move(*id), sheet.cond_formats.size());
    // A missing priority reads as 0 and a missing stopIfTrue as false.
    sheet.cond_formats.push_back(CondFormat{ranges, std::move(*rule), r.attr_u32("priority").value_or(0),
                                            r.attr_bool("stopIfTrue").value_or(false)});
  }
}

void read_x14_conditional_formats(XlsxReadContext& context, const XmlElement& element, Sheet& sheet) {
  bool skipped = false;
  for (const XmlElement& cf : element.children) {
    if (cf.name != "conditionalFormatting") continue;
    for (const XmlElement& rule : cf.children) {
      if (rule.name != "cfRule") continue;
      CfRule::DataBar* bar = nullptr;
      const XmlElement* x14_bar = rule.child("dataBar");
      // An x14 rule applies only if all of these hold: it has an id and a dataBar child, the id
      // was recorded earlier, the recorded index lies within this sheet's formats, and that format
      // holds a data bar.
      if (const auto id = rule.attr("id"); id && x14_bar != nullptr) {
        const auto pair = std::find_if(context.x14_cf_ids.begin(), context.x14_cf_ids.end(),
                                       [&](const auto& p) { return p.first == *id; });
        if (pair != context.x14_cf_ids.end() && pair->second < sheet.cond_formats.size()) {
          bar = sheet.cond_formats[pair->second].rule.get_if<CfRule::DataBar>();
        }
      }
      if (bar == nullptr) {
        skipped = true;
        continue;
      }
      // Only gradient is read from the x14 data bar, defaulting to true. Any other attribute, or
      // any child that is not cfvo, marks the element as skipped.
      bar->gradient = x14_bar->attr_bool("gradient").value_or(true);
      const bool other_attr = std::any_of(x14_bar->attributes.begin(), x14_bar->attributes.end(),
                                          [](const auto& a) { return a.first != "gradient"; });
      const bool other_child = std::any_of(x14_bar->children.begin(), x14_bar->children.end(),
                                           [](const XmlElement& c) { return c.name != "cfvo"; });
      if (other_attr || other_child) skipped = true;
    }
  }
  // One warning covers every skipped rule in the element.
  if (skipped) warnings_push_str(context.warnings, "some x14 conditional format extensions were skipped");
}

}  // namespace tabryn::xlsx
