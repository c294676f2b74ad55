// The report grid and the readers shared by every analysis tool: parameters, input ranges, series
// and numbers, and the call of a registered worksheet function with plain numbers.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "analysis/analysis.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/whatif.h"
#include "tabryn/functions/registry.h"
#include "tabryn/model/sheet.h"

namespace tabryn::analysis::toolpak {

// ---- report grid ----

void ReportGrid::put(uint32_t row, uint32_t col, Value v) {
  // Empty values are never stored, so they neither grow the grid nor overwrite an earlier value.
  // Rows and columns grow on demand, leaving rows of different lengths.
  if (v.is_empty()) return;
  if (rows_.size() <= row) rows_.resize(size_t(row) + 1);
  auto& r = rows_[row];
  if (r.size() <= col) r.resize(size_t(col) + 1);
  r[col] = std::move(v);
}

// Goes through report_number, so a non-finite x becomes its default error and -0 becomes 0.
void ReportGrid::put_number(uint32_t row, uint32_t col, double x) { put(row, col, report_number(x)); }

void ReportGrid::put_number_or(uint32_t row, uint32_t col, double x, CellError e) {
  put(row, col, report_number(x, e));
}

// Returns the index of the last row holding a non-empty value, plus one. An empty grid still
// reports 1, so the output area is never zero-sized.
uint64_t ReportGrid::rows() const noexcept {
  for (size_t r = rows_.size(); r > 0; --r) {
    for (const Value& v : rows_[r - 1]) {
      if (!v.is_empty()) return r;
    }
  }
  return 1;
}

// Returns the widest non-empty extent across all rows, at least 1. Each row is scanned from its
// end only down to the best width found so far.
uint64_t ReportGrid::cols() const noexcept {
  uint64_t best = 0;
  for (const auto& row : rows_) {
    for (size_t c = row.size(); c > best; --c) {
      if (!row[c - 1].is_empty()) {
        best = c;
        break;
      }
    }
  }
  return std::max<uint64_t>(best, 1);
}

// Out-of-range and empty cells both give null.
const Value* ReportGrid::at(uint32_t row, uint32_t col) const noexcept {
  if (row >= rows_.size() || col >= rows_[row].size() || rows_[row][col].is_empty()) return nullptr;
  return &rows_[row][col];
}

// x == 0 is also true for -0.0, so negative zero is written as 0.
Value report_number(double x, CellError e) {
  if (!std::isfinite(x)) return Value::error(e);
  return Value::number(x == 0 ? 0.0 : x);
}

// A blank text is skipped but keeps its column, leaving that cell empty.
void report_put_texts(ReportGrid& grid, uint32_t row, uint32_t first_col, std::span<const std::string_view> texts) {
  for (size_t k = 0; k < texts.size(); ++k) {
    if (!texts[k].empty()) grid.put_text(row, first_col + static_cast<uint32_t>(k), texts[k]);
  }
}

// Puts the label in column 0 and the two values in columns 1 and 2; an empty value leaves its cell
// blank.
void report_put_row(ReportGrid& grid, uint32_t row, std::string_view label, Value v1, Value v2) {
  grid.put_text(row, 0, label);
  grid.put(row, 1, std::move(v1));
  grid.put(row, 2, std::move(v2));
}

// ---- parameter readers ----

namespace {

// Returns null when params is not an object or lacks the key.
const nlohmann::json* member(const nlohmann::json& p, std::string_view key) {
  if (!p.is_object()) return nullptr;
  auto it = p.find(std::string(key));
  return it == p.end() ? nullptr : &*it;
}

// Only A to Z are folded; all other bytes must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// True for JSON true, any nonzero number, and the strings "1" or "true" in any letter case. The
// string is not trimmed, so " true", "yes" and null all read as false.
bool flag(const nlohmann::json& params, std::string_view key) {
  const nlohmann::json* v = member(params, key);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) {
    const std::string& s = v->get_ref<const std::string&>();
    return s == "1" || ascii_iequals(s, "true");
  }
  return false;
}

// Accepts an optional sign, digits with an optional fractional part, and an optional exponent with
// at least one digit, and nothing else. "-.5e+2" gives -50, while "1e", "." and " 1" give no
// value.
std::optional<double> parse_decimal(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  // The mantissa needs a digit on either side of the point: "5." and ".5" pass, "+" and "." do
  // not.
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    const size_t exp_digits = j;
    while (j < t.size() && is_digit(t[j])) ++j;
    if (j == exp_digits) return std::nullopt;
    i = j;
  }
  if (i != t.size()) return std::nullopt;
  // from_chars accepts this syntax once the "+" is gone; the syntax was validated above.
  std::string_view body = t.substr(t[0] == '+' ? 1 : 0);
  double x = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), x);
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Out of range is either an overflow (not finite: absent) or an underflow (zero); the decimal
    // magnitude of the first significant digit tells which.
    int64_t magnitude = 0;
    bool seen_point = false, significant = false;
    size_t k = 0;
    for (; k < body.size() && body[k] != 'e' && body[k] != 'E'; ++k) {
      const char ch = body[k];
      if (ch == '.') {
        seen_point = true;
      } else if (is_digit(ch)) {
        if (!significant && ch != '0') significant = true;
        if (significant && !seen_point) ++magnitude;
        if (!significant && seen_point) --magnitude;
      }
    }
    int64_t exponent = 0;
    if (k < body.size()) {
      // The exponent's digits were validated; clamp while reading so a long one cannot overflow.
      size_t j = k + 1;
      const bool negative = body[j] == '-';
      if (body[j] == '+' || body[j] == '-') ++j;
      for (; j < body.size(); ++j) exponent = std::min<int64_t>(exponent * 10 + (body[j] - '0'), 1'000'000);
      if (negative) exponent = -exponent;
    }
    if (magnitude + exponent > 0) return std::nullopt;
    return 0.0;
  }
  if (ec != std::errc() || !std::isfinite(x)) return std::nullopt;
  return x;
}

