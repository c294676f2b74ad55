// The database functions: a table of records under a header row, the records a criteria range selects (rows
// of the criteria range are alternatives, the conditions on one row must all hold) and one aggregate of a
// field over them.
#include "tabryn/functions/families/database.h"

#include <cmath>
#include <string>

#include "families/common.h"
#include "families/lookup_rows.h"
#include "tabryn/functions/registry.h"
#include "tabryn/core/input.h"
#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"
#include "tabryn/functions/families/stats.h"

namespace tabryn::database {

using functions::Arg;
using functions::FunctionEnv;

namespace {

// Shared empty value that element returns for any cell outside the array, so callers always get a
// reference and never a temporary.
const Value kEmpty;

// Checks the row and column against the shape and also the flat index against data.size(), so an
// array whose data is shorter than rows x cols reads as Empty past its end instead of out of
// bounds.
const Value& element(const Array& a, size_t r, size_t c) {
  if (r >= a.rows || c >= a.cols || r * a.cols + c >= a.data.size()) return kEmpty;
  return a.data[r * a.cols + c];
}

// Conditions on one criteria row combine with AND: the first failing item rejects the record, and
// a row with no items accepts every record. A value item tests the record's cell in the mapped
// column. A formula item asks the environment, and anything but an explicit true, including no
// answer, counts as a failure.
bool row_accepts(const Array& db, size_t record, const CriteriaRow& row, FunctionEnv& env) {
  for (const CriteriaItem& item : row.items) {
    if (const auto* v = std::get_if<ValueItem>(&item)) {
      if (!v->criteria.matches(element(db, record, v->column))) return false;
    } else {
      const auto& f = std::get<FormulaItem>(item);
      if (env.criteria_formula(f.crit_row, f.crit_col, db, record) != std::optional<bool>(true)) return false;
    }
  }
  return true;
}

// A text condition without an operator or a recognisable operand selects the values beginning with it.
std::string text_condition(std::string_view t) {
  // Examples: "ab" becomes "ab*", while "<5", "=x", "12", "TRUE", "#N/A" and "ab*" pass through
  // unchanged because they already read as an operator, a number, a boolean, an error or a
  // wildcard ending.
  const bool as_written = t.starts_with('<') || t.starts_with('=') || t.starts_with('>') ||
                          core::parse_number(t).has_value() || core::ascii_iequals(t, "true") ||
                          core::ascii_iequals(t, "false") || cell_error_parse(t).has_value() || t.ends_with('*');
  std::string out(t);
  if (!as_written) out += '*';
  return out;
}

// A Value as an Array view: an array as it is, anything else as a 1 x 1 array.
const Array& as_table(const Value& v, Array& holder) {
  // The returned reference may point into holder, so holder must outlive every use of the result;
  // each caller passes a local Array for this.
  if (v.is_array()) return v.as_array();
  holder = Array{1, 1, {v}};
  return holder;
}

}  // namespace

// Scans records first..end-1 in order, so the result is ascending. Criteria rows combine with OR:
// the inner loop stops at the first row that accepts. With select_all false and no rows, nothing
// is selected.
std::vector<size_t> select_records(const Array& db, size_t first, size_t end, std::span<const CriteriaRow> rows,
                                   bool select_all, FunctionEnv& env) {
  std::vector<size_t> out;
  for (size_t r = first; r < end; ++r) {
    bool selected = select_all;
    for (size_t k = 0; !selected && k < rows.size(); ++k) selected = row_accepts(db, r, rows[k], env);
    if (selected) out.push_back(r);
  }
  return out;
}

// Keeps only cells that hold numbers, in record order; text, booleans, errors and empty cells are
// dropped, so the result can be shorter than records or empty.
std::vector<double> field_numbers(const Array& db, size_t column, std::span<const size_t> records) {
  std::vector<double> out;
  out.reserve(records.size());
  for (size_t r : records) {
    const Value& v = element(db, r, column);
    if (v.is_number()) out.push_back(v.as_number());
  }
  return out;
}

// Compares against header row 0 only. Both sides are trimmed of white space and text headers match
// case-insensitively. A numeric header matches its General text, so a header 2023 is found by the
// name "2023". The first matching column wins. An empty table has no fields.
std::optional<size_t> field_index(const Array& db, std::string_view name) {
  const std::string_view wanted = core::trim_white_space(name);
  if (db.rows == 0 || db.cols == 0) return std::nullopt;
  for (size_t c = 0; c < db.cols; ++c) {
    const Value& h = element(db, 0, c);
    if (h.is_text()) {
      if (core::compare_text_ci(core::trim_white_space(h.as_text()), wanted) == Ordering::Equal) return c;
    } else if (h.is_number()) {
      if (core::format_general_number(h.as_number()) == wanted) return c;
    }
  }
  return std::nullopt;
}

// Row 0 of the criteria range is its header; every later row yields one CriteriaRow, even when all
// its cells are empty. That item-less row then accepts every record in select_records. Empty
// criteria cells add no condition.
std::vector<CriteriaRow> criteria_rows(const Array& db, const Array& crit) {
  std::vector<CriteriaRow> rows;
  for (size_t r = 1; r < crit.rows; ++r) {
    CriteriaRow row;
    row.crit_row = static_cast<uint32_t>(r);
    for (size_t c = 0; c < crit.cols; ++c) {
      const Value& cell = element(crit, r, c);
      if (cell.is_empty()) continue;
      const Value& header = element(crit, 0, c);
      std::optional<size_t> column;
      if (header.is_text()) {
        column = field_index(db, header.as_text());
      } else if (header.is_number()) {
        column = field_index(db, core::format_general_number(header.as_number()));
      }
      // A header that names no field, or is neither text nor number, turns the cell into a formula
      // item. The environment evaluates it later by its criteria row and column.
      if (!column) {
        row.items.emplace_back(FormulaItem{static_cast<uint32_t>(r), static_cast<uint32_t>(c)});
        continue;
      }
      // Text conditions first pass through text_condition, so a bare word acts as a prefix match;
      // non-text cells are parsed as an equality-style operand.
      criteria::Criteria condition = cell.is_text() ? criteria::Criteria::parse_text(text_condition(cell.as_text()))
                                                    : criteria::Criteria::parse_operator(cell);
      row.items.emplace_back(ValueItem{*column, std::move(condition)});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::expected<DbQuery, CellError> run_query(std::span<const Arg> args, FunctionEnv& env) {
  // Errors are reported in argument order: too few arguments, then a database error, then a
  // criteria error, then problems with the field.
  if (args.size() < 3) return std::unexpected(CellError::Value);
  if (args[0].value.is_error()) return std::unexpected(args[0].value.as_error());
  if (args[2].value.is_error()) return std::unexpected(args[2].value.as_error());
  Array db_holder;
  Array crit_holder;
  const Array& db = as_table(args[0].value, db_holder);
  const Array& crit = as_table(args[2].value, crit_holder);

  DbQuery q;
  // An empty field leaves q.field unset, which DCOUNT and DCOUNTA read as counting records; the
  // numeric aggregates reject it later.
  const Value field = args[1].value.to_scalar();
  switch (field.kind()) {
    case ValueKind::Empty: break;
    case ValueKind::Number: {
      // The field number is truncated and 1-based, so 2.9 selects column index 1. The negated
      // comparison also rejects NaN, and a value past the last column is #VALUE!.
      const double n = std::trunc(field.as_number());
      if (!(n >= 1) || n > static_cast<double>(db.cols)) return std::unexpected(CellError::Value);
      q.field = static_cast<size_t>(n) - 1;
      break;
    }
    case ValueKind::Text: {
      q.field = field_index(db, field.as_text());
      if (!q.field) return std::unexpected(CellError::Value);
      break;
    }
    case ValueKind::Error: return std::unexpected(field.as_error());
    case ValueKind::Bool:
    case ValueKind::Array: return std::unexpected(CellError::Value);
  }
  const std::vector<CriteriaRow> rows = criteria_rows(db, crit);
  // Records start at row 1, skipping the header. A criteria range of only a header row, or a lone
  // scalar, has no condition rows, so select_all makes every record match.
  q.records = select_records(db, 1, db.rows, rows, crit.rows <= 1, env);
  return q;
}

// DbQuery holds only column and record indices, so the database is viewed again from args[0];
// run_query's holder is gone by now.
std::expected<std::vector<double>, CellError> query_numbers(std::span<const Arg> args, FunctionEnv& env) {
  auto q = run_query(args, env);
  if (!q) return std::unexpected(q.error());
  if (!q->field) return std::unexpected(CellError::Value);
  Array holder;
  return field_numbers(as_table(args[0].value, holder), *q->field, q->records);
}

}  // namespace tabryn::database

namespace tabryn::functions::fam {

namespace {

enum class DbAgg { Sum, Average, Max, Min, Product, StDev, StDevP, Var, VarP };

template <DbAgg A>
Value db_numbers_impl(std::span<const Arg> args, FunctionEnv& env) {
  // Empty selections differ by aggregate. The sum is 0 and max, min and product also give 0, while
  // the average and the population forms give #DIV/0!. The sample forms need at least two numbers.
  auto xs = database::query_numbers(args, env);
  if (!xs) return err(xs.error());
  const size_t n = xs->size();
  switch (A) {
    case DbAgg::Sum: return num(sum_in_order(*xs));
    case DbAgg::Average:
      if (n == 0) return err(CellError::Div0);
      return num(sum_in_order(*xs) / static_cast<double>(n));
    case DbAgg::Max:
    case DbAgg::Min: {
      if (n == 0) return num(0.0);
      double best = xs->front();
      for (double x : *xs) best = A == DbAgg::Max ? std::max(best, x) : std::min(best, x);
      return num(best);
    }
    case DbAgg::Product: {
      if (n == 0) return num(0.0);
      double p = 1;
      for (double x : *xs) p *= x;
      return num(p);
    }
    case DbAgg::StDev:
    case DbAgg::Var:
      if (n < 2) return err(CellError::Div0);
      {
        // The deviation sum is divided by n - 1 for the sample forms; the square root turns the
        // variance into the standard deviation.
        const double v = stats::deviation_sum(*xs) / static_cast<double>(n - 1);
        return num(A == DbAgg::StDev ? std::sqrt(v) : v);
      }
    case DbAgg::StDevP:
    case DbAgg::VarP:
      if (n == 0) return err(CellError::Div0);
      {
        const double v = stats::deviation_sum(*xs) / static_cast<double>(n);
        return num(A == DbAgg::StDevP ? std::sqrt(v) : v);
      }
  }
  // The switch returns for every DbAgg value, so this line only gives the function a value on
  // every path.
  return err(CellError::Value);
}

// Builds the same array view as as_table in the database namespace, with the same lifetime rule
// for holder.
const Array& table_of(const Value& v, Array& holder) {
  if (v.is_array()) return v.as_array();
  holder = Array{1, 1, {v}};
  return holder;
}

// With no field given, the result is the number of matching records. Otherwise DCOUNTA (AnyValue
// true) counts every non-empty cell of the field, and DCOUNT only the numeric ones.
template <bool AnyValue>
Value dcount_impl(std::span<const Arg> args, FunctionEnv& env) {
  auto q = database::run_query(args, env);
  if (!q) return err(q.error());
  if (!q->field) return num(static_cast<double>(q->records.size()));
  Array holder;
  const Array& db = table_of(args[0].value, holder);
  double count = 0;
  for (size_t r : q->records) {
    const Value& v = db.at(r, *q->field);
    if (AnyValue ? !v.is_empty() : v.is_number()) ++count;
  }
  return num(count);
}

// Blank cells and empty texts in the field are skipped. A second non-blank value gives #NUM!, none
// gives #VALUE!, and exactly one is returned as a copy, whatever its kind.
Value dget_impl(std::span<const Arg> args, FunctionEnv& env) {
  auto q = database::run_query(args, env);
  if (!q) return err(q.error());
  if (!q->field) return err(CellError::Value);
  Array holder;
  const Array& db = table_of(args[0].value, holder);
  const Value* found = nullptr;
  for (size_t r : q->records) {
    const Value& v = db.at(r, *q->field);
    if (v.is_empty() || (v.is_text() && v.as_text().empty())) continue;
    if (found != nullptr) return err(CellError::Num);
    found = &v;
  }
  if (found == nullptr) return err(CellError::Value);
  return *found;
}

constexpr auto D = Category::Database;

// Every database function takes exactly three arguments, as the 3, 3 pair of each row shows.
constexpr FunctionDef kRows[] = {
    {"DSUM", kWholeKinds, "DSUM(database, field, criteria)", "Adds the numbers in a field of the records that meet the criteria.",
     3, 3, &db_numbers_impl<DbAgg::Sum>, D, false},
    {"DAVERAGE", kWholeKinds, "DAVERAGE(database, field, criteria)",
     "Averages the numbers in a field of the records that meet the criteria.", 3, 3,
     &db_numbers_impl<DbAgg::Average>, D, false},
    {"DCOUNT", kWholeKinds, "DCOUNT(database, [field], criteria)",
     "Counts numeric cells in a field of the matching records (or the matching records).", 3, 3, &dcount_impl<false>,
     D, false},
    {"DCOUNTA", kWholeKinds, "DCOUNTA(database, [field], criteria)",
     "Counts non-blank cells in a field of the matching records (or the matching records).", 3, 3,
     &dcount_impl<true>, D, false},
    {"DGET", kWholeKinds, "DGET(database, field, criteria)",
     "Returns the field value of the single record that meets the criteria.", 3, 3, &dget_impl, D, false},
    {"DMAX", kWholeKinds, "DMAX(database, field, criteria)", "Largest number in a field of the matching records.", 3,
     3, &db_numbers_impl<DbAgg::Max>, D, false},
    {"DMIN", kWholeKinds, "DMIN(database, field, criteria)", "Smallest number in a field of the matching records.", 3,
     3, &db_numbers_impl<DbAgg::Min>, D, false},
    {"DPRODUCT", kWholeKinds, "DPRODUCT(database, field, criteria)",
     "Multiplies the numbers in a field of the matching records.", 3, 3, &db_numbers_impl<DbAgg::Product>, D, false},
    {"DSTDEV", kWholeKinds, "DSTDEV(database, field, criteria)",
     "Sample standard deviation of a field over the matching records.", 3, 3, &db_numbers_impl<DbAgg::StDev>, D,
     false},
    {"DSTDEVP", kWholeKinds, "DSTDEVP(database, field, criteria)",
     "Population standard deviation of a field over the matching records.", 3, 3, &db_numbers_impl<DbAgg::StDevP>, D,
     false},
    {"DVAR", kWholeKinds, "DVAR(database, field, criteria)", "Sample variance of a field over the matching records.",
     3, 3, &db_numbers_impl<DbAgg::Var>, D, false},
    {"DVARP", kWholeKinds, "DVARP(database, field, criteria)",
     "Population variance of a field over the matching records.", 3, 3, &db_numbers_impl<DbAgg::VarP>, D, false},
};

}  // namespace

// Returns a view of the static table; the span stays valid for the program's life.
std::span<const FunctionDef> database_rows() { return kRows; }

}  // namespace tabryn::functions::fam
