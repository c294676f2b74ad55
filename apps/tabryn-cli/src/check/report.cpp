// Both reports are built from data already in memory once every file is checked. Widths count
// characters (Unicode scalar values), so paths with accents line up like plain ones.
#include "check/report.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "output.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/value_json.h"

namespace tabryn::check {

namespace {

// Path column bounds: 4 fits the "file" header, and 50 caps how wide one long path can make the
// table.
constexpr size_t kMinColumn = 4;
constexpr size_t kMaxColumn = 50;
// The widest, in characters, that an open error may be in the summary table.
constexpr size_t kErrorWidth = 100;

// Pads by characters, not bytes; a string already wider is returned whole, never cut.
std::string pad_right(std::string_view s, size_t w) {
  std::string out(s);
  const size_t n = core::utf8_scalar_count(s);
  if (n < w) out.append(w - n, ' ');
  return out;
}

// Right-aligns counts under their headers by the same character rule as pad_right.
std::string pad_left(std::string_view s, size_t w) {
  const size_t n = core::utf8_scalar_count(s);
  std::string out;
  if (n < w) out.append(w - n, ' ');
  out += s;
  return out;
}

std::string num(uint64_t n) { return std::to_string(n); }

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// A file that failed to open gets only its name and error, since the count and round-trip lines
// need an opened workbook.
void file_block(std::string& out, const FileReport& r) {
  out += "== " + r.path + "\n";
  if (r.open_error) {
    out += "  can't open: " + *r.open_error + "\n";
    return;
  }
  out += "  formulas " + num(r.formula_cells) + ": " + num(r.checked) + " checked, " + num(r.matched) +
         " matched, " + num(r.mismatched) + " mismatched, " + num(r.no_oracle) + " no oracle, " +
         num(r.volatile_cells) + " volatile\n";
  if (r.stale_cache)
    out += "  (the producer asked for a full recalculation on load: its cached values aren't results)\n";
  if (r.bool_as_number > 0)
    out += "  (" + num(r.bool_as_number) +
           " matched TRUE/FALSE results were saved by the producer as 1/0, without t=\"b\")\n";
  // Primary mismatches have no mismatching precedent; the others are marked downstream and
  // indented further.
  for (const auto& m : r.mismatches) {
    out += "  ";
    out += m.primary ? "mismatch" : "  (downstream)";
    out += " " + m.cell + "  " + escape_controls(m.formula) + "  expected " + show_value(m.expected) + "  got " +
           show_value(m.actual) + "  [" + join(m.functions, " ") + "]\n";
  }
  // mismatches holds only the listed examples while mismatched counts all of them, so the rest are
  // reported as a number.
  if (r.mismatched > r.mismatches.size())
    out += "  \u2026 " + num(r.mismatched - r.mismatches.size()) + " more mismatches\n";
  // "all equal" is written only when there is no error and no differing category; categories with
  // differences are listed below in either case.
  if (r.round_trip_error) {
    out += "  round trip: " + *r.round_trip_error + "\n";
  } else if (differing_category_names(r).empty()) {
    out += "  round trip: all equal\n";
  }
  for (const auto& c : r.categories) {
    if (c.diffs == 0) continue;
    out += "  round trip " + c.name + ": " + num(c.diffs) + " difference(s)\n";
    for (const auto& e : c.examples) out += "    " + escape_controls(e) + "\n";
    if (c.diffs > c.examples.size()) out += "    \u2026 " + num(c.diffs - c.examples.size()) + " more\n";
  }
}

// nlohmann::json objects keep their keys sorted, so the order given here does not carry into the
// output.
nlohmann::json counts_object(std::initializer_list<std::pair<const char*, uint64_t>> counts) {
  nlohmann::json o = nlohmann::json::object();
  for (const auto& [k, v] : counts) o[k] = v;
  return o;
}

nlohmann::json signatures_json(const std::map<std::string, uint64_t>& s) {
  nlohmann::json o = nlohmann::json::object();
  for (const auto& [k, v] : s) o[k] = v;
  return o;
}

}  // namespace

// Keeps the end of the text, with a leading ellipsis that counts as one character: "abcdefgh" at
// width 5 has n 8, so it starts at the scalar with index 8 - 4 and becomes "…efgh".
std::string fit_width(std::string_view text, size_t width) {
  const size_t n = core::utf8_scalar_count(text);
  if (n <= width) return std::string(text);
  // Width 0 leaves no room even for the ellipsis.
  if (width == 0) return {};
  const size_t keep_from = core::utf8_offset_of_scalar(text, n - (width - 1));
  return "\u2026" + std::string(text.substr(keep_from));
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Byte by byte: only newline, carriage return and tab are escaped so a value stays on one report
  // line; UTF-8 continuation bytes never equal these, so multibyte text passes through.
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// With no reports the width is the minimum, 4.
size_t column_width(const std::vector<FileReport>& reports) {
  size_t w = 0;
  for (const auto& r : reports) w = std::max(w, core::utf8_scalar_count(r.path));
  return std::clamp(w, kMinColumn, kMaxColumn);
}

std::vector<std::pair<std::string, FunctionStats>> ranked_functions(const std::map<std::string, FunctionStats>& f,
                                                                    bool only_mismatched) {
  std::vector<std::pair<std::string, FunctionStats>> out;
  for (const auto& [name, st] : f)
    if (!only_mismatched || st.mismatched > 0) out.emplace_back(name, st);
  // Most primary mismatches first, then most mismatches, then name; names are map keys, so no two
  // entries tie.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.second.primary != b.second.primary) return a.second.primary > b.second.primary;
    if (a.second.mismatched != b.second.mismatched) return a.second.mismatched > b.second.mismatched;
    return a.first < b.first;
  });
  return out;
}

