// The check subcommand: options, the walk of folders, one check per file, the report and the exit
// code. Unlike the data subcommands, a reader that closes the pipe early does not turn the result into
// success: `check dir | head` still exits 1 when something differs.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check/check.h"
#include "check/package_read.h"
#include "check/report.h"
#include "cli.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/files/io.h"

namespace tabryn::check {

namespace fs = std::filesystem;

bool FileReport::differs_in_round_trip() const {
  if (round_trip_error) return true;
  for (const auto& c : categories)
    if (c.diffs > 0) return true;
  return false;
}

namespace {

// The prefix, message and usage go out in a single write. The return value 2 lets run() return
// this call directly as its exit code.
int argument_error(const std::string& message) {
  const std::string text = "tabryn-cli: " + message + "\n" + std::string(cli::kUsage) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  return 2;
}

// A decimal number in the usual grammar (sign, digits, point, exponent, inf, nan).
std::optional<double> parse_tolerance(std::string_view text) {
  // A leading '+' is stripped because from_chars accepts no '+'. A second sign after it ("++1",
  // "+-1") is refused so that stripping cannot let through a doubled sign. A leading '-' is left
  // to from_chars, so "-1" parses here and run() rejects it.
  std::string_view body = text;
  if (body.starts_with('+')) {
    body.remove_prefix(1);
    if (body.starts_with('+') || body.starts_with('-')) return std::nullopt;
  }
  if (body.empty()) return std::nullopt;
  double x = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), x, std::chars_format::general);
  // Trailing bytes make the whole text invalid: "1e-3x" is refused, not read as 1e-3.
  if (ptr != body.data() + body.size()) return std::nullopt;
  // from_chars leaves x untouched on out_of_range, so the text is read again with strtod. "1e400"
  // then becomes infinity, which run() refuses.
  if (ec == std::errc::result_out_of_range) {
    // Too large reads as infinity and too small as zero, as the usual grammar reads them.
    x = std::strtod(std::string(body).c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return x;
}

// Compares the text after the last dot, ignoring ASCII case. "Book.XLSM" passes, "a.xlsx.bak" does
// not, and a name whose only dot is its first byte, such as ".xlsx", has no stem and is refused.
bool has_workbook_extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = name.substr(dot + 1);
  return ext.size() == 4 && (core::ascii_iequals(ext, "xlsx") || core::ascii_iequals(ext, "xlsm"));
}

// Writes the report; on a failed write, the exit code to end with (the computed one for a closed pipe).
std::optional<int> write_report(std::string_view text, int code) {
  // Writes in 64 KiB chunks and flushes after each one, so a write error is seen at the chunk
  // where it happens. A closed pipe (EPIPE) returns the computed code, so a differing check still
  // ends with 1. Any other failure is reported and ends with 1. Nothing is returned once every
  // chunk is written, including for empty text.
  constexpr size_t kChunk = 65536;
  for (size_t at = 0; at < text.size(); at += kChunk) {
    const size_t n = std::min(kChunk, text.size() - at);
    if (std::fwrite(text.data() + at, 1, n, stdout) != n || std::fflush(stdout) != 0) {
      const int err = errno;
      if (err == EPIPE) return code;
      std::fprintf(stderr, "tabryn-cli: can't write to stdout: %s\n", std::strerror(err));
      return 1;
    }
  }
  return std::nullopt;
}

}  // namespace

// The folder passed with depth 0 is listed, and nesting stops after kMaxWalkDepth levels below it.
// Entries are gathered first and then sorted by path, so the result does not depend on the order
// the filesystem lists them. The size check after each recursion stops the outer loops too once
// the cap is reached.
void walk_dir(const fs::path& dir, uint32_t depth, std::vector<fs::path>& list) {
  if (depth > kMaxWalkDepth || list.size() >= kMaxFiles) return;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  std::vector<fs::path> entries;
  // An error while advancing ends the listing; the entries read so far are still processed.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    const std::string name = entry.filename().string();
    if (name.starts_with('.') || name.starts_with("~$")) continue;
    // status() follows symbolic links, so a link to a folder is walked and a broken link fails
    // here and is skipped.
    const fs::file_status st = fs::status(entry, ec);
    if (ec) continue;
    if (fs::is_directory(st)) {
      walk_dir(entry, depth + 1, list);
      if (list.size() >= kMaxFiles) return;
    } else if (fs::is_regular_file(st)) {
      if (!has_workbook_extension(name)) continue;
      list.push_back(entry);
      if (list.size() >= kMaxFiles) return;
    }
  }
}

