// The paste-special edit. The source is the clipboard's shared workbook, read without copying; only
// the target sheet (and, in a move, the source sheet) of the working workbook is written.
#include "tabryn/engine/ops/paste_modes.h"

#include <algorithm>
#include <cmath>

#include "cmd/edit_input.h"
#include "tabryn/core/input.h"
#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/edit_tx.h"
#include "tabryn/engine/ops/paste_rewrite.h"
#include "tabryn/formula/parser.h"
#include "tabryn/formula/printer.h"
#include "tabryn/formula/structural_edit.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn {

namespace paste {

namespace {

// Bounds are inclusive on both axes, so ranges sharing only an edge row or column still intersect.
bool intersects(const RangeRef& a, const RangeRef& b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col &&
         b.start.col <= a.end.col;
}

}  // namespace


namespace {

// parse_mode turns an index here straight into a PasteMode, so this list must follow the enum's
// order. It is built from the same mode list macro as the enum.
constexpr std::string_view kModeNames[] = {
#define TABRYN_PASTE_MODE_NAME(name) #name,
    TABRYN_PASTE_MODES(TABRYN_PASTE_MODE_NAME)
#undef TABRYN_PASTE_MODE_NAME
};

// A value read as a number for the operation: empty is 0, a number itself, a text that reads as
// typed numeric input its number; anything else has none.
std::optional<double> operand(const Value& v) {
  if (v.is_empty()) return 0.0;
  if (v.is_number()) return v.as_number();
  if (v.is_text()) {
    // Text is trimmed of white space first and then read as typed input under the 1900 date
    // system.
    auto n = core::parse_number_input(core::trim_white_space(v.as_text()), DateSystem::D1900);
    if (n) return n->value;
  }
  return std::nullopt;
}

bool text_reads_as_number(const Value& v) { return v.is_text() && operand(v).has_value(); }

struct Operation {
  std::string_view name;
  char symbol;
};
// Maps operation names to their symbols. Any other name finds no operation, and the paste then
// leaves values uncombined.
constexpr Operation kOperations[] = {{"add", '+'}, {"subtract", '-'}, {"multiply", '*'}, {"divide", '/'}};

const Operation* find_operation(std::string_view op) {
  for (const Operation& o : kOperations) {
    if (o.name == op) return &o;
  }
  return nullptr;
}

}  // namespace

// "notes" is accepted as another name for the comments mode. Any other text must match a mode name
// exactly, case included.
std::optional<PasteMode> parse_mode(std::string_view text) {
  if (text == "notes") return PasteMode::comments;
  for (size_t i = 0; i < std::size(kModeNames); ++i) {
    if (kModeNames[i] == text) return PasteMode(i);
  }
  return std::nullopt;
}

// Combines the target's old content with the pasted value. Numbers are combined arithmetically,
// old text or errors are kept over a pasted number or blank, and an old formula is wrapped with
// the operator instead.
void apply_operation(std::string_view op, const Value& old_value, const FormulaRef& old_formula,
                     bool target_had_picture, PasteContent& n) {
  // Turns the pasted value into #VALUE!, which is neither empty nor a number. None of the branches
  // below then fire, so #VALUE! is what gets pasted.
  if (n.picture || target_had_picture) {
    n.picture.reset();
    n.value = Value::error(CellError::Value);
  }
  const Value pasted = n.value;
  const Operation* o = find_operation(op);
  bool combined = false;
  const bool old_ok = old_value.is_empty() || old_value.is_number() || text_reads_as_number(old_value);
  // combined is set even when the operation name is unknown, which leaves the pasted value as it
  // is.
  if (old_ok && (pasted.is_empty() || pasted.is_number())) {
    combined = true;
    if (o) {
      // Both sides were checked above to be empty, a number, or number-like text, so operand gives
      // a value for each.
      const double a = *operand(old_value);
      const double b = *operand(pasted);
      double r = 0;
      bool div0 = false;
      switch (o->symbol) {
        case '+':
          r = a + b;
          break;
        case '-':
          r = a - b;
          break;
        case '*':
          r = a * b;
          break;
        default:
          // An empty pasted cell reads as 0, so it also divides by zero and gives #DIV/0!. The r
          // set here is then not used.
          div0 = b == 0;
          r = div0 ? 0 : a / b;
          break;
      }
      if (div0) {
        n.value = Value::error(CellError::Div0);
      } else if (!std::isfinite(r)) {
        n.value = Value::error(CellError::Num);
      } else {
        // Infinite or NaN results become #NUM!. A zero result is written as +0.0, so 0 * -3 stores
        // 0 rather than -0.
        n.value = Value::number(r == 0 ? 0.0 : r);
      }
    }
  }
  // Old text that does not read as a number, or an old error, is kept when a number or blank is
  // pasted over it.
  if (!combined && (old_value.is_text() || old_value.is_error()) && (pasted.is_empty() || pasted.is_number())) {
    n.value = old_value;
  }
  // This runs after the value branches, so an old formula always ends as a formula. For example,
  // formula text T with subtract and pasted 3 becomes "=(T)-3", and a pasted blank uses 0. The
  // value is cleared so it can be recalculated.
  if (old_formula && o && (pasted.is_empty() || pasted.is_number())) {
    const double b = pasted.is_number() ? pasted.as_number() : 0.0;
    std::string text = "=(";
    text += old_formula->text;
    text += ')';
    text += o->symbol;
    text += core::format_general_number(b);
    n.formula = FormulaRef(Formula::parse(text));
    n.value = Value();
  }
}

namespace {

// Removed cells of a move, looked up by position.
class TakenCells {
 public:
  // The cells must stay in row-major order, because find searches them by binary search.
  explicit TakenCells(std::vector<TakenCell> cells) : cells_(std::move(cells)) {}
  const Cell* find(uint32_t row, uint32_t col) const {
    // Binary search on (row, col). A miss, or landing on a different cell, gives null.
    auto it = std::lower_bound(cells_.begin(), cells_.end(), CellRef{row, col},
                               [](const TakenCell& t, CellRef c) { return CellRef{t.row, t.col} < c; });
    if (it == cells_.end() || it->row != row || it->col != col) return nullptr;
    return &it->cell;
  }

