// The state of one XLSX read, owned by the workbook reader and lent to every reader it calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/model/drawing.h"
#include "tabryn/model/style.h"
#include "tabryn/xlsx/import_warnings.h"
#include "tabryn/xlsx/package.h"

namespace tabryn {

struct XlsxReadContext {
  ImportWarnings warnings;
  // The shared string table; cells of type "s" share these texts, index = position of the `si`.
  std::vector<Value> shared_strings;
  // For each cell format of the styles part, by position, its index in `styles`.
  std::vector<uint32_t> style_map;
  // Differential formats in file order, for conditional formats, filters and tables.
  std::vector<Style> dxf_styles;
  // The indexed palette (0x00RRGGBB); the default 64 colours until the styles part replaces them.
  std::vector<uint32_t> indexed_colors;
  // The style table being built; moved into the workbook at the end.
  StyleTable styles = StyleTable::make_default();
  // Pictures in cells by value-metadata number minus 1 (empty where that metadata is no picture).
  std::vector<std::shared_ptr<const CellPicture>> cell_pictures;
  // Extension ids of the current worksheet's conditional formats and their index in its list.
  std::vector<std::pair<std::string, size_t>> x14_cf_ids;
  Package package;
  // Content types with the budgets of the content kept for saving without being modelled.
  ContentTypes content_types;
  // Person id to display name, for threaded comments.
  std::unordered_map<std::string, std::string> persons;
  // Custom number formats of the styles part, id to code.
  std::unordered_map<uint32_t, std::string> num_fmts;
  // The id of the next table, picture, chart or shape read: the model keeps these ids unique across
  // all of a workbook's objects. Stays at its maximum once there.
  uint32_t next_object_id = 1;
  // The hidden "_xlchart.*" names (lower-cased) with their formulas: extended charts refer to their
  // data through them.
  std::unordered_map<std::string, std::string> chart_names;
  bool date1904 = false;
};

}  // namespace tabryn
