// The import-wide counters of a binary workbook import: cells and decoded text over all parts.
#pragma once

#include <cstdint>
#include <expected>

#include "tabryn/xlsx/xlsb_read.h"

namespace tabryn::xlsb::detail {

// Adds decoded text (saturating); TooLarge "XLSB decoded text exceeds 64 MiB" past the limit.
inline std::expected<void, XlsxError> count_text(ImportBudget& budget, uint64_t bytes) {
  budget.text_bytes = budget.text_bytes > UINT64_MAX - bytes ? UINT64_MAX : budget.text_bytes + bytes;
  if (budget.text_bytes > kMaxTextBytes) return std::unexpected(XlsxError::too_large("XLSB decoded text exceeds 64 MiB"));
  return {};
}

// One more non-empty cell; TooLarge "XLSB exceeds 1 million imported cells" past the limit.
inline std::expected<void, XlsxError> count_cell(ImportBudget& budget) {
  if (++budget.cells > kMaxCells) return std::unexpected(XlsxError::too_large("XLSB exceeds 1 million imported cells"));
  return {};
}

}  // namespace tabryn::xlsb::detail
