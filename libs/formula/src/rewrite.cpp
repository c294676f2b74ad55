// Reference rewrites that do not depend on the sheet's structure: copy offsets (wrapping, or failing
// at the sheet edge), renaming a sheet and deleting a sheet.
#include <algorithm>
#include <optional>

#include "tabryn/core/text.h"
#include "tabryn/formula/expr.h"
#include "tabryn/formula/offset_ref.h"

namespace tabryn {

namespace {

// The copy offset keeps only these low bits, so row indexes wrap modulo 0x100000 and column
// indexes modulo 0x4000.
constexpr uint32_t kRowMask = 0xFFFFF;
constexpr uint32_t kColMask = 0x3FFF;

Expr ref_error() { return Expr::error(CellError::Ref); }

// Applies `row_fn` to every relative row index and `col_fn` to every relative column index.
template <class RowFn, class ColFn>
bool move_relative(Reference& r, RowFn row_fn, ColFn col_fn) {
  // Absolute parts are skipped. Because of short-circuiting, the first failing callback stops the
  // walk, so on a false return r may be only partly moved.
  auto cell = [&](CellAddr& a) { return (a.row_abs || row_fn(a.row)) && (a.col_abs || col_fn(a.col)); };
  switch (r.kind) {
    case RefKind::Cell:
      return cell(r.first);
    case RefKind::Area:
      return cell(r.first) && cell(r.second);
    case RefKind::Rows:
      return (r.first.row_abs || row_fn(r.first.row)) && (r.second.row_abs || row_fn(r.second.row));
    case RefKind::Cols:
      return (r.first.col_abs || col_fn(r.first.col)) && (r.second.col_abs || col_fn(r.second.col));
  }
  return true;
}

}  // namespace

// A negative offset is cast to unsigned and added, then masked; row 0 with offset -1 becomes
// 0xFFFFF. Every part is moved, and nothing fails.
void formula::offset_reference(Reference& r, int32_t row_offset, int32_t col_offset) noexcept {
  move_relative(
      r,
      [&](uint32_t& row) {
        row = (row + static_cast<uint32_t>(row_offset)) & kRowMask;
        return true;
      },
      [&](uint32_t& col) {
        col = (col + static_cast<uint32_t>(col_offset)) & kColMask;
        return true;
      });
}

// The rvalue form rewrites the tree in place through map_refs; the const& form copies the tree and
// then delegates to it.
Expr Expr::offset_refs(int32_t row_offset, int32_t col_offset) && {
  return std::move(*this).map_refs([&](Expr e) {
    if (e.is(ExprKind::Ref)) formula::offset_reference(e.ref_mut(), row_offset, col_offset);
    return e;
  });
}

Expr Expr::offset_refs(int32_t row_offset, int32_t col_offset) const& {
  return Expr(*this).offset_refs(row_offset, col_offset);
}

// Unlike offset_refs, nothing wraps: if any relative part would leave 0..last, the whole reference
// becomes #REF!. For example, row 2 shifted by -5 gives -3.
Expr Expr::shift_refs(int64_t row_offset, int64_t col_offset) && {
  return std::move(*this).map_refs([&](Expr e) {
    if (!e.is(ExprKind::Ref)) return e;
    auto shift = [](uint32_t& v, int64_t by, uint32_t last) {
      // Offsets beyond any sheet leave it whatever the index; clamp before adding to stay in range.
      int64_t b = std::clamp<int64_t>(by, -int64_t(1) << 40, int64_t(1) << 40);
      // After the clamp, this sum cannot overflow int64_t.
      int64_t moved = int64_t(v) + b;
      if (moved < 0 || moved > int64_t(last)) return false;
      v = static_cast<uint32_t>(moved);
      return true;
    };
    bool ok = move_relative(
        e.ref_mut(), [&](uint32_t& row) { return shift(row, row_offset, kLastRow); },
        [&](uint32_t& col) { return shift(col, col_offset, kLastCol); });
    return ok ? std::move(e) : ref_error();
  });
}

Expr Expr::shift_refs(int64_t row_offset, int64_t col_offset) const& {
  return Expr(*this).shift_refs(row_offset, col_offset);
}

// Sheet names match in any ASCII case. For a span, only the ends that match are renamed.
Expr Expr::rename_sheet_refs(std::string_view old_name, std::string_view new_name) && {
  return std::move(*this).map_refs([&](Expr e) {
    if (e.is(ExprKind::Ref)) {
      Reference& r = e.ref_mut();
      if (r.sheet.is_single() && core::ascii_iequals(r.sheet.first(), old_name)) {
        r.sheet = SheetQualifier::single(new_name);
      } else if (r.sheet.is_span()) {
        bool f = core::ascii_iequals(r.sheet.first(), old_name);
        bool l = core::ascii_iequals(r.sheet.last(), old_name);
        if (f || l) r.sheet = SheetQualifier::span(f ? new_name : r.sheet.first(), l ? new_name : r.sheet.last());
      }
    } else if (e.is(ExprKind::Name)) {
      std::string& n = e.name_mut();
      // The '!' must follow old_name directly, so renaming Old leaves Old2!x alone; with old_name
      // old, Old!x becomes New!x.
      if (n.size() > old_name.size() && n[old_name.size()] == '!' &&
          core::ascii_iequals(std::string_view(n).substr(0, old_name.size()), old_name)) {
        n = std::string(new_name) + n.substr(old_name.size());
      }
    }
    return e;
  });
}

Expr Expr::rename_sheet_refs(std::string_view old_name, std::string_view new_name) const& {
  return Expr(*this).rename_sheet_refs(old_name, new_name);
}

// A single-sheet reference to the deleted sheet becomes #REF!. A span that has the deleted sheet
// at either end is narrowed by one position within sheet_names. Because positions are looked up
// there, the list must still contain the deleted sheet; a span whose ends are not found is left
// unchanged.
Expr Expr::delete_sheet_refs(std::string_view deleted, std::span<const std::string> sheet_names) && {
  auto position = [&](std::string_view name) -> std::optional<int64_t> {
    for (size_t k = 0; k < sheet_names.size(); ++k) {
      if (core::ascii_iequals(sheet_names[k], name)) return int64_t(k);
    }
    return std::nullopt;
  };
  return std::move(*this).map_refs([&](Expr e) {
    if (!e.is(ExprKind::Ref)) return e;
    Reference& r = e.ref_mut();
    if (r.sheet.is_single()) {
      return core::ascii_iequals(r.sheet.first(), deleted) ? ref_error() : std::move(e);
    }
    if (!r.sheet.is_span()) return e;
    bool first_gone = core::ascii_iequals(r.sheet.first(), deleted);
    bool last_gone = core::ascii_iequals(r.sheet.last(), deleted);
    if (!first_gone && !last_gone) return e;
    auto pi = position(r.sheet.first());
    auto pj = position(r.sheet.last());
    if (!pi || !pj) return e;
    int64_t i = *pi;
    int64_t j = *pj;
    // A span whose two ends are the same sheet has nothing left once that sheet is gone.
    if (i == j) return ref_error();
    // The end that named the deleted sheet moves one sheet towards the other end.
    if (first_gone) {
      // With sheets A,B,C,D and span B:D, deleting B moves i from 1 to 2, which gives C:D.
      i = i < j ? i + 1 : std::max<int64_t>(i - 1, 0);
    } else {
      j = j < i ? j + 1 : std::max<int64_t>(j - 1, 0);
    }
    int64_t count = int64_t(sheet_names.size());
    // Checks the moved indexes before they are used to index sheet_names.
    if (i < 0 || j < 0 || i >= count || j >= count) return ref_error();
    const std::string& a = sheet_names[size_t(i)];
    const std::string& b = sheet_names[size_t(j)];
    // If both ends land on the same sheet, the span collapses: with sheets A,B,C and span B:C,
    // deleting C gives plain B.
    r.sheet = core::ascii_iequals(a, b) ? SheetQualifier::single(a) : SheetQualifier::span(a, b);
    return e;
  });
}

Expr Expr::delete_sheet_refs(std::string_view deleted, std::span<const std::string> sheet_names) const& {
  return Expr(*this).delete_sheet_refs(deleted, sheet_names);
}

}  // namespace tabryn
