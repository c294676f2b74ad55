// The worksheet's extension list: the data-bar details of conditional formats and the sparklines.
#include "tabryn/formula/printer.h"
#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/cond_format_writer.h"
#include "tabryn/xlsx/styles_writer.h"
#include "tabryn/xlsx/xml_write.h"
#include "worksheet_parts.h"

namespace tabryn::xlsx::sheet_writer {

namespace {

// Used in place of the model color when the sparkline's color is automatic.
constexpr std::string_view kAutoSparklineColor = "rgb=\"FF376092\"";

void write_sparkline(std::string& out, const Sheet& sheet, const Sparkline& s) {
  // Gaps are always used for empty cells. A line sparkline writes no type attribute because line
  // is the element's default.
  out += "<x14:sparklineGroup displayEmptyCellsAs=\"gap\"";
  switch (s.kind) {
    case SparklineKind::Line: break;
    case SparklineKind::Column: out += " type=\"column\""; break;
    case SparklineKind::WinLoss: out += " type=\"stacked\""; break;
  }
  if (s.markers) out += " markers=\"1\"";
  out += "><x14:colorSeries ";
  out += s.color.is_auto() ? std::string(kAutoSparklineColor) : color_attrs(s.color);
  out += "/><x14:sparklines><x14:sparkline><xm:f>";
  // A source without a sheet reads from the sparkline's own sheet.
  if (s.source.find('!') != std::string::npos) {
    xml::append_escaped_text(out, s.source);
  } else {
    xml::append_escaped_text(out, formula::quote_sheet_name(sheet.name) + "!" + s.source);
  }
  out += "</xm:f><xm:sqref>";
  // Each group holds exactly one sparkline, placed at the single cell given by sqref.
  append_a1(out, s.cell.row, s.cell.col);
  out += "</xm:sqref></x14:sparkline></x14:sparklines></x14:sparklineGroup>";
}

}  // namespace

// Nothing is written when there are no x14 data bars and no sparklines. bars can still be empty
// here when only sparklines exist. Data bars come before sparklines inside extLst.
void write_ext_list(std::string& out, const Sheet& sheet, std::span<const uint32_t> cf_priorities) {
  const auto bars = collect_x14_data_bars(sheet.cond_formats, cf_priorities);
  if (bars.empty() && sheet.sparklines.empty()) return;
  out += "<extLst>";
  write_data_bar_extension(out, bars);
  if (!sheet.sparklines.empty()) {
    // The ext uri and both namespaces are fixed strings that identify the sparkline extension.
    out +=
        "<ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\" "
        "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
        "<x14:sparklineGroups xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">";
    for (const Sparkline& s : sheet.sparklines) write_sparkline(out, sheet, s);
    out += "</x14:sparklineGroups></ext>";
  }
  out += "</extLst>";
}

}  // namespace tabryn::xlsx::sheet_writer