// Produces one report per path, in input order. A file that cannot be read gets a report holding
// only its path and the read error. The path is stored through lossy_utf8 so that reports carry
// text even for undecodable names.
std::vector<FileReport> check_files(const std::vector<fs::path>& files, const CheckOptions& options) {
  std::vector<FileReport> out;
  out.reserve(files.size());
  for (const auto& p : files) {
    const std::string path = lossy_utf8(p.string());
    auto bytes = io::read_file_limited(p);
    if (!bytes) {
      FileReport r;
      r.path = path;
      r.open_error = bytes.error().text();
      out.push_back(std::move(r));
      continue;
    }
    out.push_back(check_file(path, *bytes, options));
  }
  return out;
}

// A file that failed to open adds only to files and failed_to_open. categories counts files in
// which a category differs, not the number of differences.
CheckTotals totals(const std::vector<FileReport>& reports) {
  CheckTotals t;
  for (const auto& r : reports) {
    ++t.files;
    if (r.open_error) {
      ++t.failed_to_open;
      continue;
    }
    ++t.opened;
    t.formula_cells += r.formula_cells;
    t.checked += r.checked;
    t.matched += r.matched;
    t.mismatched += r.mismatched;
    t.no_oracle += r.no_oracle;
    t.volatile_cells += r.volatile_cells;
    t.bool_as_number += r.bool_as_number;
    if (r.round_trip_error) ++t.round_trip_failed;
    if (r.differs_in_round_trip()) ++t.round_trip_differing;
    for (const auto& c : r.categories)
      if (c.diffs > 0) ++t.categories[c.name];
    for (const auto& [name, st] : r.functions) {
      FunctionStats& sum = t.functions[name];
      sum.checked += st.checked;
      sum.mismatched += st.mismatched;
      sum.primary += st.primary;
    }
    for (const auto& [sig, n] : r.signatures) t.signatures[sig] += n;
  }
  return t;
}

// Returns 1 at the first file that failed to open, has a cached-value mismatch or differs in the
// round trip. Unchecked cells (no oracle, volatile) never affect the code.
int exit_code(const std::vector<FileReport>& reports) {
  for (const auto& r : reports)
    if (r.open_error || r.mismatched > 0 || r.differs_in_round_trip()) return 1;
  return 0;
}

// Parses and validates every option before any file is touched, then gathers paths, checks them,
// sums the reports and writes the report. The exit code is computed before writing so that
// write_report can keep it on a closed pipe.
int run(std::span<const std::string> args) {
  static constexpr std::string_view kValues[] = {"tolerance", "max-report"};
  static constexpr std::string_view kFlags[] = {"json"};
  auto parsed = cli::parse_args(args, kValues, kFlags);
  if (!parsed) return argument_error(parsed.error());
  if (parsed->positionals.empty()) return argument_error("missing <file-or-dir>");

  CheckOptions options;
  if (auto t = parsed->value("tolerance")) {
    auto x = parse_tolerance(*t);
    // "-0" parses to negative zero, which is not below zero and is accepted; NaN and infinities
    // are refused explicitly.
    if (!x || std::isnan(*x) || std::isinf(*x) || *x < 0)
      return argument_error("--tolerance needs a number \u2265 0, not `" + *t + "`");
    options.tolerance = *x;
  }
  if (auto m = parsed->value("max-report")) {
    auto n = cli::parse_count(*m);
    if (!n) return argument_error("--max-report needs a whole number, not `" + *m + "`");
    options.max_report = *n;
  }

  std::vector<fs::path> files;
  for (const auto& arg : parsed->positionals) {
    const fs::path p(arg);
    std::error_code ec;
    // A positional that is not a folder, including one that does not exist or cannot be queried,
    // is kept as a file so that its read error appears in the report.
    if (fs::is_directory(p, ec)) {
      walk_dir(p, 0, files);
    } else {
      files.push_back(p);
    }
    if (files.size() >= kMaxFiles) {
      files.resize(kMaxFiles);
      break;
    }
  }

  const std::vector<FileReport> reports = check_files(files, options);
  const CheckTotals sums = totals(reports);
  const int code = exit_code(reports);
  // The JSON report receives the tolerance but not max_report; the text report is the reverse.
  const std::string text = parsed->has_flag("json") ? json_report_text(reports, sums, options.tolerance)
                                                    : text_report(reports, sums, options.max_report);
  if (auto failed = write_report(text, code)) return *failed;
  return code;
}

}  // namespace tabryn::check
