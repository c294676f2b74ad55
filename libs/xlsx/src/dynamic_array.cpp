// Dynamic-array detection: a recursive analysis bounded by depth and by a budget of subexpressions,
// following defined names, LET bindings, tables and INDIRECT texts.
#include "tabryn/xlsx/dynamic_array.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "tabryn/core/text.h"
#include "tabryn/formula/expr.h"
#include "tabryn/formula/parser.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::xlsx {

namespace {

// Decides whether a cell formula needs dynamic-array treatment. needs_dynamic_array runs
// analyze_array_use over the expression tree, which returns two flags: whether the value may be an
// array, and whether some operand is implicitly intersected. Calls go through analyze_call, which
// checks a per-function table of the argument positions that accept arrays. Names resolve through
// LET bindings, defined names and tables, and structured references are sized against their table.
// A shared context carries the LET bindings and a budget that drops by one per visited node;
// running out of budget or depth gives both flags set.
enum class Positions { All, First, Second, FirstTwo, SecondThird, SecondOn, ThirdOn, AllButSecond, FirstAndEven, Odd };

// Built once on first use and never freed, so the table outlives all callers. Keys are upper-case
// function names, and lookups match them exactly.
const std::unordered_map<std::string_view, Positions>& array_positions() {
  static const auto* table = [] {
    auto* m = new std::unordered_map<std::string_view, Positions>();
    auto add = [&](Positions p, std::initializer_list<std::string_view> names) {
      for (auto n : names) m->emplace(n, p);
    };
    add(Positions::All,
        {"ANCHORARRAY", "AND",     "AREAS",  "AVEDEV",       "AVERAGE",      "AVERAGEA", "COLUMN",   "COLUMNS",
         "CONCAT",      "CORREL",  "COUNT",  "COUNTA",       "COUNTBLANK",   "COVAR",    "COVARIANCE.P",
         "COVARIANCE.S", "DEVSQ",  "FREQUENCY", "GEOMEAN",   "HARMEAN",      "HSTACK",   "INTERCEPT", "ISREF",
         "KURT",        "MAX",     "MAXA",   "MDETERM",      "MEDIAN",       "MIN",      "MINA",     "MINVERSE",
         "MMULT",       "MODE",    "MODE.SNGL", "OR",        "PEARSON",      "PRODUCT",  "ROW",      "ROWS",
         "RSQ",         "SKEW",    "SKEW.P", "SLOPE",        "STDEV",        "STDEV.P",  "STDEV.S",  "STDEVP",
         "STEYX",       "SUM",     "SUMPRODUCT", "SUMSQ",    "SUMX2MY2",     "SUMX2PY2", "SUMXMY2",  "TRANSPOSE",
         "VAR",         "VAR.P",   "VAR.S",  "VARP",         "VSTACK",       "XOR"});
    add(Positions::First, {"CHOOSECOLS", "CHOOSEROWS", "COUNTIF", "DROP", "EXPAND", "INDEX", "IRR", "LARGE", "MIRR",
                           "OFFSET", "PERCENTILE", "PERCENTILE.EXC", "PERCENTILE.INC", "QUARTILE", "QUARTILE.EXC",
                           "QUARTILE.INC", "SMALL", "SORT", "TAKE", "TOCOL", "TOROW", "UNIQUE", "WRAPCOLS",
                           "WRAPROWS"});
    add(Positions::Second, {"HLOOKUP", "MATCH", "RANK", "RANK.AVG", "RANK.EQ", "VLOOKUP", "XMATCH"});
    add(Positions::FirstTwo, {"FILTER", "FORECAST.ETS.SEASONALITY", "FORECAST.ETS.STAT", "GROWTH", "LINEST",
                              "LOGEST", "SORTBY", "TREND", "XIRR"});
    add(Positions::SecondThird, {"FORECAST.ETS", "FORECAST.ETS.CONFINT", "XLOOKUP"});
    add(Positions::SecondOn, {"FORECAST", "FORECAST.LINEAR", "LOOKUP", "NPV", "SUBTOTAL", "XNPV"});
    add(Positions::ThirdOn, {"AGGREGATE", "TEXTJOIN"});
    add(Positions::AllButSecond, {"AVERAGEIF", "SUMIF"});
    add(Positions::FirstAndEven, {"AVERAGEIFS", "MAXIFS", "MINIFS", "SUMIFS"});
    add(Positions::Odd, {"COUNTIFS"});
    return m;
  }();
  return *table;
}

// Whether argument k (from 1) of `fn` accepts a range or array.
bool is_array_position(std::string_view fn, size_t k) {
  // A function missing from the table accepts arrays at no position, so any array argument lifts
  // the call.
  auto it = array_positions().find(fn);
  if (it == array_positions().end()) return false;
  switch (it->second) {
    case Positions::All:
      return true;
    case Positions::First:
      return k == 1;
    case Positions::Second:
      return k == 2;
    case Positions::FirstTwo:
      return k == 1 || k == 2;
    case Positions::SecondThird:
      return k == 2 || k == 3;
    case Positions::SecondOn:
      return k >= 2;
    case Positions::ThirdOn:
      return k >= 3;
    case Positions::AllButSecond:
      return k != 2;
    case Positions::FirstAndEven:
      // k counts from 1, so k = 1, 2, 4, 6 are true and k = 3, 5 are false.
      return k == 1 || k % 2 == 0;
    case Positions::Odd:
      // True only for odd positions: k = 1, 3, 5, and so on.
      return k % 2 == 1;
  }
  return false;
}

bool one_of(std::string_view fn, std::initializer_list<std::string_view> names) {
  for (auto n : names) {
    if (fn == n) return true;
  }
  return false;
}

// Only literal numbers count; a reference or expression that evaluates to 1 does not.
bool is_number_at_least_1(const Expr& e) { return e.is(ExprKind::Number) && e.as_number() >= 1; }
bool is_number_1(const Expr& e) { return e.is(ExprKind::Number) && e.as_number() == 1; }

// Searches LET bindings first, newest to oldest and case-insensitively, so the innermost binding
// shadows outer ones. Next comes a defined name, whose formula is parsed and analyzed, then a
// table, which counts as a possible array. Any other name counts as a scalar.
ArrayUse analyze_name(ArrayUseContext& ctx, std::string_view n, size_t sheet, bool a, uint32_t depth) {
  for (auto it = ctx.let_bindings.rbegin(); it != ctx.let_bindings.rend(); ++it) {
    if (core::ascii_iequals(it->name, n)) return it->use;
  }
  std::string name(n);
  // A sheet-qualified name switches the lookup sheet. For example, 'Q1''s'!Total loses its outer
  // quotes, the doubled quote collapses to give Q1's, and Total is looked up there.
  if (size_t bang = name.rfind('!'); bang != std::string::npos) {
    std::string_view sheet_part = std::string_view(name).substr(0, bang);
    if (sheet_part.size() >= 2 && sheet_part.front() == '\'' && sheet_part.back() == '\'') {
      sheet_part = sheet_part.substr(1, sheet_part.size() - 2);
    }
    std::string unquoted;
    for (size_t i = 0; i < sheet_part.size(); ++i) {
      unquoted += sheet_part[i];
      if (sheet_part[i] == '\'' && i + 1 < sheet_part.size() && sheet_part[i + 1] == '\'') ++i;
    }
    // An unknown sheet leaves the current sheet index unchanged.
    if (auto idx = ctx.workbook.sheet_index(unquoted)) sheet = *idx;
    name = name.substr(bang + 1);
  }
  if (const DefinedName* dn = ctx.workbook.find_defined_name(name, sheet)) {
    std::string_view f = dn->formula;
    while (!f.empty() && f.front() == '=') f.remove_prefix(1);
    auto tree = formula::parse(f);
    // A defined name that fails to parse counts as a possible array, without intersection.
    if (!tree) return {true, false};
    // A name with its own scope is analyzed in that sheet; workbook-wide names keep the current
    // sheet.
    return analyze_array_use(ctx, *tree, dn->scope.value_or(sheet), a, depth + 1);
  }
  if (ctx.workbook.find_table(name)) return {true, false};
  return {false, false};
}

// A structured reference is a scalar only when it names a single column together with a single-row
// item (headers, totals or this row). For example, Table1[[#This Row],[Qty]] is a scalar, while
// Table1[Qty] may be an array.
ArrayUse analyze_struct_ref(ArrayUseContext& ctx, const StructRef& sr, size_t sheet) {
  const Table* table = nullptr;
  if (sr.table.empty()) {
    // With no table name, the table around the formula's own cell is used.
    if (const Sheet* s = ctx.workbook.sheet(sheet)) table = s->table_at(ctx.row, ctx.col);
  } else if (auto found = ctx.workbook.find_table(sr.table)) {
    if (const Sheet* s = ctx.workbook.sheet(found->first); s && found->second < s->tables.size()) {
      table = &s->tables[found->second];
    }
  }
  // When no column is named, the reference counts as one column only if the resolved table has
  // exactly one. If no table is found, it counts as several columns.
  bool one_column = (!sr.first_column && table && table->columns.size() == 1) ||
                    (sr.first_column && !sr.last_column) ||
                    (sr.first_column && sr.last_column && core::ascii_iequals(*sr.first_column, *sr.last_column));
  bool one_row = false;
  for (auto item : sr.items) {
    one_row = one_row || item == TableItem::Headers || item == TableItem::Totals || item == TableItem::ThisRow;
  }
  if (one_column && one_row) return {false, false};
  return {true, false};
}

// Analyzes every argument. The call is marked lifted when an array lands at a position that does
// not accept one. The function name then decides whether the result may be an array.
ArrayUse analyze_call(ArrayUseContext& ctx, const Expr& e, size_t sheet, bool a, uint32_t depth) {
  const std::string& fn = e.call_name();
  const auto& args = e.args();
  size_t n = args.size();
  // Each name binding is analyzed in order, so later values and the body see earlier bindings.
  // Pairs whose first item is not a name are skipped. Resizing back to mark drops the bindings so
  // they do not leak into sibling expressions.
  if (fn == "LET" && n >= 3) {
    size_t mark = ctx.let_bindings.size();
    bool values_intersect = false;
    for (size_t k = 0; k + 1 < n - 1; k += 2) {
      if (!args[k].is(ExprKind::Name)) continue;
      ArrayUse v = analyze_array_use(ctx, args[k + 1], sheet, a, depth + 1);
      ctx.let_bindings.push_back({args[k].as_name(), v});
      values_intersect = values_intersect || v.implicit_intersection;
    }
    ArrayUse body = analyze_array_use(ctx, args[n - 1], sheet, a, depth + 1);
    ctx.let_bindings.resize(mark);
    return {body.may_be_array, body.implicit_intersection || values_intersect};
  }
  // More than 255 arguments gets both flags set.
  if (n > 255) return {true, true};

  bool native = one_of(fn, {"MMULT", "TREND", "LINEST", "LOGEST", "GROWTH", "MDETERM", "MINVERSE", "TRANSPOSE",
                            "FREQUENCY", "SUMPRODUCT"});
  bool ii = false, lifted = false, any_m = false;
  std::vector<bool> m(n);
  for (size_t k = 0; k < n; ++k) {
    // An argument is in array context when the call already is (a), when the function takes arrays
    // natively, or when it is INDEX's first argument. Only outside these cases does a lifted
    // argument also count as implicit intersection.
    bool ctx_k = a || native || (fn == "INDEX" && k == 0);
    ArrayUse u = analyze_array_use(ctx, args[k], sheet, ctx_k, depth + 1);
    m[k] = u.may_be_array;
    any_m = any_m || u.may_be_array;
    ii = ii || u.implicit_intersection;
    if (u.may_be_array && !is_array_position(fn, k + 1)) {
      lifted = true;
      if (!ctx_k) ii = true;
    }
  }

  bool may;
  // Selector functions pass an array through from any branch.
  if (one_of(fn, {"IF", "IFS", "SWITCH", "CHOOSE", "IFERROR", "IFNA"})) {
    may = any_m;
  } else if (fn == "ROW" || fn == "COLUMN") {
    // The result is an array when the reference argument may be one; outside array context that
    // also counts as intersection.
    may = n > 0 && m[0];
    ii = ii || (may && !a);
  } else if (one_of(fn, {"SORT",     "SORTBY",    "TAKE",       "DROP",       "SCAN",      "MAP",      "MAKEARRAY",
                         "BYROW",    "BYCOL",     "TOROW",      "TOCOL",      "FILTER",    "UNIQUE",   "VSTACK",
                         "HSTACK",   "EXPAND",    "CHOOSEROWS", "CHOOSECOLS", "WRAPROWS",  "WRAPCOLS", "SEQUENCE",
                         "RANDARRAY", "GROUPBY",  "PIVOTBY",    "MMULT",      "MINVERSE",  "TRANSPOSE", "FREQUENCY",
                         "TREND",    "LINEST",    "LOGEST",     "GROWTH",     "ANCHORARRAY"})) {
    // These functions always count as possibly returning an array.
    may = true;
  } else if (fn == "INDEX") {
    // INDEX is a single cell only with a literal row of at least 1, plus a literal column of at
    // least 1 when a third argument exists. With two arguments, a multi-column source makes the
    // result a whole row. For example, INDEX(A1:C5,2) may be an array, but INDEX(A1:A5,2) is not.
    if (n < 2 || !is_number_at_least_1(args[1])) {
      may = true;
    } else if (n == 2) {
      const Reference* r = args[0].ref_if();
      may = r ? r->bounds().cols() > 1 : true;
    } else {
      may = !is_number_at_least_1(args[2]);
    }
  } else if (fn == "OFFSET") {
    // For example, OFFSET(A1,0,0,1,1) is a scalar and OFFSET(A1,0,0,2) may be an array. Without a
    // height, or with height 1 and no width, the result follows whether the base may be an array.
    if (n < 4) {
      may = n > 0 && m[0];
    } else if (!is_number_1(args[3])) {
      may = true;
    } else if (n == 4) {
      may = m[0];
    } else {
      may = !is_number_1(args[4]);
    }
  } else if (fn == "XLOOKUP") {
    const Reference* lookup = n >= 3 ? args[1].ref_if() : nullptr;
    const Reference* result = n >= 3 ? args[2].ref_if() : nullptr;
    // The result is a single cell only when both the lookup and the result are references. A
    // one-column lookup needs a one-column result, and a wider lookup needs a one-row result.
    if (n < 3 || lifted || !lookup || !result) {
      may = true;
    } else if (lookup->bounds().cols() == 1) {
      may = result->bounds().cols() > 1;
    } else {
      may = result->bounds().rows() > 1;
    }
  } else if (fn == "INDIRECT") {
    // Only a literal text, with no second argument or an explicit TRUE, is parsed and analyzed as
    // a formula. Every other form may be an array.
    if (n == 0 || !args[0].is(ExprKind::Text) || (n >= 2 && !(args[1].is(ExprKind::Bool) && args[1].as_bool()))) {
      may = true;
    } else if (auto tree = formula::parse(args[0].as_text())) {
      may = analyze_array_use(ctx, *tree, sheet, a, depth + 1).may_be_array;
    } else {
      may = true;
    }
  } else {
    // Other functions may return an array when an argument was lifted, or when the name matches a
    // defined name in this scope.
    may = lifted || ctx.workbook.find_defined_name(fn, sheet) != nullptr;
  }
  return {may, ii};
}

}  // namespace

