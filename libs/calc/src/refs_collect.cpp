// Reference collection and volatility analysis over a formula's expression tree.
#include "tabryn/calc/refs_collect.h"

#include <algorithm>
#include <string_view>

#include "tabryn/calc/call.h"
#include "tabryn/core/text.h"
#include "tabryn/formula/offset_ref.h"
#include "tabryn/functions/registry.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc {

namespace {

using SheetList = std::span<const std::shared_ptr<const Sheet>>;

// The registry row of a call name, also under a prefixed spelling ("_XLFN.SEQUENCE").
const functions::FunctionDef* registered(const std::string& name) {
  // A name found in the registry in normalized form is used as is. Only a name beginning with an
  // underscore gets a second try through lookup_function, so any other unknown name returns null.
  if (const auto* def = functions::registry().find_normalized(name)) return def;
  return !name.empty() && name.front() == '_' ? functions::lookup_function(name) : nullptr;
}

// Literals and an omitted argument give true; every reference, operator or call kind gives false.
bool is_literal_or_missing(const Expr& e) {
  switch (e.kind()) {
    case ExprKind::Number:
    case ExprKind::Text:
    case ExprKind::Bool:
    case ExprKind::Error:
    case ExprKind::Array:
    case ExprKind::Missing:
      return true;
    case ExprKind::Ref:
    case ExprKind::Name:
    case ExprKind::StructRef:
    case ExprKind::Unary:
    case ExprKind::Binary:
    case ExprKind::Call:
    case ExprKind::CallExpr:
    case ExprKind::Paren:
      return false;
  }
  return false;
}

// The areas a node contributes by itself: its reference, or the derived summed range of SUMIF/AVERAGEIF.
// Returns false when the summed range cannot be derived (the formula is then volatile).
// A reference of the walked tree as the formula reads it.
const Reference* moved(const RefCollector& st, const Reference* ref, Reference& scratch) {
  // With no reference, or with no offset, the tree's own pointer is returned. Otherwise the
  // shifted copy lives in scratch and is valid only while scratch is.
  if (ref == nullptr || (st.row_offset == 0 && st.col_offset == 0)) return ref;
  scratch = *ref;
  formula::offset_reference(scratch, st.row_offset, st.col_offset);
  return &scratch;
}

// Returns false only for a three-argument SUMIF or AVERAGEIF whose first and third arguments are
// not both references and whose third argument is neither a literal nor omitted. Every other node
// returns true after pushing any reference it holds.
bool plain_areas(RefCollector& st, const Expr& node) {
  Reference scratch, crit_scratch, sum_scratch;
  if (const Reference* ref = moved(st, node.ref_if(), scratch)) {
    push_sheet_areas(ref->sheet, ref->bounds(), st.formula_sheet, st.sheets, st.areas);
    return true;
  }
  if (!node.is(ExprKind::Call)) return true;
  const auto& args = node.args();
  const std::string& name = node.call_name();
  if (args.size() != 3 || (name != "SUMIF" && name != "AVERAGEIF")) return true;
  const Reference* crit = moved(st, args[0].ref_if(), crit_scratch);
  const Reference* sum = moved(st, args[2].ref_if(), sum_scratch);
  if (crit && sum) {
    const RangeRef c = crit->bounds();
    const RangeRef s = sum->bounds();
    // The summed area is the sum range's top-left cell stretched to the criteria range's height
    // and width, capped at kLastRow and kLastCol. Example: criteria A1:A10 with sum C5 gives
    // C5:C14.
    const uint64_t last_row = std::min<uint64_t>(uint64_t(s.start.row) + (c.end.row - c.start.row), kLastRow);
    const uint64_t last_col = std::min<uint64_t>(uint64_t(s.start.col) + (c.end.col - c.start.col), kLastCol);
    RangeRef eff{{s.start.row, s.start.col}, {static_cast<uint32_t>(last_row), static_cast<uint32_t>(last_col)}};
    push_sheet_areas(sum->sheet, eff, st.formula_sheet, st.sheets, st.areas);
    return true;
  }
  // A literal or omitted third argument adds nothing and still counts as derived. Any other
  // expression returns false, which collect_refs turns into volatility.
  return is_literal_or_missing(args[2]);
}

// The areas a walk of the subtree finds, ignoring volatility. Range operators met inside contribute nothing
// of their own here: their bounding rectangles are covered by the per-sheet reduction the caller applies.
bool walk_plain(RefCollector& outer, const Expr& root, std::vector<Area>& out) {
  // The inner collector shares the formula sheet, the sheet list and the offsets but starts with
  // no areas. The node budget is charged to outer, so one budget covers every range operator of
  // the formula.
  RefCollector st{outer.formula_sheet, outer.sheets, {}, false, 0, outer.row_offset, outer.col_offset};
  bool within_budget = true;
  root.visit([&](const Expr& n) {
    if (!within_budget) return;
    // When the budget runs out, the rest of the subtree is skipped and false is returned; the
    // areas found before that point are still appended to out.
    if (outer.range_walk_budget == 0) {
      within_budget = false;
      return;
    }
    --outer.range_walk_budget;
    // The return value is ignored, so an underivable SUMIF inside a range operand adds nothing and
    // does not make the formula volatile here.
    plain_areas(st, n);
  });
  out.insert(out.end(), st.areas.begin(), st.areas.end());
  return within_budget;
}

void range_operator(RefCollector& st, const Expr& node) {
  if (node.left().is(ExprKind::Ref) && node.right().is(ExprKind::Ref)) return;
  std::vector<Area> joined;
  // If either side runs out of budget, the formula is marked volatile and joined is discarded.
  if (!walk_plain(st, node.left(), joined) || !walk_plain(st, node.right(), joined)) {
    st.is_volatile = true;
    return;
  }
  // The collected areas are merged into one bounding box per sheet. Example: A1 and C5 on sheet 0
  // with B2 on sheet 1 give A1:C5 on sheet 0 and B2 on sheet 1.
  std::vector<Area> reduced;
  for (const Area& a : joined) {
    auto it = std::find_if(reduced.begin(), reduced.end(), [&](const Area& r) { return r.sheet == a.sheet; });
    if (it == reduced.end()) {
      reduced.push_back(a);
      continue;
    }
    it->row1 = std::min(it->row1, a.row1);
    it->col1 = std::min(it->col1, a.col1);
    it->row2 = std::max(it->row2, a.row2);
    it->col2 = std::max(it->col2, a.col2);
  }
  st.areas.insert(st.areas.end(), reduced.begin(), reduced.end());
}

}  // namespace

