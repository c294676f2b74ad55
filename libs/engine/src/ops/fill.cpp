// The two fills that run inside a commit: extending a source rectangle over a target (the fill
// handle and the Fill Down/Right/Up/Left commands) and the numeric Series fill.
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "tabryn/core/cast.h"
#include "tabryn/engine/edit_tx.h"
#include "tabryn/engine/fill.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::fill {

namespace {

// One cell the fill computed, written once every line is done.
struct Planned {
  // Absolute sheet position of the target cell; a plan holds one entry per filled position on each
  // line.
  uint32_t row = 0;
  uint32_t col = 0;
  Cell cell;
  // Straight entries go through cells.set directly, while the others use take_cell or set_cell.
  bool straight = false;  // mode formats: written into the store as it is, pictures untouched
};

// The source formula moved by (dr, dc); a text that does not parse is copied exactly. The tree of
// the source is parsed once per source cell, not once per target.
struct MovableFormula {
  // The source cell's formula, returned unchanged whenever moved cannot shift it.
  FormulaRef formula;
  // Null when the source formula gave no expression; moved then returns `formula` for every
  // offset.
  ExprPtr tree;

  // A zero offset or a missing tree returns the source formula itself; otherwise the references
  // are shifted with shift_refs.
  FormulaRef moved(int64_t dr, int64_t dc) const {
    if (!tree || (dr == 0 && dc == 0)) return formula;
    Expr shifted = tree->shift_refs(dr, dc);
    // Where no reference leaves the sheet the move is a plain offset: the copy then shares the source's
    // tree instead of holding its own.
    if (formula->has_tree() && shifted == tree->offset_refs(static_cast<int32_t>(dr), static_cast<int32_t>(dc))) {
      return FormulaRef(
          Formula::shared_copy(shifted.to_text(), *formula, static_cast<int32_t>(dr), static_cast<int32_t>(dc)));
    }
    return FormulaRef(Formula::from_expr(std::move(shifted)));
  }
};

// Number-format text of a style index, handed to detect_series so it can judge the source values.
const std::string& format_of(const Workbook& book, uint32_t style) { return book.styles.style(style).num_fmt_text(); }

}  // namespace