// JSON numbers pass when finite. Strings are trimmed, stripped of any trailing percent signs and
// trimmed again, with no scaling, so " 95 % " gives 95. Other JSON types give no value.
std::optional<double> number_param(const nlohmann::json& params, std::string_view key) {
  const nlohmann::json* v = member(params, key);
  if (!v) return std::nullopt;
  if (v->is_number()) {
    const double x = v->get<double>();
    return std::isfinite(x) ? std::optional(x) : std::nullopt;
  }
  if (!v->is_string()) return std::nullopt;
  std::string_view t = core::trim_white_space(v->get_ref<const std::string&>());
  while (!t.empty() && t.back() == '%') t.remove_suffix(1);
  t = core::trim_white_space(t);
  if (t.empty()) return std::nullopt;
  return parse_decimal(t);
}

// The first key holding a string decides; a blank one returns no output without looking at the
// second key.
std::optional<std::string> output_param(const nlohmann::json& params) {
  for (std::string_view key : {"output", "outputRange"}) {
    const nlohmann::json* v = member(params, key);
    if (!v || !v->is_string()) continue;
    std::string_view t = core::trim_white_space(v->get_ref<const std::string&>());
    if (t.empty()) return std::nullopt;
    return std::string(t);
  }
  return std::nullopt;
}

// A string whose lower case starts with "row", such as "Rows" or "row", selects rows; anything
// else, or no string, selects columns.
bool grouped_by_rows(const nlohmann::json& params) {
  const nlohmann::json* v = member(params, "groupedBy");
  if (!v || !v->is_string()) return false;
  const std::string t = core::ascii_lower(v->get_ref<const std::string&>());
  return t.size() > 2 && t.starts_with("row");
}

// Keeps ASCII letters, lower-cased, and digits, and drops the rest: "t-Test: Paired" becomes
// "ttestpaired".
std::string tool_key(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') out.push_back(char(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || is_digit(c)) out.push_back(c);
  }
  return out;
}

