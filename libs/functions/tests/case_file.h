// Reading case files and comparing their values, shared by every runner of the cases/ folder: each line
// one call with literal arguments and the value expected.
//
//   [options] NAME(arg, ...) = expected     exact (numbers compared by their shortest text)
//   [options] NAME(arg, ...) ~ expected     numbers within a relative 1e-12
//
// Arguments and expected values use the literal syntax of families_support.h (@ marks a value read from a
// reference). Options: 1904 (the workbook counts dates in the 1904 system), now=<serial> (the clock),
// rand=<x>/<y>/... (the random stream). Lines starting with # and blank lines are skipped.
//
// A case whose cell-formula form is known to give another answer carries a mark after its expected value,
// naming the formula set-ups that differ (full, json, entry) and why:
//
//   NAME(arg, ...) = expected   !formula(full json entry): the reason
//
// The direct call ignores the mark; the formula runner still runs the marked set-ups and fails when one
// of them starts to agree, so a mark is removed as soon as the difference is mended.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "families_support.h"

namespace tabryn::functions::testing {

// One case line, read.
struct CaseLine {
  std::string where;      // file:line
  std::string call_text;  // NAME(arg, ...)
  bool approximate = false;
  Value want;
  bool use_1904 = false;
  std::optional<double> clock;
  std::vector<double> randoms;
  bool has_rand = false;
  std::vector<std::string> differs_in;  // formula set-ups marked as giving another answer
  std::string differs_why;
};

inline constexpr std::string_view kFormulaMark = "!formula(";
inline constexpr std::string_view kFormulaSetups[] = {"full", "json", "entry"};

// Whether the case is marked as differing in the formula set-up `setup`.
inline bool differs_in(const CaseLine& c, std::string_view setup) {
  return std::ranges::find(c.differs_in, setup) != c.differs_in.end();
}

// Takes a trailing "!formula(set-ups): reason" mark off `tail` (quotes respected) into `c`; the fault
// text when the mark is malformed, empty when there is none or it is well formed.
inline std::string take_formula_mark(std::string_view& tail, CaseLine& c) {
  bool quoted = false;
  size_t at = std::string_view::npos;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (tail[i] == '"') quoted = !quoted;
    if (!quoted && tail.substr(i).starts_with(kFormulaMark)) {
      at = i;
      break;
    }
  }
  if (at == std::string_view::npos) return {};
  std::string_view mark = tail.substr(at + kFormulaMark.size());
  tail = tail.substr(0, at);
  while (!tail.empty() && (tail.back() == ' ' || tail.back() == '\t')) tail.remove_suffix(1);
  const size_t close = mark.find("):");
  if (close == std::string_view::npos) return "mark without \"):\"";
  std::istringstream names(std::string(mark.substr(0, close)));
  std::string name;
  while (names >> name) {
    if (std::ranges::find(kFormulaSetups, name) == std::end(kFormulaSetups)) return "unknown set-up " + name;
    c.differs_in.push_back(name);
  }
  std::string_view why = mark.substr(close + 2);
  while (!why.empty() && why.front() == ' ') why.remove_prefix(1);
  if (c.differs_in.empty() || why.empty()) return "a mark names its set-ups and a reason";
  c.differs_why = std::string(why);
  return {};
}

// The position of the ')' closing the call that opens at the first '(' (quotes respected).
inline size_t call_end(std::string_view line) {
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

inline bool close_enough(const Value& got, const Value& want) {
  if (got.is_number() && want.is_number()) {
    const double a = got.as_number();
    const double b = want.as_number();
    return std::fabs(a - b) <= 1e-12 * std::max({1.0, std::fabs(a), std::fabs(b)});
  }
  if (got.is_array() && want.is_array()) {
    const Array& x = got.as_array();
    const Array& y = want.as_array();
    if (x.rows != y.rows || x.cols != y.cols) return false;
    for (size_t i = 0; i < x.data.size(); ++i) {
      if (!close_enough(x.data[i], y.data[i])) return false;
    }
    return true;
  }
  return show(got) == show(want);
}

// Whether `got` answers the case: within 1e-12 for a ~ case, the same shortest text otherwise.
inline bool case_holds(const CaseLine& c, const Value& got) {
  return c.approximate ? close_enough(got, c.want) : show(got) == show(c.want);
}

// Every case of the file; each malformed line adds a message to `faults` and is left out.
inline std::vector<CaseLine> read_case_file(const std::filesystem::path& path, std::vector<std::string>& faults) {
  std::vector<CaseLine> out;
  std::ifstream in(path);
  if (!in) {
    faults.push_back("cannot open " + path.string());
    return out;
  }
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    std::string_view rest = line;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (rest.empty() || rest.front() == '#') continue;
    CaseLine c;
    c.where = path.filename().string() + ":" + std::to_string(line_no);
    if (rest.front() == '[') {
      const size_t close = rest.find(']');
      if (close == std::string_view::npos) {
        faults.push_back(c.where + ": unclosed options");
        continue;
      }
      std::istringstream opts(std::string(rest.substr(1, close - 1)));
      std::string opt;
      bool bad = false;
      while (opts >> opt) {
        if (opt == "1904") {
          c.use_1904 = true;
        } else if (opt.starts_with("now=")) {
          c.clock = std::stod(opt.substr(4));
        } else if (opt.starts_with("rand=")) {
          c.has_rand = true;
          std::istringstream xs(opt.substr(5));
          std::string x;
          while (std::getline(xs, x, '/')) c.randoms.push_back(std::stod(x));
        } else {
          faults.push_back(c.where + ": unknown option " + opt);
          bad = true;
        }
      }
      if (bad) continue;
      rest.remove_prefix(close + 1);
    }
    const size_t end = call_end(rest);
    if (end == std::string_view::npos) {
      faults.push_back(c.where + ": no call");
      continue;
    }
    c.call_text = std::string(rest.substr(0, end + 1));
    std::string_view tail = rest.substr(end + 1);
    while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
    if (tail.empty() || (tail.front() != '=' && tail.front() != '~')) {
      faults.push_back(c.where + ": expected = or ~ after the call");
      continue;
    }
    c.approximate = tail.front() == '~';
    tail.remove_prefix(1);
    if (std::string fault = take_formula_mark(tail, c); !fault.empty()) {
      faults.push_back(c.where + ": " + fault);
      continue;
    }
    std::string error;
    auto want = parse_literal(tail, error);
    if (!want) {
      faults.push_back(c.where + ": expected value: " + error);
      continue;
    }
    c.want = std::move(*want);
    out.push_back(std::move(c));
  }
  return out;
}

inline std::filesystem::path cases_dir(const std::filesystem::path& tests_dir) { return tests_dir / "cases"; }

// Every .cases file in the folder, by stem, sorted, so a new file runs without being listed anywhere.
inline std::vector<std::string> case_files(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".cases") names.push_back(entry.path().stem().string());
  }
  std::ranges::sort(names);
  return names;
}

}  // namespace tabryn::functions::testing
