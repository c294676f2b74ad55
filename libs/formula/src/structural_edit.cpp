// References following structural edits: inserted and deleted rows, columns and cells, and moved
// blocks. Unlike copy offsets, "$" markers never matter here: the cells themselves moved.
#include <algorithm>

#include "tabryn/core/text.h"
#include "tabryn/formula/expr.h"
#include "tabryn/formula/structural_edit.h"

namespace tabryn {

namespace {

enum class LineOp { Insert, Delete };

struct LineEdit {
  LineOp op;
  uint32_t index;
  uint32_t count;
  Axis axis;
};

uint32_t& axis_value(CellAddr& a, Axis axis) { return axis == Axis::Rows ? a.row : a.col; }

// Returns nullopt when the referenced cells are deleted or pushed past the last line.
// adjust_for_edit turns that into a #REF! error.
std::optional<Reference> apply_lines(Reference r, const LineEdit& ed) {
  const uint64_t i = ed.index;
  const uint64_t n = ed.count;
  const uint64_t last = ed.axis == Axis::Rows ? kLastRow : kLastCol;
  // The sum is computed in 64 bits so that i + n cannot wrap, and the result is clamped to the
  // 32-bit maximum.
  const uint64_t e = std::min<uint64_t>(i + n, 0xFFFFFFFFu);  // first line after a deleted block

  if (r.kind == RefKind::Cell) {
    uint32_t& x = axis_value(r.first, ed.axis);
    // Lines before the edit point never move.
    if (x < i) return r;
    if (ed.op == LineOp::Insert) {
      // An insert that pushes the cell past the last row or column drops the reference.
      if (x + n > last) return std::nullopt;
      x = static_cast<uint32_t>(x + n);
      return r;
    }
    // Deleting rows 2..4 (i=2, n=3, e=5) removes a reference to row 3 and moves row 6 to row 3.
    if (x < e) return std::nullopt;
    x = static_cast<uint32_t>(x - n);
    return r;
  }
  // Whole rows are untouched by column edits and whole columns by row edits.
  if ((r.kind == RefKind::Rows && ed.axis == Axis::Cols) || (r.kind == RefKind::Cols && ed.axis == Axis::Rows)) {
    return r;
  }
  // The two ends may be stored in either order. lo and hi put them in order, and the results go
  // back as lo into first and hi into second, so the output is always ordered.
  uint32_t& a = axis_value(r.first, ed.axis);
  uint32_t& b = axis_value(r.second, ed.axis);
  const uint64_t lo = std::min(a, b);
  const uint64_t hi = std::max(a, b);
  uint64_t lo2 = lo;
  uint64_t hi2 = hi;
  if (ed.op == LineOp::Insert) {
    // Inserting at or before the start shifts both ends. Inserting inside the range moves only the
    // end, so range 3..5 with 2 lines inserted at 4 becomes 3..7. The end is clamped to the last
    // line, and the range is lost if its start passes that.
    if (lo >= i) lo2 = lo + n;
    if (hi >= i) hi2 = hi + n;
    hi2 = std::min(hi2, last);
    if (lo2 > hi2) return std::nullopt;
  } else {
    if (lo >= i && hi < e) return std::nullopt;
    // A partial overlap shrinks the range. Deleting 2..4 from range 3..8 gives 2..5, and deleting
    // 2..4 from range 1..3 gives 1..1.
    lo2 = lo < i ? lo : lo < e ? i : lo - n;
    hi2 = hi < i ? hi : hi < e ? (i == 0 ? 0 : i - 1) : hi - n;
    hi2 = std::max(hi2, lo2);
  }
  a = static_cast<uint32_t>(lo2);
  b = static_cast<uint32_t>(hi2);
  return r;
}

// Containment is inclusive on all four sides.
bool inside(const RangeRef& outer, const RangeRef& in) {
  return outer.start.row <= in.start.row && in.end.row <= outer.end.row && outer.start.col <= in.start.col &&
         in.end.col <= outer.end.col;
}

// Only references that lie wholly inside the source follow the move. Those that overlap it only
// partly are left unchanged. The shift is the offset from the source's top-left cell to the
// target, and any coordinate that leaves the sheet drops the reference.
std::optional<Reference> apply_move(Reference r, const RangeRef& source, const CellRef& target) {
  if (!inside(source, r.bounds())) return r;
  const int64_t dr = int64_t(target.row) - int64_t(source.start.row);
  const int64_t dc = int64_t(target.col) - int64_t(source.start.col);
  auto move = [](uint32_t& v, int64_t by, uint32_t last) {
    int64_t m = int64_t(v) + by;
    if (m < 0 || m > int64_t(last)) return false;
    v = static_cast<uint32_t>(m);
    return true;
  };
  auto move_rows = [&] { return move(r.first.row, dr, kLastRow) && move(r.second.row, dr, kLastRow); };
  auto move_cols = [&] { return move(r.first.col, dc, kLastCol) && move(r.second.col, dc, kLastCol); };
  bool ok = true;
  switch (r.kind) {
    case RefKind::Cell:
      ok = move(r.first.row, dr, kLastRow) && move(r.first.col, dc, kLastCol);
      break;
    case RefKind::Area:
      ok = move_rows() && move_cols();
      break;
    case RefKind::Rows:
      ok = move_rows();
      break;
    case RefKind::Cols:
      ok = move_cols();
      break;
  }
  if (!ok) return std::nullopt;
  return r;
}

// A reference follows a cell shift only when its bounds fit within the area's band: the area's
// rows for a column shift, its columns for a row shift. The shift is then treated as whole lines
// as wide as the area. For example, area B2:C4 shifted along columns acts as 2 columns at B for
// references within rows 2..4.
std::optional<Reference> apply_cells(const Reference& r, LineOp op, const RangeRef& area, Axis shift) {
  RangeRef b = r.bounds();
  if (shift == Axis::Cols) {
    if (b.start.row < area.start.row || b.end.row > area.end.row) return r;
    return apply_lines(r, {op, area.start.col, area.end.col - area.start.col + 1, Axis::Cols});
  }
  if (b.start.col < area.start.col || b.end.col > area.end.col) return r;
  return apply_lines(r, {op, area.start.row, area.end.row - area.start.row + 1, Axis::Rows});
}

}  // namespace

std::optional<Reference> Reference::adjust(const StructuralEdit& edit) const {
  return std::visit(
      [&](const auto& k) -> std::optional<Reference> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, StructuralEdit::Insert>) {
          return apply_lines(*this, {LineOp::Insert, k.index, k.count, k.axis});
        } else if constexpr (std::is_same_v<K, StructuralEdit::Delete>) {
          return apply_lines(*this, {LineOp::Delete, k.index, k.count, k.axis});
        } else if constexpr (std::is_same_v<K, StructuralEdit::Move>) {
          return apply_move(*this, k.source, k.target);
        } else if constexpr (std::is_same_v<K, StructuralEdit::InsertCells>) {
          return apply_cells(*this, LineOp::Insert, k.area, k.shift);
        } else if constexpr (std::is_same_v<K, StructuralEdit::DeleteCells>) {
          return apply_cells(*this, LineOp::Delete, k.area, k.shift);
        } else {
          // This branch handles a move to another sheet. The check keeps references outside the
          // source from being given the destination sheet, since apply_move returns those
          // unchanged.
          if (!inside(k.source, bounds())) return *this;
          auto moved = apply_move(*this, k.source, k.target);
          if (moved) moved->sheet = SheetQualifier::single(k.sheet);
          return moved;
        }
      },
      edit.kind);
}

