// The conditional-format writer. Generated formulas refer to the top-left cell of a format's first
// range, relative, so that they shift over the ranges as the rule applies.
#include "tabryn/xlsx/cond_format_writer.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "tabryn/xlsx/formula_text.h"
#include "tabryn/xlsx/sheet_element_writers.h"
#include "tabryn/xlsx/styles_writer.h"
#include "tabryn/xlsx/xml_write.h"
#include "worksheet_parts.h"

namespace tabryn::xlsx {

namespace {

constexpr std::string_view kX14Namespace = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
constexpr std::string_view kXmNamespace = "http://schemas.microsoft.com/office/excel/2006/main";
// Colour attribute written for a data bar whose colour is automatic.
constexpr std::string_view kAutoDataBarColor = "rgb=\"FF638EC6\"";
constexpr size_t kMinIcons = 3;
constexpr size_t kMaxIcons = 5;

// Cell text of the first range's start corner. A format with no ranges falls back to A1.
std::string top_left(const CondFormat& f) {
  if (f.ranges.empty()) return "A1";
  std::string out;
  sheet_writer::append_a1(out, f.ranges.front().start.row, f.ranges.front().start.col);
  return out;
}

// Builds the formula for a timePeriod rule against cell; for cell B2, "yesterday" gives
// FLOOR(B2,1)=TODAY()-1. Any period not listed, "today" included, gives FLOOR(B2,1)=TODAY().
std::string time_period_formula(std::string_view period, const std::string& cell) {
  const std::string floor = "FLOOR(" + cell + ",1)";
  const std::string day = "ROUNDDOWN(" + cell + ",0)";
  if (period == "yesterday") return floor + "=TODAY()-1";
  if (period == "tomorrow") return floor + "=TODAY()+1";
  if (period == "last7Days") return "AND(TODAY()-" + floor + "<=6," + floor + "<=TODAY())";
  // The week cases compare whole days, taken with ROUNDDOWN, against WEEKDAY(TODAY()) to measure
  // the distance to the week's start and end.
  if (period == "thisWeek") {
    return "AND(TODAY()-" + day + "<=WEEKDAY(TODAY())-1," + day + "-TODAY()<=7-WEEKDAY(TODAY()))";
  }
  if (period == "lastWeek") {
    return "AND(TODAY()-" + day + ">=(WEEKDAY(TODAY())),TODAY()-" + day + "<(WEEKDAY(TODAY())+7))";
  }
  if (period == "nextWeek") {
    return "AND(" + day + "-TODAY()>(7-WEEKDAY(TODAY()))," + day + "-TODAY()<(15-WEEKDAY(TODAY())))";
  }
  if (period == "thisMonth") return "AND(MONTH(" + cell + ")=MONTH(TODAY()),YEAR(" + cell + ")=YEAR(TODAY()))";
  // The month cases match both the month and the year, using EDATE to shift TODAY() back or
  // forward by one month.
  if (period == "lastMonth") {
    return "AND(MONTH(" + cell + ")=MONTH(EDATE(TODAY(),0-1)),YEAR(" + cell + ")=YEAR(EDATE(TODAY(),0-1)))";
  }
  if (period == "nextMonth") {
    return "AND(MONTH(" + cell + ")=MONTH(EDATE(TODAY(),0+1)),YEAR(" + cell + ")=YEAR(EDATE(TODAY(),0+1)))";
  }
  return floor + "=TODAY()";
}

// The kind's type, extra attributes and formulas, for the kinds that carry a style.
struct StyledRule {
  std::string_view type;
  std::string attrs;
  std::vector<std::string> formulas;
};

std::string text_attrs(std::string_view op, const std::string& text) {
  return fmt::format(" operator=\"{}\" text=\"{}\"", op, xml::escape_attr(text));
}

// Gives the type, extra attributes and formulas for each kind that carries a style. Text, blank
// and error kinds build their formula on the given cell, while Duplicate, Unique, Top10 and
// AboveAverage write no formula.
StyledRule styled_rule(const CfRule& rule, const std::string& cell) {
  return std::visit(
      [&](const auto& r) -> StyledRule {
        using R = std::remove_cvref_t<decltype(r)>;
        if constexpr (std::is_same_v<R, CfRule::CellIs>) {
          StyledRule out{"cellIs", fmt::format(" operator=\"{}\"", sheet_writer::cf_operator_name(r.op)), {r.a}};
          if (r.b) out.formulas.push_back(*r.b);
          return out;
        } else if constexpr (std::is_same_v<R, CfRule::Expression>) {
          return {"expression", "", {r.formula}};
        } else if constexpr (std::is_same_v<R, CfRule::ContainsText>) {
          // For text ab and cell A1 this gives NOT(ISERROR(SEARCH(q,A1))), where q is the text as
          // quoted by quote_formula_text.
          return {"containsText", text_attrs("containsText", r.text),
                  {"NOT(ISERROR(SEARCH(" + quote_formula_text(r.text) + "," + cell + ")))"}};
        } else if constexpr (std::is_same_v<R, CfRule::NotContainsText>) {
          // The operator attribute here is notContains, which differs from the type name
          // notContainsText.
          return {"notContainsText", text_attrs("notContains", r.text),
                  {"ISERROR(SEARCH(" + quote_formula_text(r.text) + "," + cell + "))"}};
        } else if constexpr (std::is_same_v<R, CfRule::BeginsWith>) {
          const std::string q = quote_formula_text(r.text);
          return {"beginsWith", text_attrs("beginsWith", r.text), {"LEFT(" + cell + ",LEN(" + q + "))=" + q}};
        } else if constexpr (std::is_same_v<R, CfRule::EndsWith>) {
          const std::string q = quote_formula_text(r.text);
          return {"endsWith", text_attrs("endsWith", r.text), {"RIGHT(" + cell + ",LEN(" + q + "))=" + q}};
        } else if constexpr (std::is_same_v<R, CfRule::Blanks>) {
          return {"containsBlanks", "", {"LEN(TRIM(" + cell + "))=0"}};
        } else if constexpr (std::is_same_v<R, CfRule::NoBlanks>) {
          return {"notContainsBlanks", "", {"LEN(TRIM(" + cell + "))>0"}};
        } else if constexpr (std::is_same_v<R, CfRule::Errors>) {
          return {"containsErrors", "", {"ISERROR(" + cell + ")"}};
        } else if constexpr (std::is_same_v<R, CfRule::NoErrors>) {
          return {"notContainsErrors", "", {"NOT(ISERROR(" + cell + "))"}};
        } else if constexpr (std::is_same_v<R, CfRule::Duplicate>) {
          return {"duplicateValues", "", {}};
        } else if constexpr (std::is_same_v<R, CfRule::Unique>) {
          return {"uniqueValues", "", {}};
        } else if constexpr (std::is_same_v<R, CfRule::Top10>) {
          std::string attrs;
          if (r.percent) attrs += " percent=\"1\"";
          if (r.bottom) attrs += " bottom=\"1\"";
          attrs += fmt::format(" rank=\"{}\"", r.rank);
          return {"top10", std::move(attrs), {}};
        } else if constexpr (std::is_same_v<R, CfRule::AboveAverage>) {
          std::string attrs;
          // Only non-default flags are written, so above average, not equal and stdDev 0 produce
          // no attributes at all.
          if (r.below) attrs += " aboveAverage=\"0\"";
          if (r.equal) attrs += " equalAverage=\"1\"";
          if (r.std_dev != 0) attrs += fmt::format(" stdDev=\"{}\"", r.std_dev);
          return {"aboveAverage", std::move(attrs), {}};
        } else if constexpr (std::is_same_v<R, CfRule::TimePeriod>) {
          return {"timePeriod", fmt::format(" timePeriod=\"{}\"", xml::escape_attr(r.period)),
                  {time_period_formula(r.period, cell)}};
        } else {
          return {};  // the three kinds without a style have their own templates
        }
      },
      rule.v);
}

// Takes the icon count from the first character of the set name, clamped to 3..5.
// "3TrafficLights1" gives 3, a leading 9 gives 5, and a name without a leading digit gives 3.
size_t icon_count(std::string_view set) {
  if (set.empty() || set[0] < '0' || set[0] > '9') return kMinIcons;
  return std::clamp<size_t>(size_t(set[0] - '0'), kMinIcons, kMaxIcons);
}

// All cfvo elements come first and all colours after them, both in stop order, so they pair by
// position.
std::string color_scale_body(const CfRule::ColorScale& scale) {
  std::string out = "<colorScale>";
  for (const auto& [value, color] : scale.stops) out += write_cfvo(value);
  for (const auto& [value, color] : scale.stops) out += "<color " + color_attrs(color) + "/>";
  out += "</colorScale>";
  return out;
}

std::string data_bar_body(const CfRule::DataBar& bar, uint32_t priority) {
  std::string out = bar.show_value ? "<dataBar>" : "<dataBar showValue=\"0\">";
  out += write_cfvo(bar.min);
  out += write_cfvo(bar.max);
  out += "<color ";
  out += bar.color.is_auto() ? std::string(kAutoDataBarColor) : color_attrs(bar.color);
  out += "/></dataBar>";
  // A non-gradient bar gets an extLst id derived from priority. write_data_bar_extension writes
  // the matching x14 rule with data_bar_extension_id of the same priority, so both calls must
  // receive equal priorities.
  if (!bar.gradient) {
    out += fmt::format(
        "<extLst><ext uri=\"{{B025F937-C7B1-47D3-B67F-A62EFF666E3E}}\" xmlns:x14=\"{}\"><x14:id>{}</x14:id></ext>"
        "</extLst>",
        kX14Namespace, data_bar_extension_id(priority));
  }
  return out;
}

std::string icon_set_body(const CfRule::IconSet& set) {
  const size_t n = icon_count(set.set);
  std::vector<CfValueKind> chosen;
  // Thresholds are used as stored when their count matches the icon count. When one is missing, a
  // leading Percent 0 is added, so a 3-icon set with two thresholds writes 0%, t0, t1; any other
  // count uses the set's defaults.
  if (set.thresholds.size() == n) {
    chosen = set.thresholds;
  } else if (set.thresholds.size() + 1 == n) {
    chosen.push_back(CfValueKind::Percent{0});
    chosen.insert(chosen.end(), set.thresholds.begin(), set.thresholds.end());
  } else {
    chosen = cf::default_icon_thresholds(set.set);
  }
  std::string out = "<iconSet iconSet=\"" + xml::escape_attr(set.set) + "\"";
  if (set.reverse) out += " reverse=\"1\"";
  if (!set.show_value) out += " showValue=\"0\"";
  out += '>';
  for (const CfValueKind& t : chosen) out += write_cfvo(t);
  out += "</iconSet>";
  return out;
}

}  // namespace

void write_formula_element(std::string& out, std::string_view formula) {
  out += "<formula>";
  xml::append_escaped_text(out, formula_to_file(formula));
  out += "</formula>";
}

// Renumbers priorities to 1..N in order of stored priority, and the stable sort keeps list order
// among ties. For example, stored [5, 2, 5] becomes [2, 1, 3].
std::vector<uint32_t> written_priorities(std::span<const CondFormat> formats) {
  std::vector<size_t> order(formats.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return formats[a].priority < formats[b].priority; });
  std::vector<uint32_t> out(formats.size());
  for (size_t k = 0; k < order.size(); ++k) out[order[k]] = uint32_t(k + 1);
  return out;
}