// Plans every target cell from the sheet as it stood before the fill, and only then takes the
// writable sheet and writes. An error while planning therefore returns before anything is changed.
std::expected<void, CmdError> autofill(EditTx& tx, size_t sheet_index, const RangeRef& source, const RangeRef& target,
                                       FillMode mode) {
  const Sheet* before = tx.book.sheet(sheet_index);
  if (!before) return {};
  // Horizontal only when the row counts match and the column counts differ; every other shape
  // fills down or up along rows.
  const bool horizontal = source.rows() == target.rows() && source.cols() != target.cols();
  // Along a line: the first and last source positions, and the target's ends on that axis.
  const uint32_t s_lo = horizontal ? source.start.col : source.start.row;
  const uint32_t s_hi = horizontal ? source.end.col : source.end.row;
  const uint32_t t_lo = horizontal ? target.start.col : target.start.row;
  const uint32_t t_hi = horizontal ? target.end.col : target.end.row;
  // Forward when the target starts with the source or runs past its end. Example: source rows
  // 4..5, target rows 0..5: t_lo 0 is not 4 and t_hi 5 is not above 5, so the fill goes backward
  // over positions 3, 2, 1, 0.
  const bool forward = t_lo == s_lo || t_hi > s_hi;
  // The positions to fill along a line, in order away from the source.
  std::vector<uint32_t> positions;
  if (forward) {
    // Counting in 64 bits keeps s_hi + 1 from wrapping, and the signed backward loop can reach -1
    // and stop when t_lo is 0.
    for (uint64_t p = uint64_t(s_hi) + 1; p <= t_hi; ++p) positions.push_back(uint32_t(p));
  } else {
    for (int64_t p = int64_t(s_lo) - 1; p >= int64_t(t_lo); --p) positions.push_back(uint32_t(p));
  }
  // A target that does not reach beyond the source leaves nothing to fill, and the sheet is not
  // touched.
  if (positions.empty()) return {};

  const uint32_t line_lo = horizontal ? source.start.row : source.start.col;
  const uint32_t line_hi = horizontal ? source.end.row : source.end.col;
  // Length of the source along the fill axis; the source repeats in blocks of n.
  const size_t n = size_t(s_hi - s_lo) + 1;
  const DateSystem ds = tx.book.date_system;

  std::vector<Planned> plan;
  plan.reserve(positions.size() * (size_t(line_hi - line_lo) + 1));
  std::vector<std::pair<CellRef, std::shared_ptr<const CellPicture>>> pictures;
  std::vector<FillSource> items(n);
  std::vector<MovableFormula> formulas(n);
  std::vector<FillSeries> per_cell;
  uint64_t new_text_bytes = 0;

  // The loop ends with a break at line_hi instead of a loop condition, so a line_hi at the top of
  // the uint32 range cannot wrap.
  for (uint32_t line = line_lo;; ++line) {
    for (size_t i = 0; i < n; ++i) {
      const uint32_t along = s_lo + uint32_t(i);
      const uint32_t row = horizontal ? line : along;
      const uint32_t col = horizontal ? along : line;
      const Cell* c = before->cells.get(row, col);
      // An empty source cell becomes an empty source with style 0.
      items[i] = c ? FillSource{row, col, c->value, c->formula, c->style} : FillSource{row, col, Value(), {}, 0};
      formulas[i] = MovableFormula{items[i].formula, items[i].formula ? items[i].formula->expr() : nullptr};
    }

    FillSeries whole = SeriesNone{};
    per_cell.clear();
    if (mode == FillMode::Series || mode == FillMode::Alternate) {
      // The whole source is tested as one series, judged by the first cell's number format.
      whole = detect_series(items, tx.book.custom_lists, ds, format_of(tx.book, items[0].style));
      // If the whole source is not a series, Series mode tries each cell alone, and each one then
      // steps on from its own value.
      if (mode == FillMode::Series && std::holds_alternative<SeriesNone>(whole) && n >= 2) {
        for (size_t i = 0; i < n; ++i) {
          per_cell.push_back(
              detect_series(std::span(&items[i], 1), tx.book.custom_lists, ds, format_of(tx.book, items[i].style)));
        }
      }
      if (mode == FillMode::Alternate) {
        // In Alternate mode only a lone plain number, with no formula and not already a series,
        // counts on by one; every other source is copied.
        const bool lone_number =
            n == 1 && std::holds_alternative<SeriesNone>(whole) && items[0].value.is_number() && !items[0].formula;
        whole = lone_number ? FillSeries(SeriesLinear{
                                  .last = items[0].value.as_number(), .first = items[0].value.as_number(), .step = 1})
                            : FillSeries(SeriesNone{});
      }
    }
    const bool has_whole = !std::holds_alternative<SeriesNone>(whole);

    for (size_t j = 0; j < positions.size(); ++j) {
      const size_t r = j % n;
      // The source tiles in its own order. Example with n = 3: forward j = 4 takes item 1.
      // Backward j = 0, 1, 2 fills positions s_lo-1, s_lo-2, s_lo-3 with items 2, 1, 0.
      const size_t item = forward ? r : n - 1 - r;
      const FillSource& src = items[item];
      const uint32_t row = horizontal ? line : positions[j];
      const uint32_t col = horizontal ? positions[j] : line;
      const Cell* present = before->cells.get(row, col);

      if (mode == FillMode::Formats) {
        // Formats keeps the target's value and formula and takes only the source style.
        Cell c = present ? Cell(present->value, present->formula, src.style) : Cell(Value(), {}, src.style);
        plan.push_back({row, col, std::move(c), true});
        continue;
      }
      // Values keeps the target's own style, or style 0 where the target is empty.
      const uint32_t style = mode == FillMode::Values ? (present ? present->style : 0) : src.style;
      Cell c;
      c.style = style;
      c.value = src.value;
      if (src.formula) {
        // Formulas move by the offset from their own source cell to the target, and series values
        // never replace them.
        c.formula = formulas[item].moved(int64_t(row) - src.row, int64_t(col) - src.col);
      } else if (has_whole || !per_cell.empty()) {
        // A whole series counts steps from the source (j + 1). A per-cell series counts the cell's
        // repeats (j / n + 1); for example, with n = 2 and j = 5 it is the 3rd repeat. When
        // series_value gives nothing, the source value stays.
        auto v = has_whole ? series_value(whole, int64_t(j) + 1, forward, ds)
                           : series_value(per_cell[item], int64_t(j / n) + 1, forward, ds);
        if (v) {
          if (v->is_text()) {
            // The text the series produces is totalled over the whole fill; passing
            // kMaxFillTextBytes aborts before any write.
            new_text_bytes += v->as_text().size();
            if (new_text_bytes > kMaxFillTextBytes)
              return std::unexpected(CmdError::message(std::string(kFillTextTooLarge)));
          }
          c.value = std::move(*v);
        }
      }
      if (mode != FillMode::Formats && !before->cell_pictures.empty()) {
        // A picture on the source cell is copied to the target, and all such copies are applied
        // after the cells.
        auto pic = before->cell_pictures.find(CellRef{src.row, src.col});
        if (pic != before->cell_pictures.end()) pictures.emplace_back(CellRef{row, col}, pic->second);
      }
      plan.push_back({row, col, std::move(c), false});
    }
    if (line == line_hi) break;
  }

  // The writable sheet is taken only here, after all planning succeeded.
  auto sh = tx.sheet_mut(sheet_index);
  if (!sh) return std::unexpected(std::move(sh.error()));
  Sheet& s = **sh;
  tx.changed.reserve(tx.changed.size() + plan.size());
  for (Planned& p : plan) {
    tx.changed.push_back({sheet_index, p.row, p.col});
    if (p.straight) {
      s.cells.set(p.row, p.col, std::move(p.cell));
    } else if (p.cell.is_empty()) {
      s.take_cell(p.row, p.col);
    } else {
      s.set_cell(p.row, p.col, std::move(p.cell));
    }
  }
  for (auto& [at, pic] : pictures) s.cell_pictures[at] = std::move(pic);
  return {};
}

