// The small element writers shared by the worksheet part writers.
#include "tabryn/xlsx/sheet_element_writers.h"

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/xlsx/formula_text.h"
#include "tabryn/xlsx/shared_rules.h"
#include "tabryn/xlsx/styles_writer.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::xlsx {

namespace {

// The operator text is trimmed and then matched exactly. Anything else, such as "=" or an empty
// string, adds no operator attribute and leaves the file's default operator.
std::string_view custom_operator_attr(std::string_view op) {
  op = core::trim_white_space(op);
  if (op == "<=") return " operator=\"lessThanOrEqual\"";
  if (op == "<>") return " operator=\"notEqual\"";
  if (op == ">=") return " operator=\"greaterThanOrEqual\"";
  if (op == "<") return " operator=\"lessThan\"";
  if (op == ">") return " operator=\"greaterThan\"";
  return "";
}

// The first member of the comparison is the operator text and the second is the value, which is
// written as an escaped attribute.
void append_custom_filter(std::string& out, const FilterComparison& c) {
  out += "<customFilter";
  out += custom_operator_attr(c.first);
  out += " val=\"";
  xml::append_escaped_attr(out, c.second);
  out += "\"/>";
}

// Writes the one child element of a filterColumn that matches the criterion's kind. The two color
// kinds also append a differential style to dxfs, or reuse one through intern_dxf.
void append_criterion(std::string& out, const FilterCriterion& f, std::vector<Style>& dxfs) {
  switch (f.kind) {
    case FilterCriterion::Kind::Values:
      // When blanks is set, empty cells also pass the filter, in addition to the listed values.
      out += f.blanks ? "<filters blank=\"1\">" : "<filters>";
      for (const std::string& v : f.values) {
        out += "<filter val=\"";
        xml::append_escaped_attr(out, v);
        out += "\"/>";
      }
      out += "</filters>";
      return;
    case FilterCriterion::Kind::Custom:
      out += f.and_ ? "<customFilters and=\"1\">" : "<customFilters>";
      append_custom_filter(out, f.a);
      // A custom filter has one or two comparisons, and and_ says whether both must hold.
      if (f.b) append_custom_filter(out, *f.b);
      out += "</customFilters>";
      return;
    case FilterCriterion::Kind::Top10:
      out += "<top10";
      // A bottom-N filter is written as top="0" because the element has no bottom attribute.
      if (f.bottom) out += " top=\"0\"";
      if (f.percent) out += " percent=\"1\"";
      out += fmt::format(" val=\"{}\"/>", f.count);
      return;
    case FilterCriterion::Kind::AboveAverage:
      out += f.above ? "<dynamicFilter type=\"aboveAverage\"/>" : "<dynamicFilter type=\"belowAverage\"/>";
      return;
    case FilterCriterion::Kind::FillColor: {
      // The fill color becomes a differential style with a solid pattern and an automatic
      // background. The filter refers to it by the index that intern_dxf returns in dxfs.
      Style s = Style::make_default();
      s.fill.pattern = PatternType::Solid;
      s.fill.fg = f.color;
      s.fill.bg = Color::automatic();
      out += fmt::format("<colorFilter dxfId=\"{}\"/>", intern_dxf(dxfs, s));
      return;
    }
    case FilterCriterion::Kind::FontColor: {
      Style s = Style::make_default();
      s.font.color = f.color;
      // cellColor="0" marks this as a font color filter. Without it, the same dxf would be read as
      // a fill color filter.
      out += fmt::format("<colorFilter dxfId=\"{}\" cellColor=\"0\"/>", intern_dxf(dxfs, s));
      return;
    }
    case FilterCriterion::Kind::Icon:
      out += "<iconFilter iconSet=\"";
      xml::append_escaped_attr(out, f.set);
      out += '"';
      // The icon id is optional; without it only the icon set is written.
      if (f.id) out += fmt::format(" iconId=\"{}\"", *f.id);
      out += "/>";
      return;
  }
}

// The type name of a threshold and, for the kinds that carry one, its value text before escaping.
std::pair<std::string_view, std::optional<std::string>> threshold_parts(const CfValueKind& value) {
  return std::visit(
      [](const auto& v) -> std::pair<std::string_view, std::optional<std::string>> {
        using V = std::remove_cvref_t<decltype(v)>;
        // Min and max thresholds take their value from the data, so they carry no value text.
        if constexpr (std::is_same_v<V, CfValueKind::Min>) {
          return {"min", std::nullopt};
        } else if constexpr (std::is_same_v<V, CfValueKind::Max>) {
          return {"max", std::nullopt};
        } else if constexpr (std::is_same_v<V, CfValueKind::Number>) {
          return {"num", xml::format_number(v.value)};
        } else if constexpr (std::is_same_v<V, CfValueKind::Percent>) {
          return {"percent", xml::format_number(v.value)};
        } else if constexpr (std::is_same_v<V, CfValueKind::Percentile>) {
          return {"percentile", xml::format_number(v.value)};
        } else {
          // Every other threshold alternative is taken as a formula and converted with
          // formula_to_file into the file's formula text.
          return {"formula", formula_to_file(v.text)};
        }
      },
      value.v);
}

}  // namespace

// Each criterion becomes one filterColumn, whose colId is used as given. An empty criteria list
// gives a self-closing autoFilter with only the range.
std::string write_auto_filter(const RangeRef& range, std::span<const FilterEntry> criteria, std::vector<Style>& dxfs) {
  std::string out = "<autoFilter ref=\"" + range.fmt_a1() + "\"";
  if (criteria.empty()) return out + "/>";
  out += '>';
  for (const auto& [col, criterion] : criteria) {
    out += fmt::format("<filterColumn colId=\"{}\">", col);
    append_criterion(out, criterion, dxfs);
    out += "</filterColumn>";
  }
  out += "</autoFilter>";
  return out;
}

// The value goes in a val attribute and is escaped for attributes.
std::string write_cfvo(const CfValueKind& value) {
  const auto [type, val] = threshold_parts(value);
  if (!val) return fmt::format("<cfvo type=\"{}\"/>", type);
  return fmt::format("<cfvo type=\"{}\" val=\"{}\"/>", type, xml::escape_attr(*val));
}

// The x14 form puts the value in an xm:f child, so it is escaped as element text, not as an
// attribute.
std::string write_x14_cfvo(const CfValueKind& value) {
  const auto [type, val] = threshold_parts(value);
  if (!val) return fmt::format("<x14:cfvo type=\"{}\"/>", type);
  return fmt::format("<x14:cfvo type=\"{}\"><xm:f>{}</xm:f></x14:cfvo>", type, xml::escape_text(*val));
}

// Surrounding whitespace is trimmed first. Text that starts with a quote is a literal list and is
// only escaped. Otherwise one leading '=' is dropped and the rest is converted, so " =A1+1"
// becomes the file form of "A1+1".
std::string write_validation_formula(std::string_view text) {
  text = core::trim_white_space(text);
  if (text.starts_with('"')) return xml::escape_text(text);
  if (text.starts_with('=')) text.remove_prefix(1);
  return xml::escape_text(formula_to_file(text));
}

// Wraps the text in quotes and doubles each quote inside it, so ab"c becomes "ab""c".
std::string quote_formula_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Names the table's whole column span, from its first column to its last.
std::vector<std::string> table_column_names(const Table& table) {
  return table_column_names(table, table.range.start.col, table.range.end.col);
}

}  // namespace tabryn::xlsx