// Writes the priority as twelve zero-padded decimal digits in the last group, so priority 7 gives
// {00000000-0000-0000-0000-000000000007}.
std::string data_bar_extension_id(uint32_t priority) {
  return fmt::format("{{00000000-0000-0000-0000-{:012}}}", priority);
}

std::string write_conditional_formats(const CondFormat& format, uint32_t priority, std::vector<Style>& dxfs) {
  const std::string stop = format.stop_if_true ? " stopIfTrue=\"1\"" : "";
  const CfRule& rule = format.rule;
  // Colour scales, data bars and icon sets are written without a dxfId. Every other kind interns
  // its style into dxfs and uses the returned index.
  if (const auto* scale = rule.get_if<CfRule::ColorScale>()) {
    return fmt::format("<cfRule type=\"colorScale\" priority=\"{}\"{}>{}</cfRule>", priority, stop,
                       color_scale_body(*scale));
  }
  if (const auto* bar = rule.get_if<CfRule::DataBar>()) {
    return fmt::format("<cfRule type=\"dataBar\" priority=\"{}\"{}>{}</cfRule>", priority, stop,
                       data_bar_body(*bar, priority));
  }
  if (const auto* set = rule.get_if<CfRule::IconSet>()) {
    return fmt::format("<cfRule type=\"iconSet\" priority=\"{}\"{}>{}</cfRule>", priority, stop, icon_set_body(*set));
  }
  // The formulas refer to the top-left cell of the format's first range.
  const StyledRule r = styled_rule(rule, top_left(format));
  const uint32_t dxf = intern_dxf(dxfs, *rule.style());
  std::string out = fmt::format("<cfRule type=\"{}\" dxfId=\"{}\" priority=\"{}\"{}{}>", r.type, dxf, priority, stop,
                                r.attrs);
  for (const std::string& f : r.formulas) write_formula_element(out, f);
  out += "</cfRule>";
  return out;
}

