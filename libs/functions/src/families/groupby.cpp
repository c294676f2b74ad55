// GROUPBY and what it shares with PIVOTBY: the aggregation argument and the twelve built-in aggregations,
// the optional arguments, the preparation step (headers, filter, kept rows) and the ordering of groups.
// Groups keep row indices only; values are read when a cell is aggregated.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "families/common.h"
#include "families/groups.h"
#include "families/lookup_rows.h"
#include "tabryn/core/text.h"
#include "tabryn/functions/families/stats.h"
#include "tabryn/functions/registry.h"

namespace tabryn::dynamic {

namespace {

// Upper bound on the magnitude of a numeric option; it is checked before any cast to int64_t, so a
// huge or infinite number is rejected instead of overflowing the cast.
constexpr double kMaxOption = 1e15;

struct AggregationName {
  std::string_view name;
  Aggregation agg;
};
// Text names accepted by aggregation_kind, matched after trimming and upper-casing; the ".S" and
// ".P" spellings map to the same aggregation as their short forms.
constexpr AggregationName kNames[] = {
    {"SUM", Aggregation::Sum},         {"AVERAGE", Aggregation::Average}, {"COUNT", Aggregation::Count},
    {"COUNTA", Aggregation::CountA},   {"MAX", Aggregation::Max},         {"MIN", Aggregation::Min},
    {"PRODUCT", Aggregation::Product}, {"MEDIAN", Aggregation::Median},   {"STDEV", Aggregation::StDev},
    {"STDEV.S", Aggregation::StDev},   {"STDEVP", Aggregation::StDevP},   {"STDEV.P", Aggregation::StDevP},
    {"VAR", Aggregation::Var},         {"VAR.S", Aggregation::Var},       {"VARP", Aggregation::VarP},
    {"VAR.P", Aggregation::VarP},
};

// Numeric function codes: each code and the same code plus 100 give the same aggregation, except
// 12 (MEDIAN), which has no 100-offset form; any other code yields nullopt.
std::optional<Aggregation> from_code(int64_t code) {
  switch (code) {
    case 9: case 109: return Aggregation::Sum;
    case 1: case 101: return Aggregation::Average;
    case 2: case 102: return Aggregation::Count;
    case 3: case 103: return Aggregation::CountA;
    case 4: case 104: return Aggregation::Max;
    case 5: case 105: return Aggregation::Min;
    case 6: case 106: return Aggregation::Product;
    case 12: return Aggregation::Median;
    case 7: case 107: return Aggregation::StDev;
    case 8: case 108: return Aggregation::StDevP;
    case 10: case 110: return Aggregation::Var;
    case 11: case 111: return Aggregation::VarP;
    default: return std::nullopt;
  }
}

// Every aggregate result passes through here: a non-finite total becomes #NUM!, and a negative
// zero is returned as 0 because -0.0 == 0 holds.
Value finished(double x) {
  if (!std::isfinite(x)) return Value::error(CellError::Num);
  return Value::number(x == 0 ? 0.0 : x);
}

// The aggregation over values handed out one by one by `next(i)` for i in [0, n).
template <typename Get>
Value aggregate_with(Aggregation agg, size_t n, Get get) {
  // COUNTA counts every non-empty value, errors and text included, so it never reads numbers and
  // returns before the collection loop.
  if (agg == Aggregation::CountA) {
    double count = 0;
    for (size_t i = 0; i < n; ++i) count += get(i).is_empty() ? 0 : 1;
    return finished(count);
  }
  std::vector<double> xs;
  xs.reserve(n);
  // Text and booleans are skipped. For COUNT errors are skipped too; for every other aggregation
  // the first error met is returned at once.
  for (size_t i = 0; i < n; ++i) {
    const Value& v = get(i);
    if (v.is_number()) {
      xs.push_back(v.as_number());
    } else if (v.is_error() && agg != Aggregation::Count) {
      return v;
    } else if (v.is_array()) {
      // A nested array stands for its first element.
      const Value first = v.to_scalar();
      if (first.is_number()) xs.push_back(first.as_number());
      else if (first.is_error() && agg != Aggregation::Count) return first;
    }
  }
  // `m` counts only the numbers collected, so the empty-input rules below depend on it rather than
  // on `n`.
  const size_t m = xs.size();
  switch (agg) {
    case Aggregation::Sum: {
      double s = 0;
      for (double x : xs) s += x;
      return finished(s);
    }
    case Aggregation::Average: {
      if (m == 0) return Value::error(CellError::Div0);
      double s = 0;
      for (double x : xs) s += x;
      return finished(s / static_cast<double>(m));
    }
    case Aggregation::Count: return finished(static_cast<double>(m));
    case Aggregation::CountA: return finished(0);
    case Aggregation::Max:
    case Aggregation::Min: {
      // With no numbers MAX and MIN give 0 rather than an error.
      if (m == 0) return finished(0);
      double best = xs.front();
      for (double x : xs) best = agg == Aggregation::Max ? std::max(best, x) : std::min(best, x);
      return finished(best);
    }
    case Aggregation::Product: {
      // An empty PRODUCT gives 0, not the multiplicative identity 1.
      if (m == 0) return finished(0);
      double p = 1;
      for (double x : xs) p *= x;
      return finished(p);
    }
    case Aggregation::Median: {
      // An error from stats::median is passed through as the cell error.
      auto r = stats::median(std::move(xs));
      if (!r) return Value::error(r.error());
      return finished(*r);
    }
    case Aggregation::StDev:
    case Aggregation::Var: {
      // Sample statistics divide by m - 1, so fewer than two numbers give #DIV/0!; for example 2
      // and 4 have a squared-deviation sum of 2 and a sample variance of 2.
      if (m < 2) return Value::error(CellError::Div0);
      const double v = stats::deviation_sum(xs) / static_cast<double>(m - 1);
      return finished(agg == Aggregation::StDev ? std::sqrt(v) : v);
    }
    case Aggregation::StDevP:
    case Aggregation::VarP: {
      // Population statistics divide by m, so only an empty set gives #DIV/0!.
      if (m == 0) return Value::error(CellError::Div0);
      const double v = stats::deviation_sum(xs) / static_cast<double>(m);
      return finished(agg == Aggregation::StDevP ? std::sqrt(v) : v);
    }
  }
  return Value::error(CellError::Value);
}

}  // namespace

// Parses the function argument as either a numeric code or a name. An error value passes through
// unchanged; empty, boolean and array kinds give #VALUE!.
std::expected<Aggregation, CellError> aggregation_kind(const Value& arg) {
  const Value v = arg.to_scalar();
  switch (v.kind()) {
    case ValueKind::Number: {
      // The code is truncated toward zero first, so 9.7 selects SUM like 9.
      const double t = std::trunc(v.as_number());
      if (!std::isfinite(t) || std::fabs(t) > kMaxOption) return std::unexpected(CellError::Value);
      auto a = from_code(static_cast<int64_t>(t));
      if (!a) return std::unexpected(CellError::Value);
      return *a;
    }
    case ValueKind::Text: {
      // Example: "  _xlfn.stdev.s " becomes "_XLFN.STDEV.S", the prefix is stripped, and "STDEV.S"
      // matches StDev.
      std::string name = core::ascii_upper(core::trim_white_space(v.as_text()));
      constexpr std::string_view kPrefix = "_XLFN.";
      // The prefix on its own names nothing and is rejected; it is stripped only when more text
      // follows it.
      if (name == kPrefix) return std::unexpected(CellError::Value);
      if (name.size() > kPrefix.size() && name.starts_with(kPrefix)) name.erase(0, kPrefix.size());
      for (const AggregationName& n : kNames) {
        if (n.name == name) return n.agg;
      }
      return std::unexpected(CellError::Value);
    }
    case ValueKind::Error: return std::unexpected(v.as_error());
    case ValueKind::Empty:
    case ValueKind::Bool:
    case ValueKind::Array: return std::unexpected(CellError::Value);
  }
  return std::unexpected(CellError::Value);
}

Value aggregate(Aggregation agg, std::span<const Value> values) {
  return aggregate_with(agg, values.size(), [&](size_t i) -> const Value& { return values[i]; });
}

// `table` is row-major with `cols` columns, so value (row, col) sits at row * cols + col; for cols
// = 3, row 4 and column 1 that is index 13.
Value aggregate_rows(Aggregation agg, std::span<const Value> table, size_t cols, size_t col,
                     std::span<const uint32_t> rows) {
  return aggregate_with(agg, rows.size(),
                        [&](size_t i) -> const Value& { return table[static_cast<size_t>(rows[i]) * cols + col]; });
}

// Returns an empty optional when the argument is absent. A number that is non-finite or whose
// magnitude exceeds kMaxOption gives #NUM!, and any other is truncated toward zero (-2.7 becomes
// -2).
std::expected<std::optional<int64_t>, CellError> optional_int_arg(std::span<const functions::Arg> args, size_t i) {
  if (!functions::fam::given(args, i)) return std::optional<int64_t>{};
  auto x = args::number_arg(args, i);
  if (!x) return std::unexpected(x.error());
  if (!std::isfinite(*x) || std::fabs(*x) > kMaxOption) return std::unexpected(CellError::Num);
  return std::optional<int64_t>(static_cast<int64_t>(std::trunc(*x)));
}

// Every key array must have as many rows as `values`, because a single row index addresses all of
// them later.
std::expected<PreparedGroups, CellError> prepare_groups(std::span<const ArrayArg> keys, const ArrayArg& values,
                                                        std::optional<int64_t> field_headers,
                                                        const std::optional<ArrayArg>& filter) {
  for (const ArrayArg& k : keys) {
    if (k.rows != values.rows) return std::unexpected(CellError::Value);
  }
  // Mode 0 means no header row; 1 means the first row is headers that are not shown; 2 means
  // generated headers that are shown; 3 means first-row headers that are shown.
  int64_t mode = 0;
  if (field_headers) {
    if (*field_headers < 0 || *field_headers > 3) return std::unexpected(CellError::Value);
    mode = *field_headers;
  } else if (values.rows >= 2) {
    bool first_all_text = true;
    bool second_some_other = false;
    for (size_t c = 0; c < values.cols; ++c) {
      first_all_text = first_all_text && values.at(0, c).is_text();
      second_some_other = second_some_other || !values.at(1, c).is_text();
    }
    if (first_all_text && second_some_other) mode = 3;
  }
  const bool first_row_headers = mode == 1 || mode == 3;
  PreparedGroups out;
  out.show_headers = mode == 2 || mode == 3;
  size_t n = 0;
  for (const ArrayArg& k : keys) {
    for (size_t c = 0; c < k.cols; ++c) {
      ++n;
      // Generated field names are numbered across all key arrays, so arrays of 2 and 1 columns
      // give "Field 1", "Field 2" and "Field 3".
      out.field_headers.push_back(first_row_headers ? k.at(0, c) : Value::text("Field " + std::to_string(n)));
    }
  }
  for (size_t c = 0; c < values.cols; ++c) {
    out.value_headers.push_back(first_row_headers ? values.at(0, c) : Value::text("Value " + std::to_string(c + 1)));
  }
  const size_t first = first_row_headers ? 1 : 0;
  // The min avoids an unsigned underflow when `values` has no rows but a header row was requested.
  out.kept_rows.reserve(values.rows - std::min(first, values.rows));
  for (size_t r = first; r < values.rows; ++r) {
    if (filter) {
      // A row at or past the end of the filter's data, and every row after it, is dropped.
      if (r >= filter->data.size()) break;
      auto b = filter->data[r].to_bool();
      // A filter cell that cannot be read as a boolean aborts the whole preparation with its
      // error.
      if (!b) return std::unexpected(b.error());
      if (!*b) continue;
    }
    out.kept_rows.push_back(static_cast<uint32_t>(r));
  }
  return out;
}

// Example: with 2 keys, s = -2 gives by_one, lead 1 and descending order; s = 5 exceeds the key
// count, so only the all-columns ascending order applies.
KeyOrder::KeyOrder(size_t count, int64_t s) : key_count(count) {
  by_one = s != 0 && magnitude(s) <= count;
  lead = by_one ? static_cast<size_t>(magnitude(s) - 1) : 0;
  lead_dir = s < 0 ? -1 : 1;
}

bool KeyOrder::operator()(const std::vector<Value>& a, const std::vector<Value>& b) const {
  static const Value kEmpty;
  // A key row shorter than key_count reads its missing cells as empty values.
  auto at = [](const std::vector<Value>& r, size_t i) -> const Value& { return i < r.size() ? r[i] : kEmpty; };
  if (by_one) {
    const int c = compare_sort_keys(at(a, lead), at(b, lead), lead_dir);
    // Ties on the lead column fall through to the full ascending comparison, which also compares
    // the lead column again.
    if (c != 0) return c < 0;
  }
  for (size_t i = 0; i < key_count; ++i) {
    const int c = compare_sort_keys(at(a, i), at(b, i), 1);
    if (c != 0) return c < 0;
  }
  // Equal rows compare as not-less, keeping the ordering strict so stable_sort can preserve their
  // input order.
  return false;
}

std::vector<std::vector<Value>> distinct_sorted_keys(const std::vector<std::vector<Value>>& key_rows, int64_t s) {
  std::vector<std::vector<Value>> distinct;
  std::unordered_map<std::string, size_t> seen;
  for (const auto& row : key_rows) {
    // Duplicates are detected by the string row_key builds, and the first occurrence of each key
    // is the one kept.
    if (seen.emplace(row_key(row), distinct.size()).second) distinct.push_back(row);
  }
  if (distinct.empty()) return distinct;
  // The key count comes from the first distinct row.
  std::stable_sort(distinct.begin(), distinct.end(), KeyOrder(distinct.front().size(), s));
  return distinct;
}

Groups group_rows(const ArrayArg& keys, std::span<const uint32_t> kept) {
  Groups g;
  std::unordered_map<std::string, size_t> index;
  std::string key;
  // Example: kept rows 1, 2, 3 with keys A, B, A give key_rows [A, B], rows [[1, 3], [2]] and
  // group_of [0, 1, 0].
  for (uint32_t r : kept) {
    key.clear();
    for (size_t c = 0; c < keys.cols; ++c) append_key(key, keys.at(r, c));
    // A key not seen before is given the next group position, which is the current number of
    // groups.
    auto [it, fresh] = index.emplace(key, g.key_rows.size());
    if (fresh) {
      // The key row is copied from the row-major data as the slice [r * cols, (r + 1) * cols).
      g.key_rows.emplace_back(keys.data.begin() + static_cast<ptrdiff_t>(r * keys.cols),
                              keys.data.begin() + static_cast<ptrdiff_t>((r + 1) * keys.cols));
      g.rows.emplace_back();
    }
    g.rows[it->second].push_back(r);
    g.group_of.push_back(static_cast<uint32_t>(it->second));
  }
  return g;
}

std::vector<size_t> group_order(const Groups& g, int64_t s) {
  std::vector<size_t> order(g.key_rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (order.empty()) return order;
  const KeyOrder less(g.key_rows.front().size(), s);
  // Sorting positions rather than key rows keeps Groups untouched, and stability leaves groups
  // with equal keys in first-occurrence order.
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return less(g.key_rows[x], g.key_rows[y]); });
  return order;
}