 private:
  std::vector<TakenCell> cells_;  // row-major, as take_range gives them
};

// Linear scan that returns the first sheet whose uid matches.
std::optional<size_t> sheet_by_uid(const Workbook& book, uint64_t uid) {
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    if (book.sheets[i]->uid == uid) return i;
  }
  return std::nullopt;
}

// The modes in which a paste operation other than "none" is applied.
bool mode_combines(PasteMode m) {
  return m == PasteMode::all || m == PasteMode::formulas || m == PasteMode::values ||
         m == PasteMode::valuesAndNumberFormats;
}

// The modes that copy data validation rules along with the cells.
bool mode_validates(PasteMode m) {
  return m == PasteMode::all || m == PasteMode::validation || m == PasteMode::allExceptBorders;
}

}  // namespace

// Pastes the source range row_repeats by col_repeats times, in blocks of block_rows by block_cols,
// optionally transposed. Each target cell is handled according to the mode. Afterwards merges are
// copied, references are rewritten for a move, and the whole pasted area is selected.
std::expected<void, CmdError> paste_special_edit(const PastePlan& plan, EditTx& tx) {
  const Workbook& source = *plan.source;
  const Sheet* src = source.sheet(plan.source_sheet);
  if (!src) return std::unexpected(CmdError::message("no such sheet"));
  StyleCache cache;
  const RangeRef& range = plan.source_range;
  const uint32_t h = uint32_t(range.rows()), w = uint32_t(range.cols());

  // A move empties its source first; the removed cells and pictures are what it pastes.
  std::optional<TakenCells> taken;
  std::map<CellRef, std::shared_ptr<const CellPicture>> taken_pictures;
  size_t moved_sheet = 0;
  if (plan.is_move) {
    auto found = sheet_by_uid(tx.book, plan.source_sheet_uid);
    if (!found) return std::unexpected(CmdError::message("no such sheet"));
    moved_sheet = *found;
    auto s = tx.sheet_mut(moved_sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    // The scan starts at range.start and stops past the last row, which relies on the picture map
    // being ordered row first. range.contains filters out columns outside the range.
    for (auto it = (*s)->cell_pictures.lower_bound(range.start);
         it != (*s)->cell_pictures.end() && it->first.row <= range.end.row; ++it) {
      if (range.contains(it->first)) taken_pictures.insert(*it);
    }
    std::vector<TakenCell> cells = (*s)->take_range(range);
    // Every removed source cell is recorded as changed on the moved sheet.
    for (const TakenCell& t : cells) tx.changed.push_back({moved_sheet, t.row, t.col});
    taken.emplace(std::move(cells));
  }

  auto target_or = tx.sheet_mut(plan.target_sheet);
  if (!target_or) return std::unexpected(std::move(target_or.error()));
  Sheet* target = *target_or;
  // Within one document style indices are shared, so map_style passes them through unchanged.
  const bool same_styles = plan.same_document;
  const bool source_validations = !src->validations.empty();
  // Link formulas need a sheet qualifier unless the source and target are the same sheet of the
  // same document.
  const std::string prefix = (plan.same_document && plan.target_sheet == plan.source_sheet)
                                 ? std::string()
                                 : formula::quote_sheet_name(src->name) + "!";
  // In a move, the source sheet is the working workbook's index found by uid. Cell positions are
  // filled in per formula inside pasted_formula.
  PasteFormulaContext ctx{.cut = plan.is_move,
                          .dest_sheet = plan.target_sheet,
                          .source_sheet = plan.is_move ? moved_sheet : plan.source_sheet,
                          .source_sheet_name = plan.is_move ? plan.source_sheet_name : src->name};

  for (uint32_t i = 0; i < plan.row_repeats; ++i) {
    for (uint32_t j = 0; j < plan.col_repeats; ++j) {
      for (uint32_t r = 0; r < h; ++r) {
        for (uint32_t c = 0; c < w; ++c) {
          const uint32_t srow = range.start.row + r, scol = range.start.col + c;
          // Computed in 64 bits so that positions past the sheet edge are skipped instead of
          // wrapping. For example, anchor row 10, block_rows 3, i = 1 and r = 2 give row 15.
          // Transposing uses c for the row offset and r for the column offset.
          const uint64_t trow64 = uint64_t(plan.anchor.row) + uint64_t(i) * plan.block_rows + (plan.transpose ? c : r);
          const uint64_t tcol64 = uint64_t(plan.anchor.col) + uint64_t(j) * plan.block_cols + (plan.transpose ? r : c);
          if (trow64 > kLastRow || tcol64 > kLastCol) continue;
          const uint32_t trow = uint32_t(trow64), tcol = uint32_t(tcol64);

          // In a move the source range has already been emptied, so cells and pictures come from
          // the taken copies.
          const Cell* s_cell = taken ? taken->find(srow, scol) : src->cells.get(srow, scol);
          std::shared_ptr<const CellPicture> s_picture;
          if (taken) {
            if (auto it = taken_pictures.find({srow, scol}); it != taken_pictures.end()) s_picture = it->second;
          } else if (auto it = src->cell_pictures.find({srow, scol}); it != src->cell_pictures.end()) {
            s_picture = it->second;
          }
          // The shown value costs a second lookup in the source; only blanks and the value modes need it.
          const bool wants_shown = plan.skip_blanks || plan.mode == PasteMode::values ||
                                   plan.mode == PasteMode::valuesAndNumberFormats;
          const Value shown = wants_shown ? src->cell_value(srow, scol) : Value();
          // A cell is skipped only when it has no picture, shows empty and has no formula. A
          // formula that shows blank is still pasted.
          if (plan.skip_blanks && !s_picture && shown.is_empty() && !(s_cell && s_cell->formula)) continue;

          const Cell* t_cell = target->cells.get(trow, tcol);
          std::shared_ptr<const CellPicture> t_picture;
          if (auto it = target->cell_pictures.find({trow, tcol}); it != target->cell_pictures.end()) {
            t_picture = it->second;
          }
          // n starts as the target's current content, so modes that paste only part of a cell keep
          // the rest. The old_ copies feed the operation and the number-format derivation.
          PasteContent n;
          if (t_cell) {
            n.value = t_cell->value;
            n.formula = t_cell->formula;
            n.style = t_cell->style;
          }
          n.picture = t_picture;
          const Value old_value = n.value;
          const FormulaRef old_formula = n.formula;
          const uint32_t old_style = n.style;

          if (plan.link) {
            // A relative reference to the source cell, with the row shown 1-based (source row
            // index 4 is written as 5). The target style is kept and its picture dropped.
            std::string text = "=" + prefix + core::column_letters(scol) + std::to_string(srow + 1);
            n.formula = FormulaRef(Formula::parse(text));
            n.value = Value();
            n.picture.reset();
          } else {
            const PasteMode m = plan.mode;
            // A source formula is adjusted for the paste and gets an empty value for
            // recalculation. When there is no formula, or adjust_formula gives none, the source
            // cell's stored value is pasted instead.
            auto pasted_formula = [&]() {
              FormulaRef f;
              if (s_cell && s_cell->formula) {
                ctx.dest_row = trow;
                ctx.dest_col = tcol;
                ctx.source_row = srow;
                ctx.source_col = scol;
                f = adjust_formula(ctx, *s_cell->formula);
              }
              n.formula = f;
              n.value = f ? Value() : (s_cell ? s_cell->value : Value());
              n.picture = s_picture;
            };
            const uint32_t s_style = s_cell ? s_cell->style : 0;
            // Interns the source style into the target table through the cache, so each distinct
            // source style is copied once per paste.
            auto mapped = [&]() { return map_style(same_styles, cache, source.styles, tx.book.styles, s_style); };
            // Keeps the target's old style but takes the number format code from the source style.
            auto with_source_format = [&]() {
              const std::string code = source.styles.style(s_style).num_fmt_text();
              return cmd::edit::derive_num_fmt(tx.book.styles, old_style, code);
            };
            switch (m) {
              case PasteMode::all:
                pasted_formula();
                n.style = mapped();
                break;
              case PasteMode::allExceptBorders: {
                pasted_formula();
                // Keeps the target's existing borders on top of the mapped source style.
                const Borders borders = tx.book.styles.style(old_style).borders;
                n.style = cmd::edit::derive_borders(tx.book.styles, mapped(), borders);
                break;
              }
              case PasteMode::formulas:
                pasted_formula();
                break;
              case PasteMode::formulasAndNumberFormats:
                pasted_formula();
                n.style = with_source_format();
                break;
              case PasteMode::values:
                // The source's shown value, so a formula's result is pasted as a plain value.
                n.value = shown;
                n.formula = FormulaRef();
                n.picture = s_picture;
                break;
              case PasteMode::valuesAndNumberFormats:
                n.value = shown;
                n.formula = FormulaRef();
                n.picture = s_picture;
                n.style = with_source_format();
                break;
              case PasteMode::formats:
                n.style = mapped();
                break;
              // These modes leave the cell content untouched; the second switch below handles
              // them.
              case PasteMode::comments:
              case PasteMode::validation:
              case PasteMode::columnWidths:
                break;
            }
            // When the paste carries a formula, the operation is skipped entirely.
            if (plan.operation != "none" && mode_combines(m) && !n.formula) {
              apply_operation(plan.operation, old_value, old_formula, t_picture != nullptr, n);
            }
            // The target cell's old rule is removed first. Then the first source rule covering the
            // source cell is copied, with its formulas moved from that rule's first range start to
            // this cell and its ranges cut to this one cell. A rule over many cells therefore
            // becomes one rule per pasted cell.
            if (mode_validates(m) && (source_validations || !target->validations.empty())) {
              const Validation* found = nullptr;
              for (const Validation& v : src->validations) {
                if (std::any_of(v.ranges.begin(), v.ranges.end(),
                                [&](const RangeRef& rr) { return rr.contains({srow, scol}); })) {
                  found = &v;
                  break;
                }
              }
              const RangeRef here = RangeRef::cell({trow, tcol});
              target->remove_validation_in(std::span(&here, 1));
              if (found) {
                Validation copy = *found;
                const CellRef from = copy.ranges.empty() ? CellRef{srow, scol} : copy.ranges.front().start;
                copy.f1 = Validation::move_formula(copy.f1, from, {trow, tcol});
                if (copy.f2) copy.f2 = Validation::move_formula(*copy.f2, from, {trow, tcol});
                copy.ranges = {here};
                target->validations.push_back(std::move(copy));
              }
            }
          }

          // Comments and column-width modes write no cell content. A source cell with no comment
          // leaves the target's comment as it is. Column records are copied once per cell visited,
          // so each target column takes its source column's record.
          switch (plan.mode) {
            case PasteMode::comments:
              if (auto it = src->comments.find({srow, scol}); it != src->comments.end()) {
                target->comments[{trow, tcol}] = it->second;
              }
              break;
            case PasteMode::columnWidths:
              if (auto it = src->cols.find(scol); it != src->cols.end()) target->cols[tcol] = it->second;
              break;
            default:
              // In the all mode the comment is copied as well.
              if (plan.mode == PasteMode::all) {
                if (auto it = src->comments.find({srow, scol}); it != src->comments.end()) {
                  target->comments[{trow, tcol}] = it->second;
                }
              }
              target->set_cell(trow, tcol, Cell(std::move(n.value), std::move(n.formula), n.style));
              // A picture is written only when present. Without one, the map is not touched here.
              if (n.picture) target->cell_pictures[{trow, tcol}] = std::move(n.picture);
              break;
          }
          // Every visited target cell is recorded as changed, including those in the comment and
          // width modes.
          tx.changed.push_back({plan.target_sheet, trow, tcol});
        }
      }
    }
  }

  // Only merges lying wholly inside the source range are copied, shifted by the anchor offset, and
  // only once for the first block. Target merges overlapping the new one are removed first. For
  // example, a source at (0,0) with anchor (5,2) turns a merge over rows 1–2, columns 0–1 into
  // rows 6–7, columns 2–3.
  if ((plan.mode == PasteMode::all || plan.mode == PasteMode::formats) && !plan.transpose && !plan.link) {
    const int64_t dr = int64_t(plan.anchor.row) - range.start.row;
    const int64_t dc = int64_t(plan.anchor.col) - range.start.col;
    for (const RangeRef& m : src->merges) {
      if (!range.contains(m.start) || !range.contains(m.end)) continue;
      const int64_t r1 = m.start.row + dr, r2 = m.end.row + dr, c1 = m.start.col + dc, c2 = m.end.col + dc;
      if (r1 < 0 || c1 < 0 || r2 > int64_t(kLastRow) || c2 > int64_t(kLastCol)) continue;
      const RangeRef moved{{uint32_t(r1), uint32_t(c1)}, {uint32_t(r2), uint32_t(c2)}};
      std::erase_if(target->merges, [&](const RangeRef& x) { return intersects(x, moved); });
      target->merges.push_back(moved);
    }
  }

  // References to the moved range anywhere in the workbook are rewritten to point at its new
  // place, on the same sheet or on the target sheet, and the edit is marked structural.
  if (plan.is_move) {
    if (plan.target_sheet == moved_sheet) {
      tx.book.rewrite_formula_refs(plan.source_sheet_name, StructuralEdit::Move{range, plan.anchor});
    } else {
      tx.book.rewrite_formula_refs(plan.source_sheet_name,
                                   StructuralEdit::MoveToSheet{tx.book.sheets[plan.target_sheet]->name, range,
                                                               plan.anchor});
    }
    tx.structural = true;
  }

  // The selection spans all repeated blocks, clamped to the sheet edge. For example, anchor row
  // 10, block_rows 3 and row_repeats 2 give a last row of 15. The active cell is the anchor.
  const uint32_t last_row =
      uint32_t(std::min<uint64_t>(uint64_t(plan.anchor.row) + uint64_t(plan.block_rows) * plan.row_repeats - 1, kLastRow));
  const uint32_t last_col =
      uint32_t(std::min<uint64_t>(uint64_t(plan.anchor.col) + uint64_t(plan.block_cols) * plan.col_repeats - 1, kLastCol));
  tx.selection = Selection{{RangeRef{plan.anchor, {last_row, last_col}}}, plan.anchor, plan.anchor};
  return {};
}

}  // namespace paste

}  // namespace tabryn