std::vector<std::pair<const CondFormat*, uint32_t>> collect_x14_data_bars(std::span<const CondFormat> formats,
                                                                         std::span<const uint32_t> priorities) {
  std::vector<std::pair<const CondFormat*, uint32_t>> out;
  for (size_t i = 0; i < formats.size(); ++i) {
    const CondFormat& f = formats[i];
    const auto* bar = f.rule.get_if<CfRule::DataBar>();
    // Only non-gradient data bars with ranges are collected. The fallback priority of 1 matches
    // write_conditional_formatting, so the extension id equals the one in the rule's extLst.
    if (f.ranges.empty() || bar == nullptr || bar->gradient) continue;
    out.emplace_back(&f, i < priorities.size() ? priorities[i] : 1);
  }
  return out;
}

void write_conditional_formatting(std::string& out, std::span<const CondFormat> formats,
                                  std::span<const uint32_t> priorities, std::vector<Style>& dxfs) {
  for (size_t i = 0; i < formats.size(); ++i) {
    const CondFormat& f = formats[i];
    // Formats without ranges are skipped both here and in collect_x14_data_bars, so the extension
    // never refers to a rule that was not written.
    if (f.ranges.empty()) continue;
    // Each format gets its own conditionalFormatting element, even when several formats share the
    // same ranges.
    out += "<conditionalFormatting sqref=\"" + sheet_writer::sqref_text(f.ranges) + "\">";
    out += write_conditional_formats(f, i < priorities.size() ? priorities[i] : 1, dxfs);
    out += "</conditionalFormatting>";
  }
}

