// The "data" elements of a chart-ex part (waterfall, funnel, treemap, sunburst and the other newer
// chart kinds): each names the cell ranges of one series' categories and values.
#pragma once

#include <optional>
#include <string>

#include "tabryn/xlsx/xml_tree.h"

namespace tabryn::chartex {

// What one "data" element holds; series refer to it by `id`.
struct DataRecord {
  std::string id;                         // the "id" attribute as written, empty when missing
  std::optional<std::string> categories;  // formula of the category dimension, engine form
  std::optional<std::string> values;      // formula of the value dimension, engine form
  bool operator==(const DataRecord&) const = default;
};

// The formula of a dimension element ("strDim" or "numDim"): the text of its first "f" child trimmed
// of white space, one leading "=" dropped, in engine form; nothing without an "f" child.
std::optional<std::string> read_dimension_formula(const XmlElement& dimension);

// Reads one "data" element. The categories come from the first "strDim" whose first "type" attribute
// is "cat" or "x", else the first "numDim" whose type is "x" or "cat"; the values from the first
// "numDim" whose type is "y", "size" or "val". Types are compared exactly. A chosen dimension without
// a formula gives nothing and no other dimension is tried. Never fails.
DataRecord read_data(const XmlElement& data);

}  // namespace tabryn::chartex
