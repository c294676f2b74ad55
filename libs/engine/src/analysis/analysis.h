// The analysis tool pack's shared pieces: the report grid a tool fills, the parameter and input
// readers every tool uses, the worksheet-function call, and the thirteen tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/ops/cell_lists.h"  // numbers_of

namespace tabryn {

class Engine;
class Sheet;

// The tool pack sits in its own namespace: an older, map-based report stand-in of the same name
// lives in tabryn::analysis.
namespace analysis::toolpak {

inline constexpr std::string_view kCommandId = "data.analysisToolPak";
inline constexpr uint64_t kMaxInputCells = 1'000'000;
inline constexpr uint64_t kMaxReportCells = 4'000'000;
inline constexpr size_t kMaxBins = 100'000;
inline constexpr size_t kMaxVariables = 256;
inline constexpr size_t kMaxRegressors = 16;
inline constexpr size_t kMaxAutoBins = 1000;

inline constexpr std::string_view kNonNumeric = "Input range contains non-numeric data.";

// The cells of one report before they are written, kept row-major: a rewrite of a position replaces
// its value, and an Empty value is no cell. Iteration runs by row, then column.
class ReportGrid {
 public:
  void put(uint32_t row, uint32_t col, Value v);
  // A finite number as a Number (negative zero as 0), anything else as #NUM!.
  void put_number(uint32_t row, uint32_t col, double x);
  // A finite number as a Number (negative zero as 0), anything else as the given error.
  void put_number_or(uint32_t row, uint32_t col, double x, CellError e);
  void put_text(uint32_t row, uint32_t col, std::string_view text) { put(row, col, Value::text(text)); }
  void mark_percent(uint32_t row, uint32_t col) { percent_cells_.push_back({row, col}); }

  // One more than the largest row and column holding a value; an empty grid is 1 by 1.
  uint64_t rows() const noexcept;
  uint64_t cols() const noexcept;
  const Value* at(uint32_t row, uint32_t col) const noexcept;
  const std::vector<std::vector<Value>>& row_values() const noexcept { return rows_; }
  const std::vector<std::pair<uint32_t, uint32_t>>& percent_cells() const noexcept { return percent_cells_; }