ArrayUse analyze_array_use(ArrayUseContext& ctx, const Expr& e, size_t sheet, bool a, uint32_t depth) {
  // Every visited node costs one unit of the shared budget. Hitting the budget or the depth limit
  // sets both flags, so needs_dynamic_array answers true.
  if (depth >= kArrayUseMaxDepth || ctx.budget == 0) return {true, true};
  --ctx.budget;
  switch (e.kind()) {
    case ExprKind::Number:
    case ExprKind::Text:
    case ExprKind::Bool:
    case ExprKind::Error:
    case ExprKind::Missing:
      return {false, false};
    case ExprKind::CallExpr:
      // Counts as a possible array, without descending into it.
      return {true, false};
    case ExprKind::Array: {
      const auto& rows = e.as_array();
      // A literal array with more than one row, or more than one column, is an array. {} and {5}
      // are scalars.
      if (rows.size() > 1) return {true, false};
      if (rows.empty()) return {false, false};
      return {rows[0].size() >= 2, false};
    }
    case ExprKind::Ref: {
      const Reference& r = e.as_ref();
      // Whole rows or columns, multi-cell ranges, and references spanning several sheets may be
      // arrays; a single cell on one sheet is a scalar.
      if (r.kind == RefKind::Rows || r.kind == RefKind::Cols) return {true, false};
      RangeRef b = r.bounds();
      if (b.start != b.end) return {true, false};
      return {r.sheet.is_span(), false};
    }
    case ExprKind::Paren:
      return analyze_array_use(ctx, e.inner(), sheet, a, depth + 1);
    case ExprKind::Unary: {
      ArrayUse u = analyze_array_use(ctx, e.operand(), sheet, a, depth + 1);
      switch (e.unary_op()) {
        // Spill and trim operators always yield arrays, and @ forces a scalar. Sign and percent
        // keep the operand's array-ness and count as intersection outside array context.
        case UnaryOp::Spill:
        case UnaryOp::TrimLeading:
        case UnaryOp::TrimTrailing:
        case UnaryOp::TrimAll:
          return {true, u.implicit_intersection};
        case UnaryOp::At:
          return {false, u.implicit_intersection};
        case UnaryOp::Neg:
        case UnaryOp::Plus:
        case UnaryOp::Percent:
          return {u.may_be_array, u.implicit_intersection || (u.may_be_array && !a)};
      }
      return u;
    }
    case ExprKind::Binary: {
      ArrayUse l = analyze_array_use(ctx, e.left(), sheet, a, depth + 1);
      ArrayUse r = analyze_array_use(ctx, e.right(), sheet, a, depth + 1);
      BinaryOp op = e.binary_op();
      // Reference operators build ranges, so they count as arrays but not as intersection.
      if (op == BinaryOp::Range || op == BinaryOp::Union || op == BinaryOp::Intersect) {
        return {true, l.implicit_intersection || r.implicit_intersection};
      }
      bool m = l.may_be_array || r.may_be_array;
      // Elementwise operators yield an array when either side may be one; outside array context
      // that operand is intersected.
      return {m, l.implicit_intersection || r.implicit_intersection || (m && !a)};
    }
    case ExprKind::Name:
      return analyze_name(ctx, e.as_name(), sheet, a, depth);
    case ExprKind::StructRef:
      return analyze_struct_ref(ctx, e.as_struct_ref(), sheet);
    case ExprKind::Call:
      return analyze_call(ctx, e, sheet, a, depth);
  }
  return {true, true};
}

// A formula with no expression tree never needs dynamic arrays. The analysis starts at depth 0, in
// scalar context, with a fresh budget.
bool needs_dynamic_array(const Workbook& workbook, size_t sheet, uint32_t row, uint32_t col, const Formula& formula) {
  ExprPtr tree = formula.expr();
  if (!tree) return false;
  ArrayUseContext ctx{{}, workbook, row, col, kArrayUseBudget};
  ArrayUse u = analyze_array_use(ctx, *tree, sheet, false, 0);
  if (u.may_be_array || u.implicit_intersection) return true;
  bool at = false;
  // The walk finds any explicit @ even where the analysis saw none. For example, =@A1:A5 analyzes
  // as a scalar without intersection, yet the @ still makes this true.
  tree->visit([&](const Expr& e) { at = at || (e.is(ExprKind::Unary) && e.unary_op() == UnaryOp::At); });
  return at;
}

}  // namespace tabryn::xlsx
