// One stored cell: its value, an optional shared formula record and a style index. Kept compact
// (32 bytes with the store's column key) because a sheet can hold millions of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "tabryn/core/value.h"

namespace tabryn {

struct Formula;
class FormulaRef;

namespace detail {
// Reference count embedded in a shared record; copying the record starts a fresh count.
struct RefCount {
  mutable std::atomic<uint32_t> n{0};
  RefCount() noexcept = default;
  RefCount(const RefCount&) noexcept {}
  RefCount& operator=(const RefCount&) noexcept { return *this; }
};
void formula_add_ref(const Formula* f) noexcept;
void formula_release(const Formula* f) noexcept;
long formula_use_count(const Formula* f) noexcept;
}  // namespace detail

// A shared, immutable formula record held by an 8-byte intrusive reference (a shared_ptr would make
// every cell 8 bytes larger). Copying adds a reference; equality is identity of the record.
class FormulaRef {
 public:
  FormulaRef() noexcept = default;
  FormulaRef(std::nullptr_t) noexcept {}
  // A new shared record holding `f`.
  explicit FormulaRef(Formula f);
  FormulaRef(const FormulaRef& o) noexcept : p_(o.p_) {
    if (p_) detail::formula_add_ref(p_);
  }
  FormulaRef(FormulaRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  FormulaRef& operator=(const FormulaRef& o) noexcept {
    FormulaRef tmp(o);
    std::swap(p_, tmp.p_);
    return *this;
  }
  FormulaRef& operator=(FormulaRef&& o) noexcept {
    FormulaRef tmp(std::move(o));
    std::swap(p_, tmp.p_);
    return *this;
  }
  ~FormulaRef() {
    if (p_) detail::formula_release(p_);
  }

  const Formula* get() const noexcept { return p_; }
  const Formula& operator*() const noexcept { return *p_; }
  const Formula* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  long use_count() const noexcept { return p_ ? detail::formula_use_count(p_) : 0; }
  void reset() noexcept { *this = FormulaRef(); }

  friend bool operator==(const FormulaRef& a, const FormulaRef& b) noexcept { return a.p_ == b.p_; }

 private:
  const Formula* p_ = nullptr;
};

struct Cell {
  Value value;          // Empty for a formula not yet calculated or a style-only cell
  FormulaRef formula;   // absent for a constant
  uint32_t style = 0;   // index into the workbook's StyleTable; 0 is the default style

  Cell() = default;
  explicit Cell(Value v, uint32_t style_index = 0) : value(std::move(v)), style(style_index) {}
  Cell(Value v, FormulaRef f, uint32_t style_index)
      : value(std::move(v)), formula(std::move(f)), style(style_index) {}

  // Empty value, no formula, style 0: such a cell is never stored.
  bool is_empty() const noexcept { return value.is_empty() && !formula && style == 0; }
  // A value that is not Empty, or a formula.
  bool is_occupied() const noexcept { return !value.is_empty() || static_cast<bool>(formula); }

  // The comparison the store's diff uses: values of the same kind and equal (numbers numerically,
  // so NaN equals nothing; texts by bytes; arrays element by element), formulas both absent or with
  // equal text, equal trees (both absent or structurally equal) and equal array ranges, same style.
  bool same_content(const Cell& o) const;

  // The text editing starts from: "=" and the formula text, else the value's display text.
  std::string edit_text() const;
};

// Value equality of the store's diff (see Cell::same_content).
bool values_equal(const Value& a, const Value& b);

}  // namespace tabryn