 private:
  std::vector<std::vector<Value>> rows_;
  std::vector<std::pair<uint32_t, uint32_t>> percent_cells_;
};

// A series read from a range: its name and its cell values in order.
struct Series {
  std::string name;
  std::vector<Value> values;
};

// A series turned into numbers.
struct NumberSeries {
  std::string name;
  std::vector<double> numbers;
};

// Number or #NUM! / the given error, negative zero as 0.
Value report_number(double x, CellError e = CellError::Num);

void report_put_texts(ReportGrid& grid, uint32_t row, uint32_t first_col, std::span<const std::string_view> texts);
void report_put_row(ReportGrid& grid, uint32_t row, std::string_view label, Value v1, Value v2 = Value());

// ---- parameter readers ----
bool flag(const nlohmann::json& params, std::string_view key);
std::optional<double> number_param(const nlohmann::json& params, std::string_view key);
// A strict decimal reader: optional sign, digits with an optional point, optional exponent. No
// locale, no "inf"/"nan", no hexadecimal. Finite results only.
std::optional<double> parse_decimal(std::string_view text);
std::optional<std::string> output_param(const nlohmann::json& params);
bool grouped_by_rows(const nlohmann::json& params);
// ASCII letters and digits only, letters lower-cased.
std::string tool_key(std::string_view text);
// The confidence level as a percentage: none when absent; a fraction in (0, 1) is scaled by 100; the
// result must lie strictly between 0 and 100.
std::expected<std::optional<double>, CmdError> confidence_level(const nlohmann::json& params);
// Reads `alpha` (0.05 when absent) and checks 0 < alpha < 1.
std::expected<double, CmdError> alpha_param(const nlohmann::json& params);

// ---- input readers ----
struct InputRange {
  size_t sheet = 0;
  RangeRef range;
};
std::expected<InputRange, CmdError> input_range(const Engine& engine, const nlohmann::json& params,
                                                std::span<const std::string_view> keys);
using DefaultName = std::function<std::string(size_t index)>;
std::string name_column_joined(size_t i);  // "Column1"
std::string name_column_spaced(size_t i);  // "Column 1"
std::expected<std::vector<Series>, CmdError> read_series(const Engine& engine, size_t sheet, RangeRef range,
                                                         bool by_rows, bool labels, DefaultName name);
std::expected<Series, CmdError> single_series(const Engine& engine, const nlohmann::json& params,
                                              std::string_view key, std::string_view default_name);
struct TwoRanges {
  Series s1, s2;
  std::vector<double> x, y;
};
std::expected<TwoRanges, CmdError> two_ranges(const Engine& engine, const nlohmann::json& params, bool skip_empty);
std::expected<std::vector<NumberSeries>, CmdError> grouped_input(const Engine& engine, const nlohmann::json& params);
std::expected<std::vector<double>, CmdError> input_numbers(const Engine& engine, const nlohmann::json& params);
// The values of every cell of the rectangle, row by row.
std::vector<Value> values_row_major(const Sheet& sheet, RangeRef range);

// ---- worksheet functions ----
Value call_function(std::string_view name, std::span<const Value> args);
Value call_function_numbers(std::string_view name, std::span<const double> numbers);
double sample_variance(std::span<const double> xs);
// The sum in input order.
double sum_of(std::span<const double> xs);
// Ascending by IEEE total order (-0 before +0), stable.
void sort_total_order(std::vector<double>& xs);

// ---- tools ----
using ToolRun = std::expected<ReportGrid, CmdError> (*)(const Engine&, const nlohmann::json&);

std::expected<ReportGrid, CmdError> anova_single(const Engine& engine, const nlohmann::json& params);
std::expected<ReportGrid, CmdError> correlation(const Engine& engine, const nlohmann::json& params);
std::expected<ReportGrid, CmdError> covariance(const Engine& engine, const nlohmann::json& params);
std::expected<ReportGrid, CmdError> descriptive(const Engine& engine, const nlohmann::json& params);
std::expected<ReportGrid, CmdError> exponential_smoothing(const Engine& engine, const nlohmann::json& params);
std::expected<ReportGrid, CmdError> f_test(const Engine& engine, const nlohmann::json& params);
std::expected<ReportGrid, CmdError> histogram(const Engine& engine, const nlohmann::json& params);
std::expected<ReportGrid, CmdError> moving_average(const Engine& engine, const nlohmann::json& params);
std::expected<ReportGrid, CmdError> rank_percentile(const Engine& engine, const nlohmann::json& params);
std::expected<ReportGrid, CmdError> regression(const Engine& engine, const nlohmann::json& params);
std::expected<ReportGrid, CmdError> t_test_paired(const Engine& engine, const nlohmann::json& params);
std::expected<ReportGrid, CmdError> t_test_equal(const Engine& engine, const nlohmann::json& params);
std::expected<ReportGrid, CmdError> t_test_unequal(const Engine& engine, const nlohmann::json& params);

// A forecast for the moving average and exponential smoothing writers.
struct Forecast {
  bool ready = false;
  double value = 0;
};
void forecast_columns(ReportGrid& grid, std::span<const double> x, std::span<const Forecast> f, size_t k,
                      const nlohmann::json& params);
std::vector<double> even_bin_edges(double min, double max, size_t k);

struct LeastSquaresFit {
  std::vector<double> coefficients, standard_errors, predicted;
  double ss_resid = 0, ss_reg = 0, df_reg = 0, df_resid = 0, df_total = 0;
};
// x holds k columns of n numbers each.
std::optional<LeastSquaresFit> least_squares(std::span<const double> y, std::span<const std::vector<double>> x,
                                             bool constant_zero);

}  // namespace analysis::toolpak
}  // namespace tabryn
