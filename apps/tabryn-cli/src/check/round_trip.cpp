// The round trip: the recalculated workbook is written as XLSX in memory, the package is checked, read
// back with the same reader that opened the file, and the two workbooks are compared category by
// category. Every difference counts; only the first max_report lines of a category are kept.
#include <algorithm>
#include <limits>
#include <set>

#include "check/check.h"
#include "check/package_check.h"
#include "check/round_trip.h"
#include "debug_form.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/files/io.h"
#include "tabryn/formula/printer.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::check {

// Saturates at the largest uint64_t instead of wrapping back to zero, so a huge category never
// reads as having no differences.
void CategoryDiff::note(std::string line) {
  if (diffs != std::numeric_limits<uint64_t>::max()) ++diffs;
  // Every call counts, but only the first max_report lines are kept as examples; with max_report 0
  // nothing is kept and only the count grows.
  if (examples.size() < max_report) examples.push_back(std::move(line));
}

void CategoryDiff::note_all(std::vector<std::string> lines) {
  for (auto& l : lines) note(std::move(l));
}

// Compares the two lists as sets. Each lost line is reported before any gained line, and each
// group is in std::set order rather than list order. A line repeated within one list counts once,
// so it matches a single copy in the other list.
void CategoryDiff::note_set_changes(std::string_view label, const std::vector<std::string>& first,
                                    const std::vector<std::string>& second) {
  const std::set<std::string> a(first.begin(), first.end());
  const std::set<std::string> b(second.begin(), second.end());
  for (const auto& m : a)
    if (!b.contains(m)) note(std::string(label) + ": lost " + m);
  for (const auto& m : b)
    if (!a.contains(m)) note(std::string(label) + ": gained " + m);
}

namespace {

// Separates the before and after sides of every difference line, with a space on each side.
constexpr std::string_view kArrow = " \u2192 ";

// The categories in report order; "package" is kept apart because it is filled first.
enum Cat { Sheets, Values, Formulas, NumFmts, Merges, Names, Tables, CondFormats, Validations, Charts,
           Comments, Hyperlinks, Pivots, kModelCategories };
// Must list the names in the same order as Cat, because compare_workbooks builds the categories
// from this array and then indexes them by Cat.
constexpr std::string_view kCategoryNames[kModelCategories] = {
    "sheets", "values",      "formulas", "numFmts",  "merges",     "names", "tables",
    "condFormats", "validations", "charts", "comments", "hyperlinks", "pivots"};

// A value as the comparison sees it: absent cells empty, arrays by their first element, and the
// errors that only say "this could not spill" or "this went round in a circle" folded together.
Value normalised(const Value& v) {
  // Works on a copy, so the caller's value is never changed.
  Value x = v;
  if (x.is_array()) {
    const Array& a = x.as_array();
    // An empty array compares as an empty cell.
    x = a.data.empty() ? Value() : a.data.front();
  }
  if (x.is_error()) {
    const CellError e = x.as_error();
    if (e == CellError::Spill || e == CellError::Calc) return Value::error(CellError::Value);
    // A circular-reference error compares equal to the number 0, not to another error.
    if (e == CellError::Circ) return Value::number(0);
  }
  return x;
}

// Declared ahead because same_array and same_value call each other.
bool same_value(const Value& a, const Value& b);

bool same_array(const Array& a, const Array& b) {
  // Shapes must match exactly. Elements are then normalised one by one, so #SPILL! in one array
  // equals #CALC! at the same place in the other.
  if (a.rows != b.rows || a.cols != b.cols || a.data.size() != b.data.size()) return false;
  for (size_t i = 0; i < a.data.size(); ++i)
    if (!same_value(normalised(a.data[i]), normalised(b.data[i]))) return false;
  return true;
}

bool same_value(const Value& a, const Value& b) {
  // A kind change is always a difference: the number 1 against the text "1", or an empty cell
  // against 0.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ValueKind::Empty:
      return true;
    case ValueKind::Number:
      return a.as_number() == b.as_number();
    case ValueKind::Text:
      return a.as_text() == b.as_text();
    case ValueKind::Bool:
      return a.as_bool() == b.as_bool();
    case ValueKind::Error:
      return a.as_error() == b.as_error();
    case ValueKind::Array:
      return same_array(a.as_array(), b.as_array());
  }
  // Reached only for a kind outside the listed cases.
  return false;
}

std::string formula_text(const Cell* c) {
  // A missing cell or a constant gives empty text, so a formula that became a constant shows as
  // "=… → " with nothing after the arrow.
  if (!c || !c->formula) return {};
  // Array formulas are wrapped in braces, so the same text entered as an array formula and as a
  // plain one still differ.
  if (c->formula->array) return "{=" + c->formula->text + "}";
  return c->edit_text();
}

