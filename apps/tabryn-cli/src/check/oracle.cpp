// The cached-value oracle: a file's formula cells hold the values its producer saved, a recalculated
// copy holds ours, and every difference is a mismatch. A mismatch whose direct precedents all matched
// is primary (the engine's own fault lies there); the others are downstream of it.
#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <set>

#include "check/check.h"
#include "check/package_read.h"
#include "check/volatile.h"
#include "tabryn/calc/calc_state.h"
#include "tabryn/calc/recalc.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/files/io.h"
#include "tabryn/formula/parser.h"
#include "tabryn/formula/printer.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::check {

// A cached number against a computed boolean matches only when it equals 1 for TRUE or 0 for
// FALSE, and only then is bool_as_number set. Numbers are compared with a relative tolerance whose
// scale is at least 1. At 1e-9, 1e6 and 1e6+0.0005 match (5e-4 ≤ 1e-3). Near zero the tolerance
// acts as an absolute bound: 0 and 1e-10 match. Two infinities subtract to NaN and never match.
// Every other pairing of kinds fails, including two blanks.
Comparison compare_values(const Value& c, const Value& a, double tolerance) {
  if (c.is_number() && a.is_bool()) {
    const bool m = c.as_number() == (a.as_bool() ? 1.0 : 0.0);
    return {m, m};
  }
  if (c.is_number() && a.is_number()) {
    const double x = c.as_number();
    const double y = a.as_number();
    // NaN fails every comparison, so it never matches.
    const double scale = std::max({1.0, std::fabs(x), std::fabs(y)});
    return {std::fabs(x - y) <= tolerance * scale, false};
  }
  if (c.is_text() && a.is_text()) return {c.as_text() == a.as_text(), false};
  if (c.is_bool() && a.is_bool()) return {c.as_bool() == a.as_bool(), false};
  if (c.is_error() && a.is_error()) return {c.as_error() == a.as_error(), false};
  return {false, false};
}

// An error value yields its own error text, so signatures read like "number → #DIV/0!". The return
// after the switch covers a kind value outside the enumeration.
std::string value_word(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty:
      return "blank";
    case ValueKind::Number:
      return "number";
    case ValueKind::Text:
      return "text";
    case ValueKind::Bool:
      return "bool";
    case ValueKind::Error:
      return std::string(cell_error_text(v.as_error()));
    case ValueKind::Array:
      return "array";
  }
  return "blank";
}

// The order of tests decides the word. A blank actual is "blank" whatever was expected. Kinds that
// differ with an error on either side give "error": an actual number against an expected #N/A is
// "error", while a number against text is "type".
std::string mismatch_kind(const Value& a, const Value& e) {
  if (a.is_empty()) return "blank";
  if (a.is_number() && e.is_number()) return "numeric";
  if (a.is_text() && e.is_text()) return "text";
  if (a.is_bool() && e.is_bool()) return "bool";
  if (a.is_error() || e.is_error()) return "error";
  return "type";
}

// The set removes repeats and orders names by bytes. A formula without a parsed tree reports
// "(unparsed)" instead of its functions.
std::vector<std::string> function_names(const Formula& formula) {
  ExprPtr tree = formula.expr();
  if (!tree) return {"(unparsed)"};
  std::set<std::string, std::less<>> names;
  for (std::string_view n : tree->function_names()) names.emplace(n);
  if (names.empty()) return {"(no function)"};
  return {names.begin(), names.end()};
}

// Locates the workbook part through the first root relationship whose Type ends in
// "/officeDocument", falling back to "xl/workbook.xml" when there is no root relationship part, it
// cannot be read or parsed, or no relationship matches. A matching relationship without a Target
// keeps the fallback. Any calcPr tag with fullCalcOnLoad of "1" or "true" (ASCII case ignored)
// answers true.
bool wants_full_calc(std::string_view bytes) {
  auto archive = Archive::open(bytes);
  if (!archive) return false;
  const std::vector<std::string> names = part_names(*archive);
  std::string workbook_part = "xl/workbook.xml";
  if (auto rels = find_part_name(names, "_rels/.rels")) {
    if (auto body = read_part(*archive, *rels)) {
      if (auto tags = xml_start_tags(*body)) {
        for (const auto& t : *tags) {
          if (t.name != "Relationship") continue;
          const std::string* type = t.attribute("Type");
          if (!type || type->size() < 15 || !type->ends_with("/officeDocument")) continue;
          if (const std::string* target = t.attribute("Target")) workbook_part = resolve_target("", *target);
          break;
        }
      }
    }
  }
  auto stored = find_part_name(names, workbook_part);
  if (!stored) return false;
  auto body = read_part(*archive, *stored);
  if (!body) return false;
  auto tags = xml_start_tags(*body);
  if (!tags) return false;
  for (const auto& t : *tags) {
    if (t.name != "calcPr") continue;
    const std::string* v = t.attribute("fullCalcOnLoad");
    if (v && (*v == "1" || core::ascii_iequals(*v, "true"))) return true;
  }
  return false;
}