namespace {

// One step of a weekday series: |step| working days on from `prev`, skipping Saturdays and Sundays.
std::expected<double, CmdError> weekday_step(DateSystem ds, double prev, double step) {
  // The fractional part of the step is dropped: -3.7 moves three working days back, and a step
  // below 1 in size returns prev unchanged.
  double count = std::trunc(std::fabs(step));
  const double dir = step < 0 ? -1.0 : 1.0;
  double m = prev;
  while (count >= 1) {
    m += dir;
    auto parts = core::serial_to_datetime(ds, m);
    // Each day passed is checked, so a run that leaves the date range stops with an error rather
    // than a number.
    if (!parts) {
      return std::unexpected(CmdError::message("The weekday series runs past the supported date range."));
    }
    if (parts->weekday != 0 && parts->weekday != 6) count -= 1;
  }
  return m;
}

}  // namespace

std::expected<void, CmdError> fill_series_lines(EditTx& tx, size_t sheet_index, const RangeRef& range,
                                                const SeriesOptions& o) {
  const Sheet* sheet = tx.book.sheet(sheet_index);
  if (!sheet) return {};
  const DateSystem ds = tx.book.date_system;
  // Saturated whole step, used only for month and year arithmetic.
  const int64_t whole_step = core::sat_cast<int64_t>(o.step);
  const uint32_t line_lo = o.along_rows ? range.start.row : range.start.col;
  const uint32_t line_hi = o.along_rows ? range.end.row : range.end.col;
  const uint64_t length = o.along_rows ? range.cols() : range.rows();

  struct Out {
    uint32_t row, col;
    Cell cell;
  };
  std::vector<Out> out;
  for (uint32_t line = line_lo;; ++line) {
    const uint32_t r0 = o.along_rows ? line : range.start.row;
    const uint32_t c0 = o.along_rows ? range.start.col : line;
    const Value start_value = sheet->cell_value(r0, c0);
    if (start_value.is_number()) {
      const double start = start_value.as_number();
      // Every generated cell takes the effective style of the line's first cell.
      const uint32_t style = sheet->effective_style(r0, c0);
      double prev = start;
      for (uint64_t i = 1; i < length; ++i) {
        // Linear is the default. Growth multiplies instead, and a Date series whose previous value
        // is no valid date serial falls back to this plus-step value, as DateUnit::Day always
        // does.
        double m = prev + o.step;
        if (o.type == SeriesType::Growth) {
          m = prev * o.step;
        } else if (o.type == SeriesType::Date && core::serial_to_datetime(ds, prev)) {
          // Months are counted from start, not chained from prev: term i is start plus i * per
          // months. Example: a year step of 1 at i = 3 adds 36 months. An overflow or a failed
          // add_months repeats prev.
          auto months_on = [&](int64_t per) {
            int64_t months = 0;
            if (__builtin_mul_overflow(int64_t(i), per, &months)) return prev;
            return add_months(ds, start, months).value_or(prev);
          };
          switch (o.unit) {
            case DateUnit::Year: {
              int64_t per = 0;
              m = __builtin_mul_overflow(int64_t(12), whole_step, &per) ? prev : months_on(per);
              break;
            }
            case DateUnit::Month:
              m = months_on(whole_step);
              break;
            case DateUnit::Weekday: {
              auto w = weekday_step(ds, prev, o.step);
              if (!w) return std::unexpected(std::move(w.error()));
              m = *w;
              break;
            }
            case DateUnit::Day:
              break;
          }
        }
        // A rising step stops above the stop value and a falling step stops below it. Example:
        // start 1, step 2, stop 6 writes 3 and 5, then 7 ends this line only.
        if (o.stop && ((m >= prev && m > *o.stop) || (m < prev && m < *o.stop))) break;
        const double rounded = round_to_15_digits(m);
        // Values are rounded to 15 significant digits and a negative zero becomes 0; an infinite
        // or NaN result is written as a Num error.
        Value v = std::isfinite(rounded) ? Value::number(rounded == 0.0 ? 0.0 : rounded) : Value::error(CellError::Num);
        const uint32_t row = o.along_rows ? r0 : r0 + uint32_t(i);
        const uint32_t col = o.along_rows ? c0 + uint32_t(i) : c0;
        out.push_back({row, col, Cell(std::move(v), style)});
        prev = m;
      }
    }
    if (line == line_hi) break;
  }
  // Writes happen only after every line is computed, so a weekday range error leaves the sheet
  // unchanged.
  auto sh = tx.sheet_mut(sheet_index);
  if (!sh) return std::unexpected(std::move(sh.error()));
  tx.changed.reserve(tx.changed.size() + out.size());
  for (Out& c : out) {
    (*sh)->set_cell(c.row, c.col, std::move(c.cell));
    tx.changed.push_back({sheet_index, c.row, c.col});
  }
  return {};
}

}  // namespace tabryn::fill