struct CellContext {
  CategoryDiff& values;
  CategoryDiff& formulas;
  CategoryDiff& num_fmts;
  // Held by reference; the caller's label string must outlive the context.
  const std::string& label;
  const Workbook& a;
  const Workbook& b;
};

// Compares one position in the values, formulas and numFmts categories.
void compare_cell(const CellContext& ctx, uint32_t row, uint32_t col, const Cell* a, const Cell* b) {
  // The row is 0-based and widened before the +1, so the last possible row cannot overflow
  // uint32_t.
  const std::string where = ctx.label + "!" + core::column_letters(col) + std::to_string(uint64_t(row) + 1) + ": ";
  const Value va = a ? normalised(a->value) : Value();
  const Value vb = b ? normalised(b->value) : Value();
  if (!same_value(va, vb)) ctx.values.note(where + show_value(va) + std::string(kArrow) + show_value(vb));
  const std::string fa = formula_text(a);
  const std::string fb = formula_text(b);
  if (fa != fb) ctx.formulas.note(where + fa + std::string(kArrow) + fb);
  // A missing cell is read as style 0, so an absent cell and a present cell with style 0 never
  // differ here.
  const std::string& na = ctx.a.styles.style(a ? a->style : 0).num_fmt_text();
  const std::string& nb = ctx.b.styles.style(b ? b->style : 0).num_fmt_text();
  if (na != nb) ctx.num_fmts.note(where + na + std::string(kArrow) + nb);
}

}  // namespace

std::vector<std::string> cond_format_lines(const Sheet& sheet) {
  std::vector<const CondFormat*> sorted;
  sorted.reserve(sheet.cond_formats.size());
  for (const auto& cf : sheet.cond_formats) sorted.push_back(&cf);
  // stable_sort keeps the sheet's order among equal priorities, so both workbooks list tied rules
  // the same way before the positional comparison.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const CondFormat* x, const CondFormat* y) { return x->priority < y->priority; });
  std::vector<std::string> out;
  out.reserve(sorted.size());
  for (const CondFormat* cf : sorted)
    out.push_back(cli::debug::form(cf->ranges) + " " + cli::debug::form(cf->rule) +
                  " stopIfTrue=" + (cf->stop_if_true ? "true" : "false"));
  return out;
}

std::vector<std::string> chart_lines(const Sheet& sheet) {
  std::vector<std::string> out;
  out.reserve(sheet.charts.size());
  for (const auto& c : sheet.charts)
    out.push_back(std::string(cli::debug::name(c.kind)) + " (" + std::to_string(c.series.size()) + " series)");
  return out;
}

std::vector<std::string> table_lines(const Sheet& sheet) {
  std::vector<std::string> out;
  out.reserve(sheet.tables.size());
  for (const auto& t : sheet.tables) {
    std::string cols;
    // Column names are joined with ", ", so a renamed or reordered column changes the whole line.
    for (size_t i = 0; i < t.columns.size(); ++i) {
      if (i) cols += ", ";
      cols += t.columns[i].name;
    }
    out.push_back(t.name + " " + t.range.fmt_a1() + " [" + cols + "]");
  }
  return out;
}

std::vector<std::string> name_lines(const Workbook& book) {
  std::vector<std::string> out;
  out.reserve(book.names.size());
  for (const auto& n : book.names) {
    std::string scope;
    // A name without a scope gets no prefix; a scope index with no sheet gets "?" as its sheet.
    if (n.scope) {
      const Sheet* s = book.sheet(*n.scope);
      scope = formula::quote_sheet_name(s ? std::string_view(s->name) : std::string_view("?")) + "!";
    }
    out.push_back(scope + n.name + "=" + n.formula);
  }
  return out;
}

