// What a slicer offers and does: the distinct shown values of its table column, which of them its
// selection picks, and its selection put into the sheet's AutoFilter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabryn {
struct Workbook;
struct Slicer;
}  // namespace tabryn

namespace tabryn::slicer {

// The distinct shown texts of the column's data rows, top to bottom, empty texts left out. Texts
// that differ only in ASCII letter case are one item, named by the first; the AutoFilter compares
// values the same way, so an item never hides its own rows. A missing sheet, table or column, or a
// table without data rows, gives none.
std::vector<std::string> slicer_items(const Workbook& book, size_t sheet, std::string_view table,
                                      std::string_view column);
// Each item with whether the slicer's selection picks it (all of them when it has none).
std::vector<std::pair<std::string, bool>> item_states(const std::vector<std::string>& items, const Slicer& slicer);
// Puts the selection of slicer `id` into its column's AutoFilter criterion (creating an AutoFilter
// over the table when the sheet has none) and filters the sheet again. A missing slicer, table or
// column changes nothing.
void apply_slicer(Workbook& book, size_t sheet, uint32_t id);

}  // namespace tabryn::slicer
