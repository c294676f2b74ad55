// The view and print settings of a worksheet: tab colour, the first sheet view (flags, zoom, frozen
// panes, scroll position, active cell) and the page setup, margins, print options, header and
// footer and page breaks. Nothing is reported; unreadable values leave their field unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
struct Sheet;
}

namespace tabryn::xlsx {

// `sheetPr`: the tab colour; gives the fit-to-page flag.
bool read_sheet_pr(const XmlElement& sheet_pr, std::span<const uint32_t> palette, Sheet& sheet);
// `sheetViews`: the first `sheetView`.
void read_sheet_view(const XmlElement& sheet_views, Sheet& sheet);
void read_page_setup(const XmlElement& page_setup, bool fit_to_page, Sheet& sheet);
void read_page_margins(const XmlElement& margins, Sheet& sheet);
void read_print_options(const XmlElement& options, Sheet& sheet);
void read_header_footer(const XmlElement& header_footer, Sheet& sheet);
// The `id` of every `brk` child from 1 to `max_id`, in document order.
std::vector<uint32_t> collect_breaks(const XmlElement& breaks, uint32_t max_id);

}  // namespace tabryn::xlsx
