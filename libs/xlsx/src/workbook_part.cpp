// xl/workbook.xml: workbook properties, protection, view, the sheet list, defined names and the
// calculation properties, in that order.
#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "book_parts.h"
#include "tabryn/core/text.h"
#include "tabryn/formula/printer.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/formula_text.h"
#include "tabryn/xlsx/kept_write.h"
#include "tabryn/xlsx/protection_hash.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::xlsx::book_parts {

namespace {

// Where worksheet `i` stands in the written sheet list: after every chart sheet placed before it.
size_t list_position(std::span<const KeptChartSheet> chart_sheets, size_t i) {
  // Counts chart sheets whose position is at or before i. With chart sheets at positions 0 and 2,
  // worksheet 1 goes to slot 2 (one chart before it) and worksheet 2 to slot 4 (two charts).
  return i + size_t(std::ranges::count_if(chart_sheets, [&](const KeptChartSheet& c) { return c.position <= i; }));
}

// Writes the user names first, then one hidden _xlchart.v1.N per chart formula, then each sheet's
// print area and print titles. The whole definedNames element is left out when nothing was
// written.
void write_defined_names(std::string& out, const Workbook& wb, const PackageParts& package,
                         std::span<const KeptChartSheet> chart_sheets) {
  std::string names;
  std::unordered_set<std::string> seen;  // lowered name + "\n" + scope
  for (const DefinedName& n : wb.names) {
    // Names scoped to a sheet index past the end of the sheet list are dropped.
    if (n.scope && *n.scope >= wb.sheets.size()) continue;
    // Duplicates are found ignoring ASCII case within the same scope, so only the first of "Total"
    // and "TOTAL" on one sheet is written. A workbook-wide name and a sheet-scoped name with the
    // same text both survive, because the scope part of the key differs (empty versus an index).
    std::string key = core::ascii_lower(n.name) + "\n" + (n.scope ? std::to_string(*n.scope) : std::string());
    if (!seen.insert(std::move(key)).second) continue;
    names += "<definedName name=\"" + xml::escape_attr(n.name) + "\"";
    // The model scope is a worksheet index, so it is shifted with list_position to match the
    // written sheet list.
    if (n.scope) names += fmt::format(" localSheetId=\"{}\"", list_position(chart_sheets, *n.scope));
    if (n.hidden) names += " hidden=\"1\"";
    if (!n.comment.empty()) names += " comment=\"" + xml::escape_attr(n.comment) + "\"";
    names += ">" + xml::escape_text(formula_to_file(n.formula)) + "</definedName>";
  }
  // N in each chart name is the formula's position in chart_formulas.
  for (size_t i = 0; i < package.chart_formulas.size(); ++i) {
    names += fmt::format("<definedName name=\"_xlchart.v1.{}\" hidden=\"1\">{}</definedName>", i,
                         xml::escape_text(formula_to_file(package.chart_formulas[i])));
  }
  for (size_t i = 0; i < wb.sheets.size(); ++i) {
    const Sheet& s = *wb.sheets[i];
    const std::string quoted = formula::quote_sheet_name(s.name);
    const size_t tab = list_position(chart_sheets, i);
    if (s.print.print_area) {
      names += fmt::format("<definedName name=\"_xlnm.Print_Area\" localSheetId=\"{}\">{}</definedName>", tab,
                           xml::escape_text(quoted + "!" + range_fmt_absolute(*s.print.print_area)));
    }
    if (s.print.title_cols || s.print.title_rows) {
      std::string text;
      if (const auto& c = s.print.title_cols) {
        // Title columns span every row. min/max order the pair, so a reversed pair such as (5, 2)
        // still covers columns 2 to 5.
        const RangeRef r{{0, std::min(c->first, c->second)}, {kLastRow, std::max(c->first, c->second)}};
        text = quoted + "!" + range_fmt_absolute(r);
      }
      if (const auto& rows = s.print.title_rows) {
        const RangeRef r{{std::min(rows->first, rows->second), 0}, {std::max(rows->first, rows->second), kLastCol}};
        // When both are set, the two ranges share one name, joined by a comma, columns first.
        if (!text.empty()) text += ',';
        text += quoted + "!" + range_fmt_absolute(r);
      }
      names += fmt::format("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"{}\">{}</definedName>", tab,
                           xml::escape_text(text));
    }
  }
  if (!names.empty()) out += "<definedNames>" + names + "</definedNames>";
}

void write_calc_pr(std::string& out, const CalcSettings& calc, bool full_calc_on_load) {
  out += "<calcPr calcId=\"191029\"";
  switch (calc.mode) {
    case CalcMode::Automatic: break;
    case CalcMode::AutomaticExceptTables: out += " calcMode=\"autoNoTable\""; break;
    case CalcMode::Manual: out += " calcMode=\"manual\""; break;
  }
  if (calc.iterative) out += " iterate=\"1\"";
  if (calc.iterative || calc.max_iterations != 100) out += fmt::format(" iterateCount=\"{}\"", calc.max_iterations);
  if (calc.iterative || calc.max_change != 0.001) out += " iterateDelta=\"" + xml::format_number(calc.max_change) + "\"";
  // fullPrecision has the opposite sense of precision_as_displayed, so it is only ever written as
  // 0.
  if (calc.precision_as_displayed) out += " fullPrecision=\"0\"";
  if (full_calc_on_load) out += " fullCalcOnLoad=\"1\"";
  out += "/>";
}

}  // namespace

