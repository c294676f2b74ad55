// Reading the drawing part of a worksheet into the sheet's pictures, charts and shapes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tabryn/model/drawing.h"
#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
struct Sheet;
struct XlsxReadContext;
}  // namespace tabryn

namespace tabryn::drawing {

// Largest picture part read into a sheet.
inline constexpr uint64_t kMaxPictureBytes = 536870912;

// Reads the drawing part `part_name` and appends its pictures, shapes (ink strokes first) and charts
// to `sheet` in document order, each with the next id of the context's object counter. Markers
// become anchors through the sheet's column widths and row heights, so read them first. Content the
// model cannot hold (groups, embedded objects, linked pictures, charts without a readable plot) is
// reported and skipped; a missing or damaged drawing part is reported by the part reader. Fails only
// with the package's own errors (a part too large, the package's budget spent).
std::expected<void, XlsxError> read(XlsxReadContext& context, std::string_view part_name, Sheet& sheet);

// The anchor of a `twoCellAnchor`, `oneCellAnchor` or `absoluteAnchor` element on `sheet`; nothing
// for other elements and for cell anchors without `from`.
std::optional<Anchor> read_anchor(const XmlElement& element, const Sheet& sheet);

// The mime of a picture part by its extension (ASCII case ignored), "application/octet-stream" for
// unknown ones.
std::string_view mime_of_part(std::string_view part_name);

// The hidden "_xlchart.*" names of a workbook part (lower-cased) with their formulas in engine form:
// what the references of extended charts stand for.
std::unordered_map<std::string, std::string> chart_data_names(const XmlElement& workbook);

}  // namespace tabryn::drawing
