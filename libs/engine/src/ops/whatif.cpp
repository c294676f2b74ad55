/*
 * Runs what-if trials on a private copy of a workbook. A context holds that copy, switched to
 * automatic calculation, together with a calc state. Each trial copies the context's workbook
 * again, writes the input cells with their existing styles and hands the changed cells to a recalc
 * callback. It then reads the output cells, so the context's workbook is left untouched from one
 * trial to the next. The same calc state goes to every callback, so anything a callback stores in
 * it carries over to later trials.
 */
#include "tabryn/engine/ops/whatif.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "recalc_bridge.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/sheet.h"
#include "tabryn/engine/document.h"

namespace tabryn {

// Trials always run in automatic calculation mode, whatever the source workbook's setting. A null
// calc state is replaced with a fresh one, so every later trial can dereference ctx.calc.
WhatIfContext::WhatIfContext(Workbook b, std::unique_ptr<CalcState> c) : book(std::move(b)), calc(std::move(c)) {
  book.calc.mode = CalcMode::Automatic;
  if (!calc) calc = std::make_unique<CalcState>();
}
WhatIfContext::WhatIfContext(WhatIfContext&&) noexcept = default;
WhatIfContext& WhatIfContext::operator=(WhatIfContext&&) noexcept = default;
WhatIfContext::~WhatIfContext() = default;

WhatIfContext WhatIfContext::from_document(const Document& doc) {
  const Workbook empty;
  // A document with no workbook gives a context over an empty workbook. The document's calc state
  // is copied, so trials never write into the document's own state.
  const Workbook& src = doc.book ? *doc.book : empty;
  auto state = doc.calc ? std::make_unique<CalcState>(*doc.calc) : std::make_unique<CalcState>();
  return WhatIfContext(src, std::move(state));
}

// Passing nullptr makes the constructor create a fresh calc state.
WhatIfContext WhatIfContext::from_workbook(const Workbook& book) { return WhatIfContext(book, nullptr); }

namespace whatif {

std::vector<Value> recalc_with_inputs_using(WhatIfContext& ctx, std::span<const WhatIfInput> inputs,
                                            std::span<const WhatIfOutput> outputs, const WhatIfRecalc& recalc) {
  // Every evaluation starts from the context's workbook; only the sheets written here are copied.
  Workbook clone = ctx.book;
  std::vector<ChangedCell> changed;
  changed.reserve(inputs.size());
  for (const WhatIfInput& in : inputs) {
    // An input whose sheet index is past the end is skipped and left out of the changed list, so
    // the recalc is never told about it.
    if (in.sheet >= clone.sheets.size()) continue;
    Sheet* sheet = clone.sheet_mut(static_cast<size_t>(in.sheet));
    if (!sheet) continue;
    // The written value takes the cell's effective style, so it displays with the format the cell
    // already had.
    const uint32_t style = sheet->effective_style(in.row, in.col);
    sheet->set_cell(in.row, in.col, Cell(in.value, style));
    changed.push_back({static_cast<size_t>(in.sheet), in.row, in.col});
  }
  // With an empty callback, outputs are read from the written but not recalculated copy, so
  // formula cells still show their stored values.
  if (recalc) recalc(*ctx.calc, clone, changed);
  std::vector<Value> out;
  out.reserve(outputs.size());
  for (const WhatIfOutput& o : outputs) {
    // A bad output sheet gives an empty Value rather than being skipped, so out stays aligned one
    // to one with outputs.
    const Sheet* sheet = o.sheet < clone.sheets.size() ? clone.sheet(static_cast<size_t>(o.sheet)) : nullptr;
    out.push_back(sheet ? sheet->cell_value(o.row, o.col) : Value());
  }
  return out;
}

std::vector<Value> recalc_with_inputs(WhatIfContext& ctx, std::span<const WhatIfInput> inputs,
                                      std::span<const WhatIfOutput> outputs) {
  return recalc_with_inputs_using(ctx, inputs, outputs, [](CalcState& s, Workbook& b, std::span<const ChangedCell> c) {
    recalc::recalc_changed(s, b, c);
  });
}

// Infinity and NaN become #NUM!. The next line turns -0 into +0, because -0 == 0 is true.
Value trial_value(double x) noexcept {
  if (!std::isfinite(x)) return Value::error(CellError::Num);
  if (x == 0) return Value::number(0.0);
  return Value::number(x);
}

std::expected<std::pair<size_t, RangeRef>, CmdError> resolve_sheet_range(const Workbook& book, std::string_view text,
                                                                         std::string_view command_id) {
  auto [name, rest] = refs::split_sheet_prefix(text);
  size_t sheet = book.active_sheet;
  if (name) {
    auto i = book.sheet_index(*name);
    if (!i) return std::unexpected(CmdError::invalid_params_with(command_id, fmt::format("no sheet named `{}`", *name)));
    sheet = *i;
  }
  auto range = RangeRef::parse(rest);
  // The sheet check also catches an active_sheet index that is out of range.
  if (!range || sheet >= book.sheets.size()) {
    return std::unexpected(CmdError::invalid_params_with(command_id, fmt::format("not a range: `{}`", text)));
  }
  RangeRef r = *range;
  // Open ends are clipped to the used range. For example, a range whose end row is kLastRow, on a
  // sheet used down to row 50, ends at row 50. If the sheet has no used range, or that range ends
  // before the start, the result collapses to the single start cell.
  if (r.end.row == kLastRow || r.end.col == kLastCol) {
    const auto used = book.sheets[sheet]->used_range();
    if (!used || used->end.row < r.start.row || used->end.col < r.start.col) {
      r.end = r.start;
    } else {
      r.end.row = std::min(r.end.row, used->end.row);
      r.end.col = std::min(r.end.col, used->end.col);
    }
  }
  return std::pair{sheet, r};
}

}  // namespace whatif

}  // namespace tabryn
