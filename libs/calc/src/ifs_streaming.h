// Conditional aggregation (SUMIF, SUMIFS, COUNTIF, COUNTIFS, AVERAGEIF, AVERAGEIFS, MAXIFS, MINIFS) over large
// reference areas without reading them into arrays: the area's stored cells are walked through the host and
// the sparse kernels of the math family run over them. The results equal the registry's own implementations
// over the arrays the generic path would build, lifting over array criteria included.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tabryn/calc/eval_types.h"
#include "tabryn/functions/families/math.h"
#include "tabryn/functions/function_def.h"

namespace tabryn::calc {

class CallEnv;

// The conditional aggregations that can stream their ranges.
enum class IfsKind : uint8_t { SumIf, AverageIf, CountIf, SumIfs, AverageIfs, CountIfs, MaxIfs, MinIfs, CountBlank };

// The kind of the registry entry named `name`, or nothing for every other function.
std::optional<IfsKind> ifs_kind(std::string_view name) noexcept;

// A range argument seen through its stored cells: the area's whole shape (the cells past the sheet's used
// range are Empty, and counted as such) and the non-empty cells in row-major order.
struct StoredGrid {
  uint64_t rows = 0;
  uint64_t cols = 0;
  // Shared with the run's memo when the area is read again.
  std::shared_ptr<const std::vector<math::SparseCell>> cells;

  math::SparseGrid view() const noexcept {
    return cells ? math::SparseGrid{rows, cols, *cells} : math::SparseGrid{rows, cols, {}};
  }
};

// The operand of the range argument at `position` of a `kind` call as stored cells, when it is one area that
// reading would first clip to the sheet's used range (more than kClipAreaCells cells). The host walks the
// used part with positions; when it declines (array results of the run overlay the sheet, or spilled values
// lie in it) the used part is read instead. Either way the grid keeps the area's whole shape, so criteria
// that match Empty count the cells past the used range too. Nothing means "read it as the generic path
// does": the area is small, or the used part is too large to read. A value range keeps only its numbers and errors, the only cells that can count. An area without
// formula cells walked a second time in an evaluation run is kept, and later walks of it share it.
std::optional<StoredGrid> stream_area(EvalContext& ctx, IfsKind kind, size_t position, const Operand& o);

// One evaluated conditional call: `args` as the generic path builds them (a streamed position holds an Empty
// placeholder), `streamed` with a grid at each position whose stored cells were walked. The call is
// dispatched like the registry entry `def` (criteria arrays lift it element by element).
Value call_ifs_streamed(const functions::FunctionDef& def, IfsKind kind, std::span<const functions::Arg> args,
                        std::vector<std::optional<StoredGrid>> streamed, CallEnv& env);

}  // namespace tabryn::calc