// An unqualified rectangle goes on the formula's sheet. A single or span qualifier whose sheet is
// not found in sheets adds nothing. A span adds one area for every sheet index between its two
// ends, in either order.
void push_sheet_areas(const SheetQualifier& sheet, const RangeRef& rect, size_t formula_sheet, SheetList sheets,
                      std::vector<Area>& areas) {
  const Area base{rect.start.row, rect.start.col, rect.end.row, rect.end.col, formula_sheet};
  switch (sheet.kind()) {
    case SheetQualifier::Kind::None:
      areas.push_back(base);
      return;
    case SheetQualifier::Kind::Single: {
      if (auto i = find_sheet(sheets, sheet.first())) {
        Area a = base;
        a.sheet = *i;
        areas.push_back(a);
      }
      return;
    }
    case SheetQualifier::Kind::Span: {
      auto i = find_sheet(sheets, sheet.first());
      auto j = find_sheet(sheets, sheet.last());
      if (!i || !j) return;
      for (size_t k = std::min(*i, *j); k <= std::max(*i, *j); ++k) {
        Area a = base;
        a.sheet = k;
        areas.push_back(a);
      }
      return;
    }
  }
}

// Runs once per node visited. Names and table references are not resolved here and simply mark the
// formula volatile.
void collect_refs(RefCollector& st, const Expr& node) {
  switch (node.kind()) {
    case ExprKind::Ref:
      plain_areas(st, node);
      return;
    case ExprKind::Name:
    case ExprKind::StructRef:
      st.is_volatile = true;
      return;
    case ExprKind::Binary:
      // Only range operators add anything here; the operands of other operators are reached by the
      // visitor on their own.
      if (node.binary_op() == BinaryOp::Range) range_operator(st, node);
      return;
    case ExprKind::Call: {
      const std::string& name = node.call_name();
      // A three-argument SUMIF or AVERAGEIF goes through plain_areas and skips the registry
      // volatility lookup below.
      if (node.args().size() == 3 && (name == "SUMIF" || name == "AVERAGEIF")) {
        if (!plain_areas(st, node)) st.is_volatile = true;
        return;
      }
      // Volatility is the registry row's, else the form's; a name neither knows may call anything.
      if (const functions::FunctionDef* def = registered(name)) {
        if (def->is_volatile) st.is_volatile = true;
      } else if (const FormEntry* form = find_form(name)) {
        if (form->is_volatile) st.is_volatile = true;
      } else {
        st.is_volatile = true;
      }
      return;
    }
    case ExprKind::Number:
    case ExprKind::Text:
    case ExprKind::Bool:
    case ExprKind::Error:
    case ExprKind::Array:
    case ExprKind::Unary:
    case ExprKind::CallExpr:
    case ExprKind::Missing:
    case ExprKind::Paren:
      return;
  }
}

// Every field is reset except sheets, so one collector can be reused across formulas; the caller
// must set sheets beforehand.
void collect_formula_refs(RefCollector& st, const Expr& root, size_t formula_sheet, int32_t row_offset,
                          int32_t col_offset) {
  st.formula_sheet = formula_sheet;
  st.row_offset = row_offset;
  st.col_offset = col_offset;
  st.areas.clear();
  st.is_volatile = false;
  st.range_walk_budget = kMaxRangeWalkNodes;
  root.visit([&](const Expr& n) { collect_refs(st, n); });
}

// Unlike collect_formula_refs, no offsets are set, and range_walk_budget is left at RefCollector's
// default.
FormulaDeps collect_formula_deps(const Expr& root, size_t formula_sheet, SheetList sheets) {
  RefCollector st;
  st.formula_sheet = formula_sheet;
  st.sheets = sheets;
  root.visit([&](const Expr& n) { collect_refs(st, n); });
  return FormulaDeps{std::move(st.areas), st.is_volatile};
}

}  // namespace tabryn::calc