// Builds the whole part as one string. sheet_rel_ids is indexed by worksheet number, and a missing
// entry gives an empty r:id.
std::string workbook_xml(const Workbook& wb, size_t active_tab, std::span<const std::string> sheet_rel_ids,
                         const PackageParts& package, std::string_view external_references,
                         std::string_view pivot_caches, std::span<const KeptChartSheet> chart_sheets) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
  // Kept fileVersion fragments come first, ahead of workbookPr.
  out += passthrough::workbook_fragments_xml(wb, "fileVersion");
  out += wb.date_system == DateSystem::D1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>";
  if (wb.protected_structure) {
    out += "<workbookProtection";
    if (wb.structure_password) out += write_protection_hash(*wb.structure_password, "workbook");
    out += " lockStructure=\"1\"/>";
  }
  // activeTab is turned from a worksheet index into a list position, so chart sheets placed before
  // it are counted.
  out += fmt::format("<bookViews><workbookView activeTab=\"{}\"/></bookViews><sheets>",
                     list_position(chart_sheets, active_tab));
  bool any_visible = false;
  for (const auto& s : wb.sheets) any_visible = any_visible || s->visibility == SheetVisibility::Visible;
  uint32_t sheet_id = 1;  // chart sheets and worksheets are numbered together in list order
  for (size_t i = 0; i < wb.sheets.size(); ++i) {
    const Sheet& s = *wb.sheets[i];
    // Writes the chart sheets placed before worksheet i and returns the next free sheetId, which
    // keeps numbering continuous across both kinds.
    auto [charts, next] = passthrough::write_chart_sheet_entries(chart_sheets, i, false, sheet_id);
    out += charts;
    sheet_id = next;
    // Cuts the name at the byte offset of scalar kMaxSheetNameChars.
    const std::string_view name(s.name.data(), core::utf8_offset_of_scalar(s.name, kMaxSheetNameChars));
    out += "<sheet name=\"" + xml::escape_attr(name) + fmt::format("\" sheetId=\"{}\"", sheet_id++);
    // When no sheet is visible, the active sheet's state is left out, so it is written as visible
    // and at least one sheet shows.
    if (any_visible || i != active_tab) {
      switch (s.visibility) {
        case SheetVisibility::Visible: break;
        case SheetVisibility::Hidden: out += " state=\"hidden\""; break;
        case SheetVisibility::VeryHidden: out += " state=\"veryHidden\""; break;
      }
    }
    out += " r:id=\"" + (i < sheet_rel_ids.size() ? sheet_rel_ids[i] : std::string()) + "\"/>";
  }
  // Chart sheets placed after the last worksheet are written here, with the flag set to true.
  out += passthrough::write_chart_sheet_entries(chart_sheets, wb.sheets.size(), true, sheet_id).first;
  out += "</sheets>";
  // External references, defined names, calcPr and pivot caches follow in this fixed order, then
  // any kept ext fragments.
  out += external_references;
  write_defined_names(out, wb, package, chart_sheets);
  write_calc_pr(out, wb.calc, package.full_recalc);
  out += pivot_caches;
  if (std::string ext = passthrough::workbook_fragments_xml(wb, "ext"); !ext.empty()) {
    out += "<extLst>" + ext + "</extLst>";
  }
  out += "</workbook>";
  return out;
}

}  // namespace tabryn::xlsx::book_parts
