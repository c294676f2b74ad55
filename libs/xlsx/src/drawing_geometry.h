// Column and row edges of a sheet for placing drawing anchors, shared by the drawing reader and
// writer.
#pragma once

#include "tabryn/core/cell_ref.h"
#include "tabryn/model/geometry.h"
#include "tabryn/model/sheet.h"

namespace tabryn::drawing {

// The edges come from a binary search over the sheet's line records, built once per drawing part:
// a drawing may hold millions of anchors over a sheet with a million row records, and summing the
// records again for every marker would take hours.
struct Geometry {
  LineSizes cols;
  LineSizes rows;

  explicit Geometry(const Sheet& sheet)
      : cols(lines::sizes(sheet.cols, sheet.default_col_width, kMaxCols)),
        rows(lines::sizes(sheet.rows, sheet.default_row_height, kMaxRows)) {}
};

}  // namespace tabryn::drawing