std::expected<std::optional<ArrayArg>, CellError> optional_array_arg(std::span<const functions::Arg> args,
                                                                     size_t i) {
  // Returns an empty optional when the argument is absent; a value that array_arg cannot convert
  // gives its error.
  if (!functions::fam::given(args, i)) return std::optional<ArrayArg>{};
  auto a = array_arg(args[i].value);
  if (!a) return std::unexpected(a.error());
  return std::optional<ArrayArg>(*a);
}

}  // namespace tabryn::dynamic

namespace tabryn::functions::fam {

namespace {

using dynamic::ArrayArg;

using dynamic::magnitude;

// Arguments are checked in order, and the first failure is returned as the cell error.
Value groupby_impl(std::span<const Arg> args, FunctionEnv&) {
  if (args.size() < 3) return err(CellError::Value);
  auto keys = dynamic::array_arg(args[0].value);
  if (!keys) return err(keys.error());
  auto values = dynamic::array_arg(args[1].value);
  if (!values) return err(values.error());
  auto agg = dynamic::aggregation_kind(args[2].value);
  if (!agg) return err(agg.error());
  auto headers = dynamic::optional_int_arg(args, 3);
  if (!headers) return err(headers.error());
  auto total_depth = dynamic::optional_int_arg(args, 4);
  if (!total_depth) return err(total_depth.error());
  auto sort_order = dynamic::optional_int_arg(args, 5);
  if (!sort_order) return err(sort_order.error());
  auto filter = dynamic::optional_array_arg(args, 6);
  if (!filter) return err(filter.error());
  // field_relationship is not modelled: only its default (0) is accepted, so no other value gives a result
  // that silently ignores it.
  auto relationship = dynamic::optional_int_arg(args, 7);
  if (!relationship) return err(relationship.error());
  if (relationship->value_or(0) != 0) return err(CellError::Value);

  // total_depth defaults to 1, which puts the total row last; a negative depth puts it first, and
  // 0 omits it.
  const int64_t depth = total_depth->value_or(1);
  const int64_t s = sort_order->value_or(1);
  const ArrayArg key_arrays[] = {*keys};
  auto prepared = dynamic::prepare_groups(key_arrays, *values, *headers, *filter);
  if (!prepared) return err(prepared.error());
  const dynamic::Groups groups = dynamic::group_rows(*keys, prepared->kept_rows);

  const size_t k = keys->cols;
  const size_t v = values->cols;
  const size_t width = k + v;
  // A sort_order magnitude above the key count sorts by an output value column after aggregation.
  // Example: with 1 key and 2 value columns, s = -3 sorts descending on output column 2, which is
  // the second value column; magnitudes above 3 give #VALUE!.
  const bool by_output_column = magnitude(s) > k;
  if (by_output_column && magnitude(s) > width) return err(CellError::Value);
  // In that case the groups are first put in plain ascending key order, so the later stable sort
  // breaks ties by key.
  const std::vector<size_t> order = dynamic::group_order(groups, by_output_column ? 0 : s);

  std::vector<std::vector<Value>> body;
  body.reserve(order.size());
  for (size_t g : order) {
    // Each output row is the group's key cells followed by one aggregate per value column,
    // computed over the group's row indices.
    std::vector<Value> row = groups.key_rows[g];
    row.reserve(width);
    for (size_t j = 0; j < v; ++j) {
      row.push_back(dynamic::aggregate_rows(*agg, values->data, v, j, groups.rows[g]));
    }
    body.push_back(std::move(row));
  }
  if (by_output_column) {
    const size_t col = static_cast<size_t>(magnitude(s) - 1);
    const int dir = s < 0 ? -1 : 1;
    std::stable_sort(body.begin(), body.end(), [&](const std::vector<Value>& a, const std::vector<Value>& b) {
      return dynamic::compare_sort_keys(a[col], b[col], dir) < 0;
    });
  }

  std::vector<std::vector<Value>> out;
  out.reserve(body.size() + 2);
  if (prepared->show_headers) {
    std::vector<Value> header = prepared->field_headers;
    header.insert(header.end(), prepared->value_headers.begin(), prepared->value_headers.end());
    out.push_back(std::move(header));
  }
  std::vector<Value> total;
  if (depth != 0) {
    total.push_back(Value::text("Total"));
    while (total.size() < k) total.emplace_back();
    for (size_t j = 0; j < v; ++j) {
      // The total aggregates all kept rows directly rather than combining the group results, so
      // AVERAGE and MEDIAN stay exact.
      total.push_back(dynamic::aggregate_rows(*agg, values->data, v, j, prepared->kept_rows));
    }
  }
  // A top total follows the header row; a bottom total follows the body.
  if (depth < 0) out.push_back(total);
  for (auto& row : body) out.push_back(std::move(row));
  if (depth > 0) out.push_back(std::move(total));
  return check_result(dynamic::rows_to_array(out, Value()));
}

// GROUPBY accepts 3 to 8 arguments, and those bounds match the optional positions read in
// groupby_impl.
constexpr FunctionDef kRows[] = {
    {"GROUPBY", kWholeKinds,
     "GROUPBY(row_fields, values, function, [field_headers], [total_depth], [sort_order], [filter_array], "
     "[field_relationship])",
     "Groups rows by key fields and aggregates the values of each group.", 3, 8, &groupby_impl, Category::Lookup,
     false, kFlagLazyForm | kFlagKeepsEmpty},
};

}  // namespace

// Exposes this family's function table to the registry.
std::span<const FunctionDef> groupby_rows() { return kRows; }

}  // namespace tabryn::functions::fam
