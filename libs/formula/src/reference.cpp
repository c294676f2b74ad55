// References: sheet qualifiers, the four reference kinds, their rectangles and their A1 text.
#include "tabryn/formula/reference.h"

#include <algorithm>

#include "tabryn/formula/printer.h"

namespace tabryn {

// Copies share one Names block and count their owners; a relaxed increment is enough because the
// source already holds a reference.
SheetQualifier::SheetQualifier(const SheetQualifier& o) noexcept : names_(o.names_) {
  if (names_) names_->refs.fetch_add(1, std::memory_order_relaxed);
}

SheetQualifier& SheetQualifier::operator=(const SheetQualifier& o) noexcept {
  // The count is raised before the old block is released, so self-assignment never frees the block
  // it is about to keep.
  if (o.names_) o.names_->refs.fetch_add(1, std::memory_order_relaxed);
  release();
  names_ = o.names_;
  return *this;
}

// Takes over the pointer and leaves the source without names, so its destructor releases nothing.
SheetQualifier& SheetQualifier::operator=(SheetQualifier&& o) noexcept {
  if (this != &o) {
    release();
    names_ = o.names_;
    o.names_ = nullptr;
  }
  return *this;
}

SheetQualifier::~SheetQualifier() { release(); }

void SheetQualifier::release() noexcept {
  // Only the owner whose decrement takes the count from 1 to 0 deletes; acq_rel makes the other
  // owners' earlier uses happen before the delete. Clearing names_ makes a second release
  // harmless.
  if (names_ && names_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete names_;
  names_ = nullptr;
}

SheetQualifier SheetQualifier::single(std::string_view name) {
  SheetQualifier q;
  auto* n = new Names;
  q.names_ = n;  // owned from here on, should a copy below throw
  n->kind = Kind::Single;
  n->first = std::string(name);
  return q;
}

SheetQualifier SheetQualifier::span(std::string_view first, std::string_view last) {
  SheetQualifier q;
  auto* n = new Names;
  q.names_ = n;  // owned from here on, should a copy below throw
  n->kind = Kind::Span;
  n->first = std::string(first);
  n->last = std::string(last);
  return q;
}

// Without a names block this returns an empty view. last() returns text only for a span.
std::string_view SheetQualifier::first() const noexcept {
  return names_ ? std::string_view(names_->first) : std::string_view();
}

std::string_view SheetQualifier::last() const noexcept {
  return names_ && names_->kind == Kind::Span ? std::string_view(names_->last) : std::string_view();
}

// Compares by kind and exact bytes, not by shared block, so two separately built qualifiers for
// the same sheet are equal, while Sheet1 and sheet1 are not.
bool SheetQualifier::operator==(const SheetQualifier& o) const noexcept {
  return kind() == o.kind() && first() == o.first() && last() == o.last();
}

Reference Reference::cell(CellAddr c, SheetQualifier q) {
  return Reference{std::move(q), RefKind::Cell, c, {}};
}

Reference Reference::area(CellAddr a, CellAddr b, SheetQualifier q) {
  return Reference{std::move(q), RefKind::Area, a, b};
}

// Row references store zero in the column fields with col_abs false; only the row parts are ever
// read for this kind. cols mirrors this for columns.
Reference Reference::rows(uint32_t first_row, uint32_t last_row, bool first_abs, bool last_abs,
                          SheetQualifier q) {
  return Reference{std::move(q), RefKind::Rows, CellAddr{first_row, 0, first_abs, false},
                   CellAddr{last_row, 0, last_abs, false}};
}

Reference Reference::cols(uint32_t first_col, uint32_t last_col, bool first_abs, bool last_abs,
                          SheetQualifier q) {
  return Reference{std::move(q), RefKind::Cols, CellAddr{0, first_col, false, first_abs},
                   CellAddr{0, last_col, false, last_abs}};
}

// Normalises so the first corner is the minimum; an area stored as C5:A1 yields rows 0–4 and
// columns 0–2. Rows span every column up to kLastCol, and Cols every row up to kLastRow.
RangeRef Reference::bounds() const noexcept {
  switch (kind) {
    case RefKind::Cell:
      return RangeRef{{first.row, first.col}, {first.row, first.col}};
    case RefKind::Area:
      return RangeRef{{std::min(first.row, second.row), std::min(first.col, second.col)},
                      {std::max(first.row, second.row), std::max(first.col, second.col)}};
    case RefKind::Rows:
      return RangeRef{{std::min(first.row, second.row), 0}, {std::max(first.row, second.row), kLastCol}};
    case RefKind::Cols:
      return RangeRef{{0, std::min(first.col, second.col)}, {kLastRow, std::max(first.col, second.col)}};
  }
  // Reached only if kind holds a value outside the four handled here.
  return {};
}

// Checks only the flags that the kind prints, so a Rows reference ignores its col_abs flags.
bool Reference::fully_absolute() const noexcept {
  switch (kind) {
    case RefKind::Cell:
      return first.row_abs && first.col_abs;
    case RefKind::Area:
      return first.row_abs && first.col_abs && second.row_abs && second.col_abs;
    case RefKind::Rows:
      return first.row_abs && second.row_abs;
    case RefKind::Cols:
      return first.col_abs && second.col_abs;
  }
  return false;
}

namespace {

void append_addr(std::string& out, const CellAddr& a) {
  if (a.col_abs) out += '$';
  out += core::column_letters(a.col);
  if (a.row_abs) out += '$';
  // Rows are stored zero-based and printed one-based; widening to uint64_t keeps the + 1 from
  // wrapping.
  out += std::to_string(uint64_t(a.row) + 1);
}

}  // namespace

// The sheet prefix comes first, and the separator goes between the two ends; the printer passes
// ":" or a trim marker.
void Reference::append_a1(std::string& out, std::string_view separator) const {
  formula::append_sheet_prefix(out, sheet);
  switch (kind) {
    case RefKind::Cell:
      append_addr(out, first);
      return;
    case RefKind::Area:
      append_addr(out, first);
      out += separator;
      append_addr(out, second);
      return;
    case RefKind::Rows:
      if (first.row_abs) out += '$';
      out += std::to_string(uint64_t(first.row) + 1);
      out += separator;
      if (second.row_abs) out += '$';
      out += std::to_string(uint64_t(second.row) + 1);
      return;
    case RefKind::Cols:
      if (first.col_abs) out += '$';
      out += core::column_letters(first.col);
      out += separator;
      if (second.col_abs) out += '$';
      out += core::column_letters(second.col);
      return;
  }
}

std::string Reference::write_a1(std::string_view separator) const {
  std::string out;
  append_a1(out, separator);
  return out;
}

bool Reference::operator==(const Reference& o) const noexcept {
  if (kind != o.kind || !(sheet == o.sheet)) return false;
  switch (kind) {
    case RefKind::Cell:
      return first == o.first;
    case RefKind::Area:
      return first == o.first && second == o.second;
    case RefKind::Rows:
      // Rows and Cols compare only their own axis, so the unused fields never affect equality.
      return first.row == o.first.row && first.row_abs == o.first.row_abs && second.row == o.second.row &&
             second.row_abs == o.second.row_abs;
    case RefKind::Cols:
      return first.col == o.first.col && first.col_abs == o.first.col_abs && second.col == o.second.col &&
             second.col_abs == o.second.col_abs;
  }
  return false;
}

}  // namespace tabryn
