// The drawing part of a sheet: every object in a two-cell anchor, pictures, chart frames (extended
// charts behind alternate content with a text-box fallback), shapes and ink strokes.
#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "drawing_geometry.h"
#include "tabryn/model/geometry.h"
#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/drawing_part.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::drawing {

namespace {


// Serializes the drawing part of a sheet. write starts with the XML header and namespaces below,
// then handles each object in order: it computes a two-cell anchor from the sheet's row and column
// sizes, writes a picture, chart frame, ink stroke or shape inside it, and closes the anchor. The
// Geometry is built once per call and shared by every anchor. Extended chart kinds are wrapped in
// alternate content whose fallback is a plain text box. Two helpers map a MIME type or leading
// bytes to a file suffix, and a suffix back to a content type.
constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">";

// A position along one axis: the row or column index, and how far past that line's start the point
// lies.
struct Marker {
  uint32_t index = 0;
  double offset = 0;  // sheet units into the line
};

// Turns negatives and zero into 0.0 so offsets and extents never move an edge backwards. NaN also
// fails v > 0 and becomes 0.0.
double positive(double v) { return v > 0 ? v : 0.0; }

// The line holding the far edge of an object that starts `near` units into line `first`.
Marker far_marker(const LineSizes& lines, uint32_t first, double near, double extent) {
  // The absolute far edge is the start of line `first`, plus the near offset, plus the clamped
  // extent. For example, if column 2 starts at 100, with near 10 and extent 50, the edge is 160,
  // and index_at finds the column that contains 160.
  const double edge = lines.offset_of(first) + near + positive(extent);
  Marker m;
  m.index = lines.index_at(edge);
  // The offset within the found line is clamped to zero, so a far marker never reports a negative
  // offset.
  m.offset = positive(edge - lines.offset_of(m.index));
  return m;
}

// Builds the opening and closing tags of a two-cell anchor. The from marker is the anchor cell
// plus its clamped dx/dy offsets; far_marker finds the to marker from the width and height.
AnchorText anchor_text(const Geometry& g, const Anchor& anchor) {
  const uint32_t col = anchor.cell.col;
  const uint32_t row = anchor.cell.row;
  const Marker to_col = far_marker(g.cols, col, double(anchor.dx), double(anchor.width));
  const Marker to_row = far_marker(g.rows, row, double(anchor.dy), double(anchor.height));
  std::string_view edit_as;
  // MoveAndSize writes no editAs attribute, which leaves the element at its default two-cell
  // behaviour.
  switch (anchor.mode) {
    case AnchorMode::MoveAndSize: break;
    case AnchorMode::MoveOnly: edit_as = " editAs=\"oneCell\""; break;
    case AnchorMode::Absolute: edit_as = " editAs=\"absolute\""; break;
  }
  AnchorText t;
  // Every offset is converted from sheet units to EMU. The from offsets are clamped the same way
  // far_marker clamps its inputs.
  t.open = fmt::format(
      "<xdr:twoCellAnchor{}><xdr:from><xdr:col>{}</xdr:col><xdr:colOff>{}</xdr:colOff><xdr:row>{}</xdr:row>"
      "<xdr:rowOff>{}</xdr:rowOff></xdr:from><xdr:to><xdr:col>{}</xdr:col><xdr:colOff>{}</xdr:colOff>"
      "<xdr:row>{}</xdr:row><xdr:rowOff>{}</xdr:rowOff></xdr:to>",
      edit_as, col, emu_from_units(positive(anchor.dx)), row, emu_from_units(positive(anchor.dy)), to_col.index,
      emu_from_units(to_col.offset), to_row.index, emu_from_units(to_row.offset));
  t.close = "</xdr:twoCellAnchor>";
  return t;
}

// id is the drawing-wide object id, number appears only in the display name, and rel_id names the
// relationship to the image file. Both the alt text and the rel id are escaped as attributes.
void write_picture(std::string& out, const Image& image, uint32_t id, uint32_t number, std::string_view rel_id) {
  fmt::format_to(std::back_inserter(out),
                 "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"{}\" name=\"Picture {}\" descr=\"{}\"/><xdr:cNvPicPr>"
                 "<a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"{}\"/>"
                 "<a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr>",
                 id, number, xml::escape_attr(image.alt), xml::escape_attr(rel_id));
  // Position and size come from the same anchor that produced the enclosing two-cell anchor.
  out += write_xfrm(image.anchor, "a:xfrm");
  out += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>";
}

// Standard chart kinds get a single graphic frame that points at the chart relationship. Extended
// kinds go inside mc:AlternateContent: readers that understand the chartex namespace take the
// Choice branch, and others render the Fallback text box.
void write_chart_frame(std::string& out, const Chart& chart, uint32_t id, uint32_t number, std::string_view rel_id) {
  // Both paths use this head; in the extended path it sits inside the Choice branch.
  const std::string frame_head = fmt::format(
      "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"{}\" name=\"Chart {}\"/>"
      "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>",
      id, number);
  if (!is_extended_chart(chart.kind)) {
    out += frame_head;
    out += write_xfrm(chart.anchor, "xdr:xfrm");
    out += "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart r:id=\"";
    xml::append_escaped_attr(out, rel_id);
    out += "\"/></a:graphicData></a:graphic></xdr:graphicFrame>";
    return;
  }
  // Funnel charts declare the cx2 prefix and namespace in Requires; all other extended kinds use
  // cx1.
  const bool funnel = chart.kind == ChartKind::Funnel;
  const std::string_view prefix = funnel ? "cx2" : "cx1";
  const std::string_view ns = funnel ? "http://schemas.microsoft.com/office/drawing/2015/10/21/chartex"
                                     : "http://schemas.microsoft.com/office/drawing/2015/9/8/chartex";
  fmt::format_to(std::back_inserter(out),
                 "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
                 "<mc:Choice xmlns:{0}=\"{1}\" Requires=\"{0}\">",
                 prefix, ns);
  out += frame_head;
  out += write_xfrm(chart.anchor, "xdr:xfrm");
  out +=
      "<a:graphic><a:graphicData uri=\"http://schemas.microsoft.com/office/drawing/2014/chartex\"><cx:chart "
      "xmlns:cx=\"http://schemas.microsoft.com/office/drawing/2014/chartex\" r:id=\"";
  xml::append_escaped_attr(out, rel_id);
  // The fallback shape uses id 0 and an empty name, and locks text editing.
  out +=
      "\"/></a:graphicData></a:graphic></xdr:graphicFrame></mc:Choice><mc:Fallback><xdr:sp macro=\"\" "
      "textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"0\" name=\"\"/><xdr:cNvSpPr><a:spLocks noTextEdit=\"1\"/>"
      "</xdr:cNvSpPr></xdr:nvSpPr><xdr:spPr>";
  out += write_xfrm(chart.anchor, "a:xfrm");
  out +=
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr><xdr:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r>"
      "<a:rPr lang=\"en-US\"/><a:t>This chart type can't be shown by this application.</a:t></a:r></a:p>"
      "</xdr:txBody></xdr:sp></mc:Fallback></mc:AlternateContent>";
}

// Returns the anchor of whichever pointer the variant holds. A variant holding neither an image
// nor a chart must hold a shape; otherwise std::get throws std::bad_variant_access.
const Anchor& anchor_of(const DrawingObject& o) {
  if (const auto* i = std::get_if<const Image*>(&o.object)) return (*i)->anchor;
  if (const auto* c = std::get_if<const Chart*>(&o.object)) return (*c)->anchor;
  return std::get<const Shape*>(o.object)->anchor;
}

}  // namespace

