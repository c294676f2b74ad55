// The rectangle a range read covers, worked out apart from the read, so that a caller can split a
// large read into blocks that each stay within the read limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/cmd_error.h"

namespace tabryn {
class Engine;
}

namespace tabryn::inspect {

// Cells one "sheet.read" reads at most.
inline constexpr uint64_t kMaxReadCells = 1000000;

struct ReadRange {
  size_t sheet = 0;              // index in the active document's workbook
  std::optional<RangeRef> rect;  // nothing: no "range" was given and the sheet holds no cell
};

// The sheet and rectangle "sheet.read" reads for `params`: the first range of "range" (whole rows
// or columns cut to the used range, or the first cell when they miss it), else the used range. The
// errors are the sheet and range look-up errors; the size is not checked here.
std::expected<ReadRange, CmdError> read_range(const Engine& engine, const nlohmann::json& params);

}  // namespace tabryn::inspect
