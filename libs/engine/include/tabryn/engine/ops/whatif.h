// What-if evaluation: what some cells would show if other cells held given values, computed on a
// scratch copy so that the document's workbook, calculation state, history and selection never
// change. Goal seek, data tables, the scenario summary and the solver build one context per run and
// evaluate it as often as they need.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include <string_view>
#include <utility>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/edit_tx.h"
#include "tabryn/model/workbook.h"

namespace tabryn {

struct CalcState;
class Document;

struct WhatIfInput {
  uint64_t sheet = 0;
  uint32_t row = 0;
  uint32_t col = 0;
  Value value;
};

struct WhatIfOutput {
  uint64_t sheet = 0;
  uint32_t row = 0;
  uint32_t col = 0;
};

// A scratch pair owned by one command run: a copy of the document's workbook (sheets shared until
// written) in Automatic calculation mode, which stays unchanged, and a copy of its calculation
// state, which every evaluation updates.
struct WhatIfContext {
  Workbook book;
  std::unique_ptr<CalcState> calc;

  // Copies the document's workbook (mode set to Automatic) and every member of its calculation state.
  static WhatIfContext from_document(const Document& doc);
  // The same over a workbook whose calculation state is fresh.
  static WhatIfContext from_workbook(const Workbook& book);

  WhatIfContext(Workbook b, std::unique_ptr<CalcState> c);
  WhatIfContext(WhatIfContext&&) noexcept;
  WhatIfContext& operator=(WhatIfContext&&) noexcept;
  ~WhatIfContext();
};

// The incremental recalculation an evaluation runs after writing its inputs.
using WhatIfRecalc = std::function<void(CalcState&, Workbook&, std::span<const ChangedCell>)>;

namespace whatif {

// The value of each output after writing the inputs into a fresh copy of the context's workbook
// (each as a constant with the position's effective style; an input on a missing sheet is skipped)
// and recalculating incrementally from them. An output on a missing sheet reads Empty. Nothing
// written survives into the next evaluation.
std::vector<Value> recalc_with_inputs(WhatIfContext& ctx, std::span<const WhatIfInput> inputs,
                                      std::span<const WhatIfOutput> outputs);
// The same with the recalculation given.
std::vector<Value> recalc_with_inputs_using(WhatIfContext& ctx, std::span<const WhatIfInput> inputs,
                                            std::span<const WhatIfOutput> outputs, const WhatIfRecalc& recalc);

// A trial number as goal seek and the solver write it: #NUM! when not finite, 0 for negative zero.
Value trial_value(double x) noexcept;

// A range text with an optional sheet prefix ("Data!B2:C9"; no prefix: the active sheet) resolved to
// (sheet index, range). A range reaching the last row or column ("A:C", "1:3") is cut to the sheet's
// used range, shrinking to its first cell when nothing is used there. Errors name `command_id`:
// "no sheet named `{}`", "not a range: `{}`".
std::expected<std::pair<size_t, RangeRef>, CmdError> resolve_sheet_range(const Workbook& book, std::string_view text,
                                                                         std::string_view command_id);

}  // namespace whatif

}  // namespace tabryn
