// Conditional formats of a worksheet as the file holds them: the written priorities, one
// conditionalFormatting element per format, the cfRule of every rule kind with the formulas
// generated for text, blank, error and time-period rules, and the data-bar extension.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/model/cond_format.h"
#include "tabryn/model/style.h"

namespace tabryn::xlsx {

// Appends `<formula>` + the formula in file form, escaped + `</formula>`, with nothing around it.
void write_formula_element(std::string& out, std::string_view formula);

// The written priority of each conditional format, by list position: 1, 2, 3 ... in the order of
// their stored priorities (a stable sort, so equal priorities keep list order). Formats without
// ranges take a number too.
std::vector<uint32_t> written_priorities(std::span<const CondFormat> formats);

// The whole cfRule element of one conditional format with its written priority; rules with a
// style intern it into `dxfs`. Never fails.
std::string write_conditional_formats(const CondFormat& format, uint32_t priority, std::vector<Style>& dxfs);

// The data bars that need the extension (ranges present, solid fill), in list order, with their
// written priority (1 when the table has none for the position).
std::vector<std::pair<const CondFormat*, uint32_t>> collect_x14_data_bars(std::span<const CondFormat> formats,
                                                                         std::span<const uint32_t> priorities);

// "{00000000-0000-0000-0000-" + the priority as 12 decimal digits + "}".
std::string data_bar_extension_id(uint32_t priority);

// The conditionalFormatting elements of a sheet, in list order, formats without ranges left out.
void write_conditional_formatting(std::string& out, std::span<const CondFormat> formats,
                                  std::span<const uint32_t> priorities, std::vector<Style>& dxfs);
// The extension `ext` element for the data bars; nothing when the list is empty.
void write_data_bar_extension(std::string& out, std::span<const std::pair<const CondFormat*, uint32_t>> bars);

}  // namespace tabryn::xlsx