namespace {

std::vector<std::string> merge_lines(const Sheet& sheet) {
  std::vector<std::string> out;
  out.reserve(sheet.merges.size());
  for (const auto& m : sheet.merges) out.push_back(m.fmt_a1());
  return out;
}

// Validations, comments, hyperlinks and pivots are compared only by how many each sheet has.
void compare_counts(CategoryDiff& cat, const std::string& label, size_t a, size_t b) {
  if (a != b) cat.note(label + ": " + std::to_string(a) + std::string(kArrow) + std::to_string(b));
}

void compare_sheets(std::vector<CategoryDiff>& cats, const Workbook& a, const Workbook& b, const Sheet& sa,
                    const Sheet& sb) {
  // The label comes from the first workbook's sheet; a renamed sheet is reported under "sheets",
  // not here.
  const std::string label = formula::quote_sheet_name(sa.name);
  CellContext ctx{cats[Values], cats[Formulas], cats[NumFmts], label, a, b};
  // The first loop visits every cell of sa. The second adds only positions absent from sa, so each
  // position is compared exactly once.
  for (const auto& e : sa.cells.iter()) compare_cell(ctx, e.row, e.col, &e.cell, sb.cells.get(e.row, e.col));
  for (const auto& e : sb.cells.iter())
    if (!sa.cells.get(e.row, e.col)) compare_cell(ctx, e.row, e.col, nullptr, &e.cell);

  cats[Merges].note_set_changes(label, merge_lines(sa), merge_lines(sb));
  cats[Tables].note_set_changes(label, table_lines(sa), table_lines(sb));

  const auto cfa = cond_format_lines(sa);
  const auto cfb = cond_format_lines(sb);
  // A change in count gives one line. With equal counts, only the first differing rule is
  // reported, so each sheet adds at most one conditional-format difference.
  if (cfa.size() != cfb.size()) {
    cats[CondFormats].note(label + ": " + std::to_string(cfa.size()) + std::string(kArrow) +
                           std::to_string(cfb.size()));
  } else {
    for (size_t i = 0; i < cfa.size(); ++i) {
      if (cfa[i] != cfb[i]) {
        cats[CondFormats].note(label + ": " + cfa[i] + std::string(kArrow) + cfb[i]);
        break;
      }
    }
  }
  compare_counts(cats[Validations], label, sa.validations.size(), sb.validations.size());
  const auto cha = chart_lines(sa);
  const auto chb = chart_lines(sb);
  // The whole chart list is compared at once and reported as a single line per sheet.
  if (cha != chb)
    cats[Charts].note(label + ": " + cli::debug::form(cha) + std::string(kArrow) + cli::debug::form(chb));
  compare_counts(cats[Comments], label, sa.comments.size(), sb.comments.size());
  compare_counts(cats[Hyperlinks], label, sa.hyperlinks.size(), sb.hyperlinks.size());
  compare_counts(cats[Pivots], label, sa.pivots.size(), sb.pivots.size());
}

}  // namespace

std::vector<CategoryDiff> compare_workbooks(const Workbook& book, const Workbook& b, size_t max_report) {
  std::vector<CategoryDiff> cats;
  // One more slot for the "package" category, which round_trip appends after the model categories.
  cats.reserve(kModelCategories + 1);
  for (auto name : kCategoryNames) cats.emplace_back(std::string(name), max_report);

  std::vector<std::string> names_a;
  std::vector<std::string> names_b;
  // An empty sheet slot becomes an empty name, so later names keep their positions in the
  // comparison.
  for (const auto& s : book.sheets) names_a.push_back(s ? s->name : std::string());
  for (const auto& s : b.sheets) names_b.push_back(s ? s->name : std::string());
  if (names_a != names_b)
    cats[Sheets].note(cli::debug::form(names_a) + std::string(kArrow) + cli::debug::form(names_b));

  // Sheets beyond the shorter workbook get no cell or object comparison; the only sign of them is
  // the "sheets" line.
  const size_t pairs = std::min(book.sheets.size(), b.sheets.size());
  for (size_t i = 0; i < pairs; ++i) {
    const Sheet* sa = book.sheet(i);
    const Sheet* sb = b.sheet(i);
    // A pair with an empty slot on either side is skipped.
    if (sa && sb) compare_sheets(cats, book, b, *sa, *sb);
  }
  cats[Names].note_set_changes("workbook", name_lines(book), name_lines(b));
  return cats;
}

RoundTripResult round_trip(const Workbook& book, std::string_view file_bytes, size_t max_report) {
  RoundTripResult result;
  CategoryDiff package("package", max_report);
  // Only the extension of this name is used here, to pick the XLSX writer.
  auto written = io::save_bytes_by_extension(book, "roundtrip.xlsx");
  // A write failure returns with no categories at all.
  if (!written) {
    result.error = "write failed: " + written.error().text();
    return result;
  }
  package.note_all(check_package(*written));
  auto file_kinds = relationship_kinds(file_bytes);
  auto written_kinds = relationship_kinds(*written);
  // Lost relationships are checked only when both packages could be read for their relationship
  // kinds; otherwise that step is skipped.
  if (file_kinds && written_kinds) package.note_all(lost_relationships(*file_kinds, *written_kinds));

  auto back = io::open_bytes_with_password("roundtrip.xlsx", *written, std::nullopt);
  // The package category is kept even when reading back fails, so its findings still reach the
  // report.
  if (!back) {
    result.categories.push_back(std::move(package));
    result.error = "reading the written file failed: " + back.error().text();
    return result;
  }
  std::vector<CategoryDiff> cats = compare_workbooks(book, back->book, max_report);
  // Package goes last, after the thirteen model categories, in the same order as the report.
  cats.push_back(std::move(package));
  // After the comparison, any further note on these categories still counts but adds no example.
  for (auto& c : cats) c.max_report = 0;
  result.categories = std::move(cats);
  return result;
}

}  // namespace tabryn::check