// These kinds take the chartex path in write_chart_frame; every other kind gets the standard chart
// frame.
bool is_extended_chart(ChartKind kind) {
  switch (kind) {
    case ChartKind::Histogram:
    case ChartKind::Waterfall:
    case ChartKind::Funnel:
    case ChartKind::Treemap:
    case ChartKind::Sunburst:
    case ChartKind::BoxWhisker: return true;
    default: return false;
  }
}

// Builds a new Geometry from the sheet on every call, unlike write, which builds one and reuses it
// for all objects.
AnchorText write_anchor(const Sheet& sheet, const Anchor& anchor) { return anchor_text(Geometry(sheet), anchor); }

std::string write(const Sheet& sheet, const Theme& theme, std::span<const DrawingObject> objects) {
  std::string out(kHeader);
  const Geometry geometry(sheet);
  for (size_t p = 0; p < objects.size(); ++p) {
    const DrawingObject& o = objects[p];
    // Ids start at 2 and display numbers at 1, both by position, and saturate at UINT32_MAX. For
    // example, the third object (p = 2) gets id 4 and is named Picture 3 or Chart 3.
    const auto id = static_cast<uint32_t>(std::min<size_t>(p + 2, UINT32_MAX));
    const auto number = static_cast<uint32_t>(std::min<size_t>(p + 1, UINT32_MAX));
    const AnchorText anchor = anchor_text(geometry, anchor_of(o));
    out += anchor.open;
    if (const auto* image = std::get_if<const Image*>(&o.object)) {
      write_picture(out, **image, id, number, o.rel_id);
    } else if (const auto* chart = std::get_if<const Chart*>(&o.object)) {
      write_chart_frame(out, **chart, id, number, o.rel_id);
    } else {
      const Shape& shape = *std::get<const Shape*>(o.object);
      // A shape that write_ink_stroke turns into ink markup is written as ink; any other shape
      // goes through the general shape writer.
      if (auto ink = write_ink_stroke(shape, id, theme)) {
        out += *ink;
      } else {
        out += write_shape(shape, id, number, theme);
      }
    }
    // Empty client data ends each anchor's content before its closing tag.
    out += "<xdr:clientData/>";
    out += anchor.close;
  }
  out += "</xdr:wsDr>";
  return out;
}

