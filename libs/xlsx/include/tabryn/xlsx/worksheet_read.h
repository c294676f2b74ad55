// One worksheet part into a Sheet: rows and cells streamed to the sheet data reader while the part
// is parsed, then the elements around them (columns, defaults, merges, protection, filters, views,
// page setup and extensions).
#pragma once

#include <expected>
#include <string_view>

#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/read_context.h"

namespace tabryn::xlsx {

// Pixels of a column width in characters: trunc(((min(w, 255) * 256 + 18) / 256) * 7).
float column_width_pixels(double width);

// The sheet named `name` from the part at `part_path`. A damaged part keeps the rows read before
// the damage and reports it; an absent part is NotSpreadsheet "missing part {path}"; package errors
// pass through.
std::expected<Sheet, XlsxError> read_worksheet(XlsxReadContext& context, std::string_view part_path,
                                               std::string_view name);

}  // namespace tabryn::xlsx
