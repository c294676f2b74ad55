// Cells and formula records: the shared reference count, content comparison and the edit text.
#include "tabryn/model/cell.h"

#include "tabryn/model/formula_cell.h"

namespace tabryn {

namespace detail {

// Raising the count needs no ordering, because the caller already holds a reference that keeps the
// record alive.
void formula_add_ref(const Formula* f) noexcept { f->refs_.n.fetch_add(1, std::memory_order_relaxed); }

// The decrement is acquire-release so that whichever holder drops the last reference sees every
// other holder's writes before it deletes the record.
void formula_release(const Formula* f) noexcept {
  if (f->refs_.n.fetch_sub(1, std::memory_order_acq_rel) == 1) delete f;
}

// A relaxed snapshot; another thread may change it right after the load.
long formula_use_count(const Formula* f) noexcept {
  return long(f->refs_.n.load(std::memory_order_relaxed));
}

}  // namespace detail

// The record is built on the heap and this reference's count is raised at once, so the reference
// holds it from construction.
FormulaRef::FormulaRef(Formula f) : p_(new Formula(std::move(f))) { detail::formula_add_ref(p_); }

// The text is printed before `e` is moved into the shared tree.
Formula Formula::from_expr(Expr e) {
  std::string text = e.to_text();
  return Formula(std::move(text), std::make_shared<const Expr>(std::move(e)));
}

// A missing tree equals only another missing tree. Records sharing one tree at the same offsets
// are equal without a walk. Two records that are not shared copies compare their trees directly;
// otherwise each side is compared through `expr()`.
bool Formula::operator==(const Formula& o) const {
  if (text != o.text || array != o.array) return false;
  if (!tree_ || !o.tree_) return !tree_ && !o.tree_;
  if (tree_ == o.tree_ && row_offset_ == o.row_offset_ && col_offset_ == o.col_offset_) return true;
  if (!is_shared_copy() && !o.is_shared_copy()) return *tree_ == *o.tree_;
  return *expr() == *o.expr();
}

namespace {

constexpr int kMaxArrayNesting = 8;

// Kinds must match first, so the number 1 and the text "1" are unequal.
bool values_equal_at(const Value& a, const Value& b, int depth) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ValueKind::Empty: return true;
    case ValueKind::Number: return a.as_number() == b.as_number();
    case ValueKind::Text: return a.as_text() == b.as_text();
    case ValueKind::Bool: return a.as_bool() == b.as_bool();
    case ValueKind::Error: return a.as_error() == b.as_error();
    case ValueKind::Array: {
      const Array& x = a.as_array();
      const Array& y = b.as_array();
      if (&x == &y) return true;
      // Shape is checked before any element is visited.
      if (x.rows != y.rows || x.cols != y.cols || x.data.size() != y.data.size()) return false;
      // Arrays do not nest in practice; past a small depth compare by exact identity instead of
      // descending further.
      if (depth >= kMaxArrayNesting) return a.same_as(b);
      for (size_t i = 0; i < x.data.size(); ++i) {
        if (!values_equal_at(x.data[i], y.data[i], depth + 1)) return false;
      }
      return true;
    }
  }
  // Reached only for a kind the switch does not list.
  return false;
}

}  // namespace

bool values_equal(const Value& a, const Value& b) { return values_equal_at(a, b, 0); }

bool Cell::same_content(const Cell& o) const {
  if (style != o.style || !values_equal(value, o.value)) return false;
  // A formula must be present on both sides or on neither; equal references skip the deep
  // comparison.
  if (!formula || !o.formula) return !formula && !o.formula;
  return formula == o.formula || *formula == *o.formula;
}

// A formula cell shows "=" and its text, such as "=A1+1", whatever value it holds; any other cell
// shows its value's display text.
std::string Cell::edit_text() const {
  if (formula) return "=" + formula->text;
  return value.display_text();
}

}  // namespace tabryn