std::vector<std::pair<std::string, uint64_t>> ranked_signatures(const std::map<std::string, uint64_t>& s) {
  std::vector<std::pair<std::string, uint64_t>> out(s.begin(), s.end());
  // Most frequent signature first, ties broken by signature text.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  return out;
}

std::vector<std::string> differing_category_names(const FileReport& report) {
  std::vector<std::string> out;
  for (const auto& c : report.categories)
    if (c.diffs > 0) out.push_back(c.name);
  return out;
}

// max_report limits the rows of both ranked lists, not the per-file blocks above them.
std::string text_report(const std::vector<FileReport>& reports, const CheckTotals& t, size_t max_report) {
  std::string out;
  for (const auto& r : reports) file_block(out, r);
  out += "\n";
  const size_t w = column_width(reports);
  out += pad_right("file", w) + "  " + pad_left("formulas", 8) + "  " + pad_left("checked", 8) + "  " +
         pad_left("matched", 8) + "  " + pad_left("mismatch", 8) + "  " + pad_left("no-oracle", 9) + "  " +
         pad_left("volatile", 8) + "  round trip\n";
  for (const auto& r : reports) {
    // Paths wider than the column are cut from the front, so every row keeps the same width.
    const std::string fit = pad_right(fit_width(r.path, w), w);
    if (r.open_error) {
      // The error is cut to 100 characters before escaping, so escapes can take it a few
      // characters past that.
      out += fit + "  can't open: " + escape_controls(fit_width(*r.open_error, kErrorWidth)) + "\n";
      continue;
    }
    // FAILED outranks differing categories; "ok" means neither applies.
    std::string round = "ok";
    if (r.round_trip_error) {
      round = "FAILED";
    } else if (auto names = differing_category_names(r); !names.empty()) {
      round = join(names, ",");
    }
    out += fit + "  " + pad_left(num(r.formula_cells), 8) + "  " + pad_left(num(r.checked), 8) + "  " +
           pad_left(num(r.matched), 8) + "  " + pad_left(num(r.mismatched), 8) + "  " +
           pad_left(num(r.no_oracle), 9) + "  " + pad_left(num(r.volatile_cells), 8) + "  " + round + "\n";
  }
  // A max_report of 0 still shows one row of each list.
  const size_t rows = std::max<size_t>(max_report, 1);
  // Uses ranked_functions' default filter, while functions_json passes false to list every
  // function.
  if (auto ranked = ranked_functions(t.functions); !ranked.empty()) {
    out += "\ntop mismatching functions (primary = no mismatching precedent):\n";
    out += "  " + pad_right("function", 20) + "  " + pad_left("primary", 8) + "  " + pad_left("mismatched", 10) +
           "  " + pad_left("checked", 8) + "\n";
    for (size_t i = 0; i < ranked.size() && i < rows; ++i) {
      const auto& [name, st] = ranked[i];
      out += "  " + pad_right(name, 20) + "  " + pad_left(num(st.primary), 8) + "  " +
             pad_left(num(st.mismatched), 10) + "  " + pad_left(num(st.checked), 8) + "\n";
    }
  }
  if (!t.signatures.empty()) {
    out += "\nmismatch signatures (expected \u2192 Morvane Sheet):\n";
    const auto ranked = ranked_signatures(t.signatures);
    for (size_t i = 0; i < ranked.size() && i < rows; ++i)
      out += "  " + pad_left(num(ranked[i].second), 8) + "  " + ranked[i].first + "\n";
  }
  out += "\nfiles: " + num(t.files) + " (" + num(t.opened) + " opened, " + num(t.failed_to_open) +
         " failed to open)\n";
  out += "formula cells: " + num(t.formula_cells) + " (" + num(t.checked) + " checked: " + num(t.matched) +
         " matched, " + num(t.mismatched) + " mismatched; " + num(t.no_oracle) + " no oracle; " +
         num(t.volatile_cells) + " volatile)\n";
  if (t.bool_as_number > 0)
    out += "booleans saved as 1/0 by the producer: " + num(t.bool_as_number) + " (counted as matched)\n";
  // The denominator is opened files, since a file that fails to open has no round trip.
  out += "round trip: " + num(t.round_trip_differing) + " of " + num(t.opened) + " files differ";
  if (t.round_trip_failed > 0) out += " (" + num(t.round_trip_failed) + " failed)";
  if (!t.categories.empty()) {
    std::vector<std::string> parts;
    for (const auto& [name, count] : t.categories) parts.push_back(name + " " + num(count));
    out += "; categories (files): " + join(parts, ", ");
  }
  out += "\n";
  return out;
}