namespace {

// The value a mismatch compares: an array by its top-left element.
Value reduced(const Value& v) { return v.is_array() ? v.to_scalar() : v; }

// Starts as primary and is cleared only once its precedents are checked against the finished
// index.
struct MismatchRecord {
  calc::CellKey key;
  std::vector<std::string> functions;
  bool primary = true;
};

// Per sheet, the columns that hold a mismatching cell; per column the rows. Ordered, so that a wide
// precedent rectangle is tested by range queries instead of cell by cell.
using MismatchIndex = std::map<uint64_t, std::map<uint32_t, std::set<uint32_t>>>;

// Range queries on the ordered maps touch only the mismatching cells inside the area, so a large
// area such as a whole column costs no more than its mismatches. The cell itself is skipped so
// that an area covering its own formula cell does not make it downstream. Returns true at the
// first other mismatch found.
bool holds_other_mismatch(const MismatchIndex& index, const calc::Area& area, const calc::CellKey& self) {
  auto sheet = index.find(area.sheet);
  if (sheet == index.end()) return false;
  const auto& cols = sheet->second;
  for (auto col = cols.lower_bound(area.col1); col != cols.end() && col->first <= area.col2; ++col) {
    const auto& rows = col->second;
    for (auto row = rows.lower_bound(area.row1); row != rows.end() && *row <= area.row2; ++row) {
      if (area.sheet == self.sheet && col->first == self.col && *row == self.row) continue;
      return true;
    }
  }
  return false;
}

// Rows are zero-based, and the increment is done in uint64_t so the last possible row cannot wrap.
// A sheet index that resolves to nothing is labelled "?".
std::string cell_label(const Workbook& book, const calc::CellKey& key) {
  const Sheet* sheet = book.sheet(key.sheet);
  std::string out = sheet ? formula::quote_sheet_name(sheet->name) : std::string("?");
  out += "!";
  out += core::column_letters(key.col);
  out += std::to_string(uint64_t(key.row) + 1);
  return out;
}

// Null when either the sheet or the cell is absent.
const Cell* cell_at(const Workbook& book, const calc::CellKey& key) {
  const Sheet* sheet = book.sheet(key.sheet);
  return sheet ? sheet->cells.get(key.row, key.col) : nullptr;
}

}  // namespace

