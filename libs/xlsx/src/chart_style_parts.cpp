// The chart-style and colour-style parts saved beside every extended chart. The model keeps no chart
// style beyond a number, so both have fixed contents: neutral entries and the six accents in turn.
#include <array>
#include <string_view>

#include "tabryn/xlsx/chartex_part.h"

namespace tabryn::chartex {

namespace {

// Element names for the chart-style part, in alphabetical order; write_style emits one element per
// name, in this order.
constexpr std::array<std::string_view, 31> kStyleEntries = {
    "axisTitle",     "categoryAxis",     "chartArea",       "dataLabel",     "dataLabelCallout",
    "dataPoint",     "dataPoint3D",      "dataPointLine",   "dataPointMarker", "dataPointMarkerLayout",
    "dataPointWireframe", "dataTable",   "downBar",         "dropLine",      "errorBar",
    "floor",         "gridlineMajor",    "gridlineMinor",   "hiLoLine",      "leaderLine",
    "legend",        "plotArea",         "plotArea3D",      "seriesAxis",    "seriesLine",
    "title",         "trendline",        "trendlineLabel",  "upBar",         "valueAxis",
    "wall"};

// The body every style entry except the marker layout gets: line, fill and effect references at
// index 0, and the minor font in the tx1 scheme colour.
constexpr std::string_view kNeutralEntry =
    "<cs:lnRef idx=\"0\"/><cs:fillRef idx=\"0\"/><cs:effectRef idx=\"0\"/><cs:fontRef idx=\"minor\">"
    "<a:schemeClr val=\"tx1\"/></cs:fontRef>";

}  // namespace

// Each name becomes an element that wraps kNeutralEntry, so "axisTitle" yields <cs:axisTitle> with
// the neutral references and then </cs:axisTitle>; the root carries id 201.
std::string write_style() {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<cs:chartStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" id=\"201\">";
  for (std::string_view name : kStyleEntries) {
    // The marker layout takes a symbol and size as attributes rather than the neutral references,
    // so it is written as an empty element instead.
    if (name == "dataPointMarkerLayout") {
      out += "<cs:dataPointMarkerLayout symbol=\"circle\" size=\"5\"/>";
      continue;
    }
    out += "<cs:";
    out += name;
    out += '>';
    out += kNeutralEntry;
    out += "</cs:";
    out += name;
    out += '>';
  }
  out += "</cs:chartStyle>";
  return out;
}

std::string write_colors() {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<cs:colorStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" meth=\"cycle\" id=\"10\">";
  // The loop appends the digit character itself, giving accent1 through accent6 in turn; this only
  // works while the count stays at single digits.
  for (char n = '1'; n <= '6'; ++n) {
    out += "<a:schemeClr val=\"accent";
    out += n;
    out += "\"/>";
  }
  out += "<cs:variation/></cs:colorStyle>";
  return out;
}

}  // namespace tabryn::chartex