// A missing or unparsable value gives no level, not an error. Values strictly between 0 and 1 are
// taken as proportions, so 0.95 and 95 both give 95, but 1 stays 1%. The result must lie strictly
// between 0 and 100.
std::expected<std::optional<double>, CmdError> confidence_level(const nlohmann::json& params) {
  auto c = number_param(params, "confidence");
  if (!c) return std::optional<double>();
  double level = *c;
  if (level > 0 && level < 1) level *= 100;
  if (!(level > 0 && level < 100)) {
    return std::unexpected(CmdError::invalid_params(kCommandId, "the confidence level must be between 0 and 100"));
  }
  return std::optional<double>(level);
}

// Defaults to 0.05 when missing or unparsable. There is no percent scaling, so "5%" reads as 5 and
// is rejected.
std::expected<double, CmdError> alpha_param(const nlohmann::json& params) {
  auto a = number_param(params, "alpha");
  if (!a) return 0.05;
  if (!(*a > 0 && *a < 1)) return std::unexpected(CmdError::invalid_params(kCommandId, "alpha must be between 0 and 1"));
  return *a;
}

// ---- input readers ----

std::expected<InputRange, CmdError> input_range(const Engine& engine, const nlohmann::json& params,
                                                std::span<const std::string_view> keys) {
  // The first key holding a string decides. A blank one is an error that names the first key of
  // the list, not the key found.
  std::optional<std::string_view> text;
  for (std::string_view key : keys) {
    const nlohmann::json* v = member(params, key);
    if (!v || !v->is_string()) continue;
    std::string_view t = core::trim_white_space(v->get_ref<const std::string&>());
    if (!t.empty()) text = t;
    break;
  }
  if (!text) {
    return std::unexpected(CmdError::invalid_params_with(
        kCommandId, fmt::format("missing `{}` (the input range)", keys.empty() ? "range" : keys.front())));
  }
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  // Yields the sheet index and the range named by the text.
  auto resolved = whatif::resolve_sheet_range(*doc->book, *text, kCommandId);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const RangeRef r = resolved->second;
  // The size is checked from the shape before any cell is read.
  if (r.rows() * r.cols() > kMaxInputCells) {
    return std::unexpected(CmdError::invalid_params_with(
        kCommandId, fmt::format("the input range is too large ({} cells at most)", kMaxInputCells)));
  }
  return InputRange{resolved->first, r};
}

// i is zero-based: column 0 is named "Column1" here and "Column 1" by the spaced form.
std::string name_column_joined(size_t i) { return fmt::format("Column{}", i + 1); }
std::string name_column_spaced(size_t i) { return fmt::format("Column {}", i + 1); }

namespace {

// Error cells show their error text and other values their text form, or an empty string when
// there is none.
std::string label_text(const Value& v) {
  if (v.is_error()) return std::string(cell_error_text(v.as_error()));
  auto t = v.to_text();
  return t ? *t : std::string();
}

}  // namespace

// Splits the range into one series per row (by_rows) or per column, each holding the cell values
// along the other axis, blanks included. Example: B2:C4 by columns gives column B rows 2 to 4,
// then column C.
std::expected<std::vector<Series>, CmdError> read_series(const Engine& engine, size_t sheet_index, RangeRef range,
                                                         bool by_rows, bool labels, DefaultName name) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const Sheet* sheet = doc->book->sheet(sheet_index);
  if (!sheet) return std::unexpected(CmdError::no_workbook());
  const uint32_t count = static_cast<uint32_t>(by_rows ? range.rows() : range.cols());
  const uint32_t length = static_cast<uint32_t>(by_rows ? range.cols() : range.rows());
  std::vector<Series> out(count);
  for (uint32_t i = 0; i < count; ++i) {
    Series& s = out[i];
    s.name = name(i);
    s.values.reserve(length);
    for (uint32_t j = 0; j < length; ++j) {
      const uint32_t row = by_rows ? range.start.row + i : range.start.row + j;
      const uint32_t col = by_rows ? range.start.col + j : range.start.col + i;
      s.values.push_back(sheet->cell_value(row, col));
    }
    // The first cell is dropped whenever labels is set, but it names the series only if its text
    // is not blank.
    if (labels && !s.values.empty()) {
      std::string label = label_text(s.values.front());
      if (!core::trim_white_space(label).empty()) s.name = std::move(label);
      s.values.erase(s.values.begin());
    }
  }
  return out;
}