// Opens the bytes without a password and stops at an open failure with only open_error set.
// Recalculates a copy and classifies each formula cell as volatile, no oracle, matched or
// mismatched. It then marks primaries, lists at most max_report mismatches with primaries first,
// and runs the round trip on the recalculated copy. When the package asks for a full calculation
// on load, every non-volatile formula cell counts as no oracle, since its cached value may never
// have been computed.
FileReport read_cached_values(std::string_view path, std::string_view bytes, const CheckOptions& options) {
  FileReport report;
  report.path = std::string(path);
  auto opened = io::open_bytes_with_password(path, bytes, std::nullopt);
  if (!opened) {
    report.open_error = opened.error().text();
    return report;
  }
  const Workbook& book = opened->book;
  report.warnings = opened->notes.size();

  // The copy shares the opened sheets until recalculation writes them; the opened workbook keeps the
  // producer's values.
  Workbook copy = book;
  calc::CalcState state;
  calc::recalc_all(state, copy);

  report.stale_cache = wants_full_calc(bytes);

  const NameSet names = volatile_names(name_formulas(book.names));
  const VolatileCells vol = volatile_cells(book, names, copy, state);
  report.formula_cells = vol.formula_cells;

  std::vector<MismatchRecord> records;
  for (size_t s = 0; s < book.sheets.size(); ++s) {
    const Sheet* sheet = book.sheet(s);
    if (!sheet) continue;
    for (const auto& entry : sheet->cells.iter()) {
      if (!entry.cell.formula) continue;
      const calc::CellKey key{s, entry.row, entry.col};
      // Volatile cells are set aside before the cached value is looked at, so they count as
      // volatile even when the cache is empty.
      if (vol.cells.contains(key)) {
        ++report.volatile_cells;
        continue;
      }
      const Value& cached = entry.cell.value;
      if (cached.is_empty() || report.stale_cache) {
        ++report.no_oracle;
        continue;
      }
      ++report.checked;
      const Cell* now = cell_at(copy, key);
      // A formula cell missing from the recalculated copy compares as a blank value.
      const Value actual = now ? reduced(now->value) : Value();
      const Comparison cmp = compare_values(cached, actual, options.tolerance);
      std::vector<std::string> fns = function_names(*entry.cell.formula);
      for (const auto& f : fns) {
        FunctionStats& st = report.functions[f];
        ++st.checked;
        if (!cmp.matched) ++st.mismatched;
      }
      if (cmp.matched) {
        ++report.matched;
        if (cmp.bool_as_number) ++report.bool_as_number;
        continue;
      }
      ++report.mismatched;
      // Each mismatch adds one to a signature such as "number → text", built from the cached and
      // recalculated kinds.
      ++report.signatures[value_word(cached) + " \u2192 " + value_word(actual)];
      records.push_back(MismatchRecord{key, std::move(fns), true});
    }
  }

  MismatchIndex index;
  // The index is complete before any record is tested, so a precedent that mismatches later in
  // scan order still makes an earlier cell downstream.
  for (const auto& r : records) index[r.key.sheet][r.key.col].insert(r.key.row);
  for (auto& r : records) {
    // Precedents come from the dependency graph that recalc_all built in state, so this pass
    // depends on recalculation having run first. A record with no precedents stays primary.
    for (const calc::Area& area : state.graph.precedents_of(r.key)) {
      if (holds_other_mismatch(index, area, r.key)) {
        r.primary = false;
        break;
      }
    }
    if (r.primary)
      for (const auto& f : r.functions) ++report.functions[f].primary;
  }
  // The comparator orders primaries before the others, and the stable sort keeps the
  // sheet-and-cell scan order within each group.
  std::stable_sort(records.begin(), records.end(),
                   [](const MismatchRecord& a, const MismatchRecord& b) { return a.primary && !b.primary; });
  // A max_report of 0 lists no mismatch, but every count and signature above is still kept.
  const size_t listed = std::min(records.size(), options.max_report);
  report.mismatches.reserve(listed);
  for (size_t i = 0; i < listed; ++i) {
    const MismatchRecord& r = records[i];
    Mismatch m;
    m.cell = cell_label(book, r.key);
    const Cell* original = cell_at(book, r.key);
    if (original) {
      // Array formulas are shown as "{=text}"; any other cell shows its edit text. expected is the
      // unreduced cached value from the opened workbook.
      m.formula = original->formula && original->formula->array ? "{=" + original->formula->text + "}"
                                                                : original->edit_text();
      m.expected = original->value;
    }
    const Cell* now = cell_at(copy, r.key);
    m.actual = now ? reduced(now->value) : Value();
    m.functions = r.functions;
    m.kind = mismatch_kind(m.actual, m.expected);
    m.primary = r.primary;
    report.mismatches.push_back(std::move(m));
  }

  // The round trip writes the recalculated copy, so recalculated values are what get saved and
  // compared.
  RoundTripResult rt = round_trip(copy, bytes, options.max_report);
  report.categories = std::move(rt.categories);
  report.round_trip_error = std::move(rt.error);
  return report;
}

// Any exception discards the partial report and becomes an open_error, so totals count the file as
// failed to open. An exception not derived from std::exception leaves the text after the prefix
// empty.
FileReport check_file(std::string_view path, std::string_view bytes, const CheckOptions& options) {
  std::string message;
  try {
    return read_cached_values(path, bytes, options);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
  }
  FileReport report;
  report.path = std::string(path);
  report.open_error = "internal error while checking: " + message;
  return report;
}

}  // namespace tabryn::check