// A known MIME type wins, compared case-insensitively. Otherwise the leading bytes are sniffed,
// and anything unrecognized defaults to png.
std::string_view image_extension(std::string_view mime, std::span<const uint8_t> bytes) {
  const std::string m = core::ascii_lower(mime);
  if (m == "image/png") return "png";
  if (m == "image/jpeg" || m == "image/jpg") return "jpeg";
  if (m == "image/gif") return "gif";
  if (m == "image/bmp") return "bmp";
  if (m == "image/tiff") return "tiff";
  if (m == "image/webp") return "webp";
  if (m == "image/x-emf") return "emf";
  if (m == "image/x-wmf") return "wmf";
  if (m == "image/svg+xml") return "svg";
  // This is tested before the size check, so a two- or three-byte buffer that starts FF D8 still
  // maps to jpeg.
  const bool jpeg = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
  if (bytes.size() >= 4) {
    if (bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47) return "png";
    if (jpeg) return "jpeg";
    if (bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F' && bytes[3] == '8') return "gif";
    // Four or more bytes that match no signature default to png, and so does a shorter buffer
    // (including an empty one) without the JPEG marker.
    return "png";
  }
  return jpeg ? "jpeg" : "png";
}

// Reverses the suffixes that image_extension returns. Unknown extensions, and png itself, map to
// image/png.
std::string_view image_content_type(std::string_view extension) {
  if (extension == "gif") return "image/gif";
  if (extension == "bmp") return "image/bmp";
  if (extension == "svg") return "image/svg+xml";
  if (extension == "emf") return "image/x-emf";
  if (extension == "wmf") return "image/x-wmf";
  if (extension == "jpeg") return "image/jpeg";
  if (extension == "tiff") return "image/tiff";
  if (extension == "webp") return "image/webp";
  return "image/png";
}

}  // namespace tabryn::drawing
