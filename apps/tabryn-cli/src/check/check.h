// The check of workbook files: the records it fills and the steps that fill them. One file is opened,
// recalculated on a copy and compared formula by formula with the values its producer saved (the
// cached-value oracle), then saved as XLSX in memory, read back and compared category by category (the
// round trip). The driver walks files and folders, sums the per-file reports and prints the report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/value.h"

namespace tabryn {
struct Workbook;
struct Formula;
}  // namespace tabryn

namespace tabryn::check {

// The default of --tolerance and --max-report.
inline constexpr double kDefaultTolerance = 1e-9;
inline constexpr size_t kDefaultMaxReport = 20;
// The walk stops at this many files, and does not enter folders nested deeper than this.
inline constexpr size_t kMaxFiles = 100000;
inline constexpr uint32_t kMaxWalkDepth = 32;

struct CheckOptions {
  double tolerance = kDefaultTolerance;  // finite and >= 0
  size_t max_report = kDefaultMaxReport;
};

struct FunctionStats {
  uint64_t checked = 0;
  uint64_t mismatched = 0;
  uint64_t primary = 0;
  bool operator==(const FunctionStats&) const = default;
};

// One reported mismatching formula cell.
struct Mismatch {
  std::string cell;     // Sheet1!B7, the sheet quoted as references quote it
  std::string formula;  // "=A1*3", or "{=...}" for an array formula
  std::vector<std::string> functions;
  Value expected;  // the cached value
  Value actual;    // the recalculated value, an array reduced to its top-left element
  std::string kind;  // "blank", "numeric", "text", "bool", "error" or "type"
  bool primary = false;
};

// The outcome of one round-trip category.
struct CategoryDiff {
  std::vector<std::string> examples;  // at most max_report lines, in the order found
  std::string name;
  uint64_t diffs = 0;  // every difference, saturating
  size_t max_report = 0;  // only while the category is being filled

  CategoryDiff(std::string category, size_t max) : name(std::move(category)), max_report(max) {}
  // One difference; its line is kept while fewer than max_report are held.
  void note(std::string line);
  void note_all(std::vector<std::string> lines);
  // "{label}: lost {m}" for each member of `first` missing from `second`, ascending, then
  // "{label}: gained {m}" the other way.
  void note_set_changes(std::string_view label, const std::vector<std::string>& first,
                        const std::vector<std::string>& second);
};

struct RoundTripResult {
  std::vector<CategoryDiff> categories;
  std::optional<std::string> error;  // writing or reading back failed
};

// The check of one file. With open_error set every other field but path is empty or zero.
struct FileReport {
  std::string path;
  std::vector<Mismatch> mismatches;
  uint64_t formula_cells = 0;
  uint64_t checked = 0;
  uint64_t matched = 0;
  uint64_t mismatched = 0;
  uint64_t no_oracle = 0;
  uint64_t volatile_cells = 0;  // "volatile" in reports
  uint64_t bool_as_number = 0;
  std::map<std::string, FunctionStats> functions;
  std::map<std::string, uint64_t> signatures;
  bool stale_cache = false;
  std::vector<CategoryDiff> categories;
  std::optional<std::string> round_trip_error;
  std::optional<std::string> open_error;
  uint64_t warnings = 0;

  // A round-trip error, or some category with differences.
  bool differs_in_round_trip() const;
};

struct CheckTotals {
  uint64_t files = 0;
  uint64_t opened = 0;
  uint64_t failed_to_open = 0;
  uint64_t formula_cells = 0;
  uint64_t checked = 0;
  uint64_t matched = 0;
  uint64_t mismatched = 0;
  uint64_t no_oracle = 0;
  uint64_t volatile_cells = 0;
  uint64_t bool_as_number = 0;
  uint64_t round_trip_failed = 0;
  uint64_t round_trip_differing = 0;
  std::map<std::string, uint64_t> categories;  // category -> files in which it differs
  std::map<std::string, FunctionStats> functions;
  std::map<std::string, uint64_t> signatures;
};

// ---- driver ----

// The whole subcommand: the arguments after "check". Prints the report on standard output and
// argument errors (with the usage) on standard error; returns 0, 1 (something differs or failed to
// open) or 2 (argument error).
int run(std::span<const std::string> args);
// Appends the .xlsx and .xlsm files under `dir`, depth first in name order, skipping names that begin
// with "." or "~$". Unlistable folders and unreadable entries are passed over silently.
void walk_dir(const std::filesystem::path& dir, uint32_t depth, std::vector<std::filesystem::path>& list);
std::vector<FileReport> check_files(const std::vector<std::filesystem::path>& files, const CheckOptions& options);
CheckTotals totals(const std::vector<FileReport>& reports);
// 0, 1 or the exit code the reports call for (argument errors aside).
int exit_code(const std::vector<FileReport>& reports);

// ---- the check of one file ----

// The check of one file's bytes; any exception becomes the open_error
// "internal error while checking: {}".
FileReport check_file(std::string_view path, std::string_view bytes, const CheckOptions& options);
// The same without the catch.
FileReport read_cached_values(std::string_view path, std::string_view bytes, const CheckOptions& options);

// The outcome of comparing one cached value with its recalculated value.
struct Comparison {
  bool matched = false;
  bool bool_as_number = false;  // a cached 1/0 matched a computed TRUE/FALSE
};
Comparison compare_values(const Value& cached, const Value& actual, double tolerance);
// "blank", "number", "text", "bool", the error text, or "array".
std::string value_word(const Value& v);
// "blank", "numeric", "text", "bool", "error" or "type".
std::string mismatch_kind(const Value& actual, const Value& expected);
// The function names a formula calls, each once, in byte order; "(no function)" without calls,
// "(unparsed)" when the text does not parse.
std::vector<std::string> function_names(const Formula& formula);
// Whether the package's workbook part asks for a full calculation on load; false for anything
// unreadable.
bool wants_full_calc(std::string_view bytes);

// ---- round trip ----

RoundTripResult round_trip(const Workbook& book, std::string_view file_bytes, size_t max_report);

// ---- value display ----

// A value for people: (blank), 42, 0.30000000000000004, "text" as a JSON string, TRUE, #N/A; an
// array by its top-left element.
std::string show_value(const Value& v);

}  // namespace tabryn::check