nlohmann::json mismatch_json(const Mismatch& m) {
  nlohmann::json o = nlohmann::json::object();
  o["cell"] = m.cell;
  o["formula"] = m.formula;
  o["expected"] = cmd::value_to_json(m.expected);
  o["actual"] = cmd::value_to_json(m.actual);
  o["kind"] = m.kind;
  o["functions"] = m.functions;
  o["primary"] = m.primary;
  return o;
}

nlohmann::json category_json(const CategoryDiff& c) {
  nlohmann::json o = nlohmann::json::object();
  // equal is derived from diffs, so the two always agree.
  o["equal"] = c.diffs == 0;
  o["diffs"] = c.diffs;
  o["examples"] = c.examples;
  return o;
}

nlohmann::json functions_json(const std::map<std::string, FunctionStats>& functions) {
  nlohmann::json a = nlohmann::json::array();
  // false: every checked function appears, ranked by the same order as the text report.
  for (const auto& [name, st] : ranked_functions(functions, false)) {
    nlohmann::json o = counts_object({{"checked", st.checked}, {"mismatched", st.mismatched}, {"primary", st.primary}});
    o["name"] = name;
    a.push_back(std::move(o));
  }
  return a;
}

nlohmann::json file_json(const FileReport& r) {
  nlohmann::json calc = counts_object({{"formulaCells", r.formula_cells},
                                       {"checked", r.checked},
                                       {"matched", r.matched},
                                       {"mismatched", r.mismatched},
                                       {"noOracle", r.no_oracle},
                                       {"volatile", r.volatile_cells},
                                       {"boolAsNumber", r.bool_as_number}});
  calc["staleCache"] = r.stale_cache;
  nlohmann::json mismatches = nlohmann::json::array();
  for (const auto& m : r.mismatches) mismatches.push_back(mismatch_json(m));
  calc["mismatches"] = std::move(mismatches);
  calc["functions"] = functions_json(r.functions);
  calc["signatures"] = signatures_json(r.signatures);

  nlohmann::json rt = nlohmann::json::object();
  // A missing error is written as null, so the key is present for every file.
  rt["error"] = r.round_trip_error ? nlohmann::json(*r.round_trip_error) : nlohmann::json(nullptr);
  rt["differing"] = differing_category_names(r);
  nlohmann::json cats = nlohmann::json::object();
  for (const auto& c : r.categories) cats[c.name] = category_json(c);
  rt["categories"] = std::move(cats);

  nlohmann::json o = nlohmann::json::object();
  o["path"] = r.path;
  // opened and error mirror each other: opened is true exactly when error is null.
  o["opened"] = !r.open_error.has_value();
  o["error"] = r.open_error ? nlohmann::json(*r.open_error) : nlohmann::json(nullptr);
  o["warnings"] = r.warnings;
  o["calc"] = std::move(calc);
  o["roundTrip"] = std::move(rt);
  return o;
}

nlohmann::json json_report(const std::vector<FileReport>& reports, const CheckTotals& t, double tolerance) {
  nlohmann::json files = nlohmann::json::array();
  for (const auto& r : reports) files.push_back(file_json(r));
  nlohmann::json totals = counts_object({{"files", t.files},
                                         {"opened", t.opened},
                                         {"failedToOpen", t.failed_to_open},
                                         {"formulaCells", t.formula_cells},
                                         {"checked", t.checked},
                                         {"matched", t.matched},
                                         {"mismatched", t.mismatched},
                                         {"noOracle", t.no_oracle},
                                         {"volatile", t.volatile_cells},
                                         {"boolAsNumber", t.bool_as_number},
                                         {"roundTripFailed", t.round_trip_failed},
                                         {"roundTripDiffering", t.round_trip_differing}});
  // signatures_json turns any name-to-count map into an object; here the map is category name to
  // number of differing files.
  totals["categoriesDiffering"] = signatures_json(t.categories);
  nlohmann::json o = nlohmann::json::object();
  // Names the layout of this JSON document.
  o["schema"] = "tabryn-check/1";
  o["tolerance"] = tolerance;
  o["files"] = std::move(files);
  o["totals"] = std::move(totals);
  o["functions"] = functions_json(t.functions);
  o["signatures"] = signatures_json(t.signatures);
  return o;
}

std::string json_report_text(const std::vector<FileReport>& reports, const CheckTotals& totals, double tolerance) {
  // A trailing newline so the output ends its last line.
  return cli::pretty_json(json_report(reports, totals, tolerance)) + "\n";
}

}  // namespace tabryn::check
