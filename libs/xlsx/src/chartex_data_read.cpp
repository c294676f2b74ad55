// Chart-ex data elements. Writers put a dimension's role in "type"; the first such attribute is the
// one that counts, as for every attribute read through the tree.
#include "tabryn/xlsx/chartex_data_read.h"

#include <initializer_list>
#include <string_view>

#include "tabryn/core/text.h"
#include "tabryn/xlsx/formula_text.h"

namespace tabryn::chartex {

namespace {

// The first child named `name` whose type is one of `roles`.
const XmlElement* dimension_of(const XmlElement& data, std::string_view name,
                               std::initializer_list<std::string_view> roles) {
  for (const XmlElement& c : data.children) {
    if (c.name != name) continue;
    const auto type = c.attr("type");
    if (!type) continue;
    for (std::string_view role : roles) {
      if (*type == role) return &c;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> read_dimension_formula(const XmlElement& dimension) {
  const XmlElement* f = dimension.child("f");
  if (!f) return std::nullopt;
  std::string_view text = core::trim_white_space(f->text);
  if (text.starts_with('=')) text.remove_prefix(1);
  return xlsx::formula_from_file(text);
}

DataRecord read_data(const XmlElement& data) {
  DataRecord record;
  record.id = std::string(data.attr("id").value_or(""));
  const XmlElement* categories = dimension_of(data, "strDim", {"cat", "x"});
  if (!categories) categories = dimension_of(data, "numDim", {"x", "cat"});
  if (categories) record.categories = read_dimension_formula(*categories);
  if (const XmlElement* values = dimension_of(data, "numDim", {"y", "size", "val"})) {
    record.values = read_dimension_formula(*values);
  }
  return record;
}

}  // namespace tabryn::chartex