// The range is wrapped as a relative area reference so it follows the same rules. It is nullopt
// once fully deleted.
std::optional<RangeRef> StructuralEdit::apply_to_range(const RangeRef& range) const {
  const Reference area = Reference::area({range.start.row, range.start.col, false, false},
                                         {range.end.row, range.end.col, false, false});
  auto moved = area.adjust(*this);
  if (!moved) return std::nullopt;
  return moved->bounds();
}

Expr Expr::adjust_for_edit(std::string_view home_sheet, std::string_view edited_sheet,
                           const StructuralEdit& edit) && {
  // A reference applies when it is unqualified and its home sheet is the edited one, or when its
  // single qualifier names the edited sheet. Names are compared with ASCII case ignored, and any
  // other qualifier is left alone.
  const bool home_edited = core::ascii_iequals(home_sheet, edited_sheet);
  return std::move(*this).map_refs([&](Expr e) {
    if (!e.is(ExprKind::Ref)) return e;
    const Reference& r = e.as_ref();
    bool applies = (r.sheet.is_none() && home_edited) ||
                   (r.sheet.is_single() && core::ascii_iequals(r.sheet.first(), edited_sheet));
    if (!applies) return e;
    auto adjusted = r.adjust(edit);
    if (!adjusted) return Expr::error(CellError::Ref);
    e.ref_mut() = std::move(*adjusted);
    return e;
  });
}

Expr Expr::adjust_for_edit(std::string_view home_sheet, std::string_view edited_sheet,
                           const StructuralEdit& edit) const& {
  return Expr(*this).adjust_for_edit(home_sheet, edited_sheet, edit);
}

}  // namespace tabryn
