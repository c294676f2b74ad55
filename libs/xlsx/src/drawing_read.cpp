// The drawing part reader: anchors in sheet units, pictures from their image parts, shapes and ink
// strokes, and chart frames read through the classic or the extended chart reader.
#include "tabryn/xlsx/drawing_read.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "drawing_geometry.h"
#include "tabryn/model/geometry.h"
#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/alternate_content.h"
#include "tabryn/xlsx/chart_part.h"
#include "tabryn/xlsx/chartex_part.h"
#include "tabryn/xlsx/drawing_part.h"
#include "tabryn/xlsx/formula_text.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/read_context.h"
#include "tabryn/xlsx/reader_ops.h"

namespace tabryn::drawing {

namespace {

// These are the highest zero-based column and row indices a marker may name. read_marker clamps to
// them, so negative or oversized values land on the sheet's edge.
constexpr int64_t kLastColumn = 16383;
constexpr int64_t kLastRow = 1048575;

// Warning texts for drawing content that is skipped rather than treated as an error.
constexpr std::string_view kGroupSkipped = "grouped shapes are not supported and were skipped";
constexpr std::string_view kEmbeddedSkipped = "an embedded object (SmartArt, OLE\u2026) was skipped";
constexpr std::string_view kChartExWithoutPart =
    "a histogram, waterfall, treemap\u2026 chart without its chart part was skipped";
constexpr std::string_view kLinkedPicture = "a linked (not embedded) picture was skipped";

// EMU as sheet units: clamped to ±10,000,000 and raised to 0 when negative.
float units_from_emu(int64_t emu) {
  // Clamping in double before narrowing keeps very large EMU counts from overflowing float. A zero
  // or negative result, such as -5000 EMU, becomes 0.
  const double units = std::clamp(double(emu) / kEmuPerUnit, -kMaxUnits, kMaxUnits);
  return units > 0 ? static_cast<float>(units) : 0.0f;
}

// A missing child or unparsable text reads as 0, so a marker with no col element anchors at column
// 0.
int64_t child_integer(const XmlElement& e, std::string_view name) {
  const XmlElement* c = e.child(name);
  if (!c) return 0;
  return xml::parse_i64(c->text).value_or(0);
}

// A cell position read from a from or to element, plus offsets in sheet units inside that cell.
struct Marker {
  uint32_t col = 0;
  uint32_t row = 0;
  float col_off = 0;
  float row_off = 0;
};

Marker read_marker(const XmlElement& e) {
  Marker m;
  m.col = static_cast<uint32_t>(std::clamp<int64_t>(child_integer(e, "col"), 0, kLastColumn));
  m.row = static_cast<uint32_t>(std::clamp<int64_t>(child_integer(e, "row"), 0, kLastRow));
  // Offsets pass through units_from_emu, so a negative offset becomes 0 rather than reaching back
  // into the previous cell.
  m.col_off = units_from_emu(child_integer(e, "colOff"));
  m.row_off = units_from_emu(child_integer(e, "rowOff"));
  return m;
}

// With no ext child the anchor keeps the width and height it already had.
void read_extent(const XmlElement& e, Anchor& a) {
  const XmlElement* ext = e.child("ext");
  if (!ext) return;
  a.width = units_from_emu(ext->attr_i64("cx").value_or(0));
  a.height = units_from_emu(ext->attr_i64("cy").value_or(0));
}

// Makes a difference of two positions into a size that is never negative, so a "to" that lies
// before "from" gives 0.
float positive(double v) { return v > 0 ? static_cast<float>(v) : 0.0f; }

// Returns nullopt for any other element name, and for a cell anchor without from. A two-cell
// anchor's size is the distance between its from and to edges. If offset_of gives the left edges
// of 64-unit columns, from column 1 offset 10 and to column 3 offset 0 give (192+0)-(64+10)=118. A
// missing to measures from to itself and gives 0.
std::optional<Anchor> anchor_of(const XmlElement& e, const Geometry& g) {
  Anchor a;
  if (e.name == "twoCellAnchor" || e.name == "oneCellAnchor") {
    const XmlElement* from_el = e.child("from");
    if (!from_el) return std::nullopt;
    const Marker from = read_marker(*from_el);
    a.cell = {from.row, from.col};
    a.dx = from.col_off;
    a.dy = from.row_off;
    // A one-cell anchor takes its size from ext and ignores any to element.
    if (e.name == "oneCellAnchor") {
      read_extent(e, a);
      a.mode = AnchorMode::MoveOnly;
      return a;
    }
    const XmlElement* to_el = e.child("to");
    const Marker to = to_el ? read_marker(*to_el) : from;
    a.width = positive((g.cols.offset_of(to.col) + to.col_off) - (g.cols.offset_of(from.col) + from.col_off));
    a.height = positive((g.rows.offset_of(to.row) + to.row_off) - (g.rows.offset_of(from.row) + from.row_off));
    // A missing editAs, or any value other than oneCell or absolute, gives MoveAndSize.
    const auto edit_as = e.attr("editAs");
    a.mode = edit_as == "oneCell"    ? AnchorMode::MoveOnly
             : edit_as == "absolute" ? AnchorMode::Absolute
                                     : AnchorMode::MoveAndSize;
    return a;
  }
  // index_at finds the cell that holds the absolute position, and the remainder becomes the offset
  // inside that cell. positive keeps the offset at 0 if the cell edge lies past the position.
  if (e.name == "absoluteAnchor") {
    double x = 0;
    double y = 0;
    if (const XmlElement* pos = e.child("pos")) {
      x = units_from_emu(pos->attr_i64("x").value_or(0));
      y = units_from_emu(pos->attr_i64("y").value_or(0));
    }
    const uint32_t col = g.cols.index_at(x);
    const uint32_t row = g.rows.index_at(y);
    a.cell = {row, col};
    a.dx = positive(x - g.cols.offset_of(col));
    a.dy = positive(y - g.rows.offset_of(row));
    read_extent(e, a);
    a.mode = AnchorMode::Absolute;
    return a;
  }
  return std::nullopt;
}

// Hands out consecutive ids from the context. At the uint32 maximum the counter stops, so every
// later object gets that same id.
uint32_t take_id(XlsxReadContext& context) {
  const uint32_t id = context.next_object_id;
  if (context.next_object_id != std::numeric_limits<uint32_t>::max()) ++context.next_object_id;
  return id;
}

// The relationship of that id, internal ones only when asked.
const Relationship* find_rel(std::span<const Relationship> rels, std::string_view id, bool internal_only) {
  // The first match wins. With internal_only, an external relationship with that id is passed over
  // and the search goes on.
  for (const Relationship& r : rels) {
    if (r.id == id && !(internal_only && r.external)) return &r;
  }
  return nullptr;
}

// Extended charts name their data by hidden names; put the references they stand for back.
void resolve_chart_names(const XlsxReadContext& context, Chart& chart) {
  // chart_data_names stores lower-case keys, so each reference is trimmed and lower-cased before
  // lookup. Text with no match stays as it is.
  if (context.chart_names.empty()) return;
  auto resolve = [&](std::string& text) {
    const auto it = context.chart_names.find(core::ascii_lower(core::trim_white_space(text)));
    if (it != context.chart_names.end()) text = it->second;
  };
  for (Series& s : chart.series) {
    resolve(s.values);
    if (s.categories) resolve(*s.categories);
    if (s.name) resolve(*s.name);
  }
}

// A blip without an embed attribute is skipped with no warning. An embed id with no internal
// relationship gives the linked-picture warning. A package read error is returned and stops the
// drawing; an absent part only warns.
std::expected<void, XlsxError> read_picture(XlsxReadContext& context, const XmlElement& pic,
                                            std::span<const Relationship> rels, const Anchor& anchor, Sheet& sheet) {
  const XmlElement* blip = pic.descend({"blipFill", "blip"});
  const auto embed = blip ? blip->attr("embed") : std::nullopt;
  if (!embed) return {};
  const Relationship* rel = find_rel(rels, *embed, true);
  if (!rel) {
    xlsx::warnings_push_str(context.warnings, kLinkedPicture);
    return {};
  }
  // The outer result carries read errors. The inner value is empty when the part is not in the
  // package.
  auto bytes = package::read_part(context.package, rel->target, kMaxPictureBytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) {
    xlsx::warnings_push(context.warnings, fmt::format("missing picture {}", rel->target));
    return {};
  }
  Image image;
  // The id is taken only after the picture bytes are in hand, so a skipped picture uses no id.
  image.id = take_id(context);
  image.anchor = anchor;
  const std::string& data = **bytes;
  image.data = SharedBytes(std::vector<uint8_t>(data.begin(), data.end()));
  // The MIME type comes from the target's file extension, not from the bytes.
  image.mime = std::string(mime_of_part(rel->target));
  if (const XmlElement* c = pic.descend({"nvPicPr", "cNvPr"})) image.alt = std::string(c->attr("descr").value_or(""));
  sheet.images.push_back(std::move(image));
  return {};
}

// Uses the first chart child that has an id. Only a uri containing "chartex" selects the extended
// reader. When there is no chart id, a uri containing "chartex" or "chartEx" gives the
// chart-without-part warning, and any other uri gives the embedded-object warning.
std::expected<void, XlsxError> read_frame(XlsxReadContext& context, const XmlElement& frame,
                                          std::span<const Relationship> rels, const Anchor& anchor, Sheet& sheet) {
  const XmlElement* data = frame.descend({"graphic", "graphicData"});
  if (!data) return {};
  const std::string_view uri = data->attr("uri").value_or("");
  std::optional<std::string_view> chart_id;
  for (const XmlElement& c : data->children) {
    if (c.name == "chart" && c.attr("id")) {
      chart_id = c.attr("id");
      break;
    }
  }
  const bool extended = uri.find("chartex") != std::string_view::npos;
  if (!chart_id) {
    const bool ex_named = extended || uri.find("chartEx") != std::string_view::npos;
    xlsx::warnings_push_str(context.warnings, ex_named ? kChartExWithoutPart : kEmbeddedSkipped);
    return {};
  }
  const Relationship* rel = find_rel(rels, *chart_id, false);
  // A chart id with no relationship, or a chart part that is absent, is skipped without a warning.
  if (!rel) return {};
  auto root = xlsx::require_part(context, rel->target);
  if (!root) return std::unexpected(std::move(root.error()));
  if (!*root) return {};
  std::optional<Chart> chart = extended ? chartex::read(**root) : chart::read(**root);
  if (!chart) {
    xlsx::warnings_push(context.warnings, fmt::format("chart {} has no supported plot and was skipped", rel->target));
    return {};
  }
  // Only extended charts refer to their data by hidden names, so only they are resolved.
  if (extended) resolve_chart_names(context, *chart);
  chart->id = take_id(context);
  chart->anchor = anchor;
  sheet.charts.push_back(std::move(*chart));
  return {};
}

// Dispatches one anchored element by its name; any other name is ignored. A shape without spPr is
// skipped. Otherwise the ink-stroke reader is tried first, and read_shape takes whatever it
// rejects.
std::expected<void, XlsxError> read_content(XlsxReadContext& context, const XmlElement& e,
                                            std::span<const Relationship> rels, const Anchor& anchor, Sheet& sheet) {
  if (e.name == "pic") return read_picture(context, e, rels, anchor, sheet);
  if (e.name == "graphicFrame") return read_frame(context, e, rels, anchor, sheet);
  if (e.name == "grpSp") {
    xlsx::warnings_push_str(context.warnings, kGroupSkipped);
    return {};
  }
  if (e.name == "sp" || e.name == "cxnSp") {
    if (!e.child("spPr")) return {};
    std::optional<Shape> shape = read_ink_stroke(e, anchor);
    if (!shape) shape = read_shape(e, anchor);
    shape->id = take_id(context);
    sheet.shapes.push_back(std::move(*shape));
  }
  return {};
}

}  // namespace

// Each call builds a fresh Geometry from the sheet's line records. read, by contrast, builds one
// for all anchors of a part.
std::optional<Anchor> read_anchor(const XmlElement& element, const Sheet& sheet) {
  return anchor_of(element, Geometry(sheet));
}

// Takes the text after the last dot, or the whole name when there is no dot, and lower-cases it.
// So "image1.PNG" gives image/png. Unknown extensions give application/octet-stream.
std::string_view mime_of_part(std::string_view part_name) {
  const size_t dot = part_name.rfind('.');
  const std::string ext = core::ascii_lower(dot == std::string_view::npos ? part_name : part_name.substr(dot + 1));
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpe" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "bmp") return "image/bmp";
  if (ext == "tif" || ext == "tiff") return "image/tiff";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "emf") return "image/x-emf";
  if (ext == "wmf") return "image/x-wmf";
  if (ext == "webp") return "image/webp";
  return "application/octet-stream";
}

