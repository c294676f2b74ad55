// SUBTOTAL and AGGREGATE: the values of their references are gathered cell by cell, leaving out hidden rows,
// cells that hold subtotals themselves and (for some AGGREGATE options) error values, and handed with the
// function number to the statistics family's aggregate worker.
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "forms.h"
#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/result.h"
#include "tabryn/core/cast.h"
#include "tabryn/functions/families/stats.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc::forms {

namespace {

enum class HiddenRows : uint8_t { Keep, Filtered, All };

struct Options {
  HiddenRows hidden = HiddenRows::Keep;
  bool skip_subtotals = true;
  bool skip_errors = false;
};

// The AGGREGATE option numbers 0 to 7; 8 and above keep everything.
Options aggregate_options(uint32_t option) {
  if (option > 7) return {HiddenRows::Keep, false, false};
  const bool hidden = option % 2 == 1;
  return {hidden ? HiddenRows::All : HiddenRows::Keep, option < 4, option == 2 || option == 3 || option >= 6};
}

bool contains_ascii_ci(std::string_view text, std::string_view upper_needle) {
  if (upper_needle.size() > text.size()) return false;
  for (size_t i = 0; i + upper_needle.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < upper_needle.size()) {
      char ch = text[i + k];
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      if (ch != upper_needle[k]) break;
      ++k;
    }
    if (k == upper_needle.size()) return true;
  }
  return false;
}

bool holds_subtotal(const Sheet& sheet, uint32_t row, uint32_t col) {
  const Cell* cell = sheet.cells.get(row, col);
  if (cell == nullptr || !cell->formula) return false;
  const std::string& text = cell->formula->text;
  return contains_ascii_ci(text, "SUBTOTAL(") || contains_ascii_ci(text, "AGGREGATE(");
}

bool skip_row(const Sheet& sheet, uint32_t row, HiddenRows hidden) {
  switch (hidden) {
    case HiddenRows::Keep: return false;
    case HiddenRows::Filtered: return sheet.row_filtered(row);
    case HiddenRows::All: return sheet.row_hidden(row);
  }
  return false;
}

// Gathers one area's surviving values; false when the area is too large to walk cell by cell.
bool gather_area(EvalContext& ctx, Area a, const Options& opt, std::vector<Value>& out) {
  const Sheet* sheet = ctx.host->workbook().sheet(a.sheet);
  if (sheet == nullptr) return true;
  if (auto used = ctx.host->used_range(a.sheet)) {
    a.row2 = std::max(a.row1, std::min(a.row2, used->end.row));
    a.col2 = std::max(a.col1, std::min(a.col2, used->end.col));
  } else {
    a.row2 = a.row1;
    a.col2 = a.col1;
  }
  if (a.cell_count() > kMaxReadCells) return false;
  for (uint32_t r = a.row1;; ++r) {
    if (!skip_row(*sheet, r, opt.hidden)) {
      for (uint32_t c = a.col1;; ++c) {
        if (!(opt.skip_subtotals && holds_subtotal(*sheet, r, c))) {
          Value v = ctx.host->cell_value(a.sheet, r, c);
          if (!(opt.skip_errors && v.is_error())) out.push_back(std::move(v));
        }
        if (c == a.col2) break;
      }
    }
    if (r == a.row2) break;
  }
  return true;
}

// The values of one data argument appended to `out`; an error value to end the form with, or nothing.
std::optional<CellError> gather(EvalContext& ctx, const Expr& arg, const Options& opt, std::vector<Value>& out) {
  Operand o = eval_nested(ctx, arg);
  if (is_lambda(o)) return CellError::Value;
  if (is_ref(o)) {
    for (const Area& a : std::get<1>(o)) {
      if (!gather_area(ctx, a, opt, out)) return CellError::Num;
    }
    return std::nullopt;
  }
  Value v = std::get<0>(std::move(o));
  if (!v.is_array()) {
    // A single value typed or computed in the formula counts as it is, even an error under an error-skipping
    // option.
    out.push_back(std::move(v));
    return std::nullopt;
  }
  for (const Value& e : v.as_array().data) {
    if (!(opt.skip_errors && e.is_error())) out.push_back(e);
  }
  return std::nullopt;
}

uint32_t clamped(double x) { return core::sat_cast<uint32_t>(std::trunc(x)); }

Operand run(EvalContext& ctx, std::span<const Expr> args, bool is_aggregate) {
  if (args.size() < (is_aggregate ? 3u : 2u)) return error_operand(CellError::Value);
  auto fn_arg = form_number_arg(ctx, args, 0, 0);
  if (!fn_arg) return error_operand(fn_arg.error());
  uint32_t fn = clamped(*fn_arg);
  Options opt;
  size_t first_data = 1;
  size_t end_data = args.size();
  std::optional<Value> k;
  if (is_aggregate) {
    auto option = form_number_arg(ctx, args, 1, 0);
    if (!option) return error_operand(option.error());
    if (fn < 1 || fn > 19) return error_operand(CellError::Value);
    opt = aggregate_options(clamped(*option));
    first_data = 2;
    if (fn >= 14 && args.size() >= 4) {
      k = eval_to_value(ctx, args[3]);
      end_data = 3;
    }
  } else {
    opt.hidden = HiddenRows::Filtered;
    if (fn >= 101) {
      fn -= 100;
      opt.hidden = HiddenRows::All;
    }
    if (fn < 1 || fn > 11) return error_operand(CellError::Value);
  }
  std::vector<Value> values;
  for (size_t i = first_data; i < end_data; ++i) {
    if (auto e = gather(ctx, args[i], opt, values)) return error_operand(*e);
  }
  if (k) return Operand(stats::aggregate_with_k(fn, values, *k));
  return Operand(stats::subtotal_value(fn, values));
}

}  // namespace

Operand subtotal(EvalContext& ctx, std::span<const Expr> args) { return run(ctx, args, false); }

Operand aggregate(EvalContext& ctx, std::span<const Expr> args) { return run(ctx, args, true); }

}  // namespace tabryn::calc::forms