void write_data_bar_extension(std::string& out, std::span<const std::pair<const CondFormat*, uint32_t>> bars) {
  if (bars.empty()) return;
  out += fmt::format(
      "<ext uri=\"{{78C0D931-6437-407d-A8A1-0F90B4350D7D}}\" xmlns:x14=\"{}\" xmlns:xm=\"{}\">"
      "<x14:conditionalFormattings>",
      kX14Namespace, kXmNamespace);
  for (const auto& [format, priority] : bars) {
    // Every pair from collect_x14_data_bars holds a data-bar rule, so get_if finds one here.
    const auto& bar = *format->rule.get_if<CfRule::DataBar>();
    // gradient="0" is fixed because only non-gradient bars reach this list.
    out += fmt::format(
        "<x14:conditionalFormatting><x14:cfRule type=\"dataBar\" id=\"{}\"><x14:dataBar gradient=\"0\">{}{}"
        "</x14:dataBar></x14:cfRule><xm:sqref>{}</xm:sqref></x14:conditionalFormatting>",
        data_bar_extension_id(priority), write_x14_cfvo(bar.min), write_x14_cfvo(bar.max),
        sheet_writer::sqref_text(format->ranges));
  }
  out += "</x14:conditionalFormattings></ext>";
}

}  // namespace tabryn::xlsx