// Rejects ranges spanning several rows and columns. A single row of more than one cell is read as
// a row, and a column or a single cell as a column. The series is named default_name unless a
// label overrides it.
std::expected<Series, CmdError> single_series(const Engine& engine, const nlohmann::json& params,
                                              std::string_view key, std::string_view default_name) {
  const std::string_view keys[] = {key};
  auto in = input_range(engine, params, keys);
  if (!in) return std::unexpected(std::move(in.error()));
  if (in->range.rows() > 1 && in->range.cols() > 1) {
    return std::unexpected(CmdError::message("Input range must be a single row or column."));
  }
  auto series = read_series(engine, in->sheet, in->range, in->range.rows() == 1 && in->range.cols() > 1,
                            flag(params, "labels"), [&](size_t) { return std::string(default_name); });
  if (!series) return std::unexpected(std::move(series.error()));
  // Guards the front() call below.
  if (series->empty()) return std::unexpected(CmdError::invalid_params(kCommandId, "empty input range"));
  return std::move(series->front());
}

// Reads "range1" and "range2" as separate one-dimensional series. Their lengths may differ, but
// each needs at least two numbers after conversion.
std::expected<TwoRanges, CmdError> two_ranges(const Engine& engine, const nlohmann::json& params, bool skip_empty) {
  auto s1 = single_series(engine, params, "range1", "Variable 1");
  if (!s1) return std::unexpected(std::move(s1.error()));
  auto s2 = single_series(engine, params, "range2", "Variable 2");
  if (!s2) return std::unexpected(std::move(s2.error()));
  auto x = numbers_of(s1->values, skip_empty);
  if (!x) return std::unexpected(std::move(x.error()));
  auto y = numbers_of(s2->values, skip_empty);
  if (!y) return std::unexpected(std::move(y.error()));
  if (x->size() < 2 || y->size() < 2) {
    return std::unexpected(CmdError::message("Each input range needs at least two numbers."));
  }
  return TwoRanges{std::move(*s1), std::move(*s2), std::move(*x), std::move(*y)};
}

// Reads series from "range" or "input", grouped by groupedBy and named "Column N" by default.
// numbers_of runs with false on each series, and one failure fails the whole read.
std::expected<std::vector<NumberSeries>, CmdError> grouped_input(const Engine& engine, const nlohmann::json& params) {
  static constexpr std::string_view kKeys[] = {"range", "input"};
  auto in = input_range(engine, params, kKeys);
  if (!in) return std::unexpected(std::move(in.error()));
  const bool by_rows = grouped_by_rows(params);
  // The variable count is known from the shape, so it is checked before any cell is read.
  if ((by_rows ? in->range.rows() : in->range.cols()) > kMaxVariables) {
    return std::unexpected(
        CmdError::invalid_params_with(kCommandId, fmt::format("too many variables ({} at most)", kMaxVariables)));
  }
  auto series = read_series(engine, in->sheet, in->range, by_rows, flag(params, "labels"), name_column_spaced);
  if (!series) return std::unexpected(std::move(series.error()));
  std::vector<NumberSeries> out;
  out.reserve(series->size());
  for (Series& s : *series) {
    auto xs = numbers_of(s.values, false);
    if (!xs) return std::unexpected(std::move(xs.error()));
    out.push_back({std::move(s.name), std::move(*xs)});
  }
  return out;
}