// Keeps defined names that begin with "_xlchart." in any case, keyed in lower case, each mapped to
// its text as converted by formula_from_file. try_emplace keeps the first of any duplicate names.
std::unordered_map<std::string, std::string> chart_data_names(const XmlElement& workbook) {
  std::unordered_map<std::string, std::string> out;
  const XmlElement* names = workbook.child("definedNames");
  if (!names) return out;
  for (const XmlElement& e : names->children) {
    if (e.name != "definedName") continue;
    const auto name = e.attr("name");
    if (!name) continue;
    std::string lower = core::ascii_lower(*name);
    if (!lower.starts_with("_xlchart.")) continue;
    out.try_emplace(std::move(lower), xlsx::formula_from_file(core::trim_white_space(e.text)));
  }
  return out;
}

// An absent part counts as success and adds nothing. An error from the part, its relationships or
// any content is returned at once, and anything already added stays in the sheet. Children that
// are not anchors are skipped, and alternate content inside each anchor is expanded before
// dispatch.
std::expected<void, XlsxError> read(XlsxReadContext& context, std::string_view part_name, Sheet& sheet) {
  auto root = xlsx::require_part(context, part_name);
  if (!root) return std::unexpected(std::move(root.error()));
  if (!*root) return {};
  auto rels = package::read_rels(context.package, part_name);
  if (!rels) return std::unexpected(std::move(rels.error()));
  const Geometry geometry(sheet);
  for (const XmlElement& e : (**root).children) {
    const auto anchor = anchor_of(e, geometry);
    if (!anchor) continue;
    for (const XmlElement* content : expand_alternate_content(e.children)) {
      if (auto ok = read_content(context, *content, *rels, *anchor, sheet); !ok) return ok;
    }
  }
  return {};
}

}  // namespace tabryn::drawing
