// Composing a job's pages: paper, titles, the grid of cell blocks, headings, objects, headers and
// footers, drawn through the PDF writer.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "print/layout.h"

namespace tabryn::print {

// The PDF of every page of `layouts`, in order, and the number of pages it holds. `title` and `path`
// fill the file and path fields of headers and footers. Never fails: layouts naming a sheet that is
// gone are left out, page entries naming a band that is gone are skipped but still numbered.
std::pair<std::string, size_t> render_pdf(const Workbook& wb, std::span<const PrintLayout> layouts,
                                          std::string_view title, std::string_view path);

}  // namespace tabryn::print