// Follows the same shape rule as single_series, but without a series name and returning only the
// numbers; an empty list comes back when no series is read.
std::expected<std::vector<double>, CmdError> input_numbers(const Engine& engine, const nlohmann::json& params) {
  static constexpr std::string_view kKeys[] = {"range", "input"};
  auto in = input_range(engine, params, kKeys);
  if (!in) return std::unexpected(std::move(in.error()));
  if (in->range.rows() > 1 && in->range.cols() > 1) {
    return std::unexpected(CmdError::message("Input range must be a single row or column."));
  }
  auto series = read_series(engine, in->sheet, in->range, in->range.cols() > 1, flag(params, "labels"),
                            [](size_t) { return std::string(); });
  if (!series) return std::unexpected(std::move(series.error()));
  if (series->empty()) return std::vector<double>{};
  return numbers_of(series->front().values, false);
}

// Both ends are inclusive; A1:B2 gives A1, B1, A2, B2.
std::vector<Value> values_row_major(const Sheet& sheet, RangeRef range) {
  std::vector<Value> out;
  out.reserve(size_t(range.rows() * range.cols()));
  for (uint32_t r = range.start.row; r <= range.end.row; ++r) {
    for (uint32_t c = range.start.col; c <= range.end.col; ++c) out.push_back(sheet.cell_value(r, c));
  }
  return out;
}

// ---- worksheet functions ----

namespace {

// Calls made for a report have no workbook: 1900 dates, the clock at serial 0, every draw 0.5.
class ToolEnv final : public functions::FunctionEnv {
 public:
  bool date_1904() const override { return false; }
  double now() override { return 0; }
  double random() override { return 0.5; }
  std::optional<bool> criteria_formula(uint32_t, uint32_t, const Array&, size_t) override { return std::nullopt; }
};

// This fixed cap applies on top of each function's own max_args.
constexpr size_t kMaxFunctionArgs = 255;

}  // namespace

// An unknown name gives #NAME?, and any non-finite number argument gives #NUM! before the count is
// checked. A count outside the function's min_args..max_args, or over the cap, gives #VALUE!. Each
// call uses a fresh ToolEnv.
Value call_function(std::string_view name, std::span<const Value> args) {
  const functions::FunctionDef* def = functions::lookup_function(name);
  if (!def) return Value::error(CellError::Name);
  for (const Value& a : args) {
    if (a.is_number() && !std::isfinite(a.as_number())) return Value::error(CellError::Num);
  }
  if (args.size() > kMaxFunctionArgs || args.size() < def->min_args || args.size() > def->max_args) {
    return Value::error(CellError::Value);
  }
  std::vector<functions::Arg> call;
  call.reserve(args.size());
  for (const Value& a : args) call.push_back({a, false});
  ToolEnv env;
  return functions::dispatch_call(*def, call, env);
}

// NaN or infinite inputs therefore come back as #NUM!.
Value call_function_numbers(std::string_view name, std::span<const double> numbers) {
  std::vector<Value> args;
  args.reserve(numbers.size());
  for (double x : numbers) args.push_back(Value::number(x));
  return call_function(name, args);
}

// Sums left to right; an empty span gives 0.
double sum_of(std::span<const double> xs) {
  double s = 0;
  for (double x : xs) s += x;
  return s;
}

// Divides by n-1, and fewer than two numbers give NaN. Example: 1, 2, 3 give a sum of squares of 2
// over 2, i.e. 1.
double sample_variance(std::span<const double> xs) {
  if (xs.size() < 2) return std::nan("");
  const double mean = sum_of(xs) / double(xs.size());
  double ss = 0;
  for (double x : xs) ss += (x - mean) * (x - mean);
  return ss / double(xs.size() - 1);
}

void sort_total_order(std::vector<double>& xs) {
  // IEEE total order: flip the bits of negatives so that the integer order matches.
  auto key = [](double d) {
    const int64_t b = std::bit_cast<int64_t>(d);
    return b ^ int64_t(uint64_t(b >> 63) >> 1);
  };
  // The sort is stable. With this key, negative NaNs come first, -0.0 comes before +0.0, and
  // positive NaNs come last.
  std::stable_sort(xs.begin(), xs.end(), [&](double a, double b) { return key(a) < key(b); });
}

}  // namespace tabryn::analysis::toolpak
