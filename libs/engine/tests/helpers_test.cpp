// Documents, parameter readers, journal copies, searches, the capped buffer, display texts and the
// shared comparison operations.
#include <cmath>

#include "engine_fixture.h"
#include "tabryn/engine/capped_text.h"
#include "tabryn/engine/catalogue.h"
#include "tabryn/engine/compare_ops.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/journal.h"
#include "tabryn/engine/params.h"

namespace tabryn {
namespace {

using namespace testing_rows;

// Asking for 1000 sheets gives 255.
TEST(Documents, NamesSheetsClosingAndSwitching) {
  Prefs prefs;
  prefs.sheets_in_new_workbook = 1000;
  Engine e(prefs);
  e.new_workbook();
  EXPECT_EQ(e.documents[0].book->sheets.size(), 255u);
  e.prefs.sheets_in_new_workbook = 0;
  e.new_workbook();
  e.new_workbook();
  EXPECT_EQ(e.documents[2].name, "Book3");
  EXPECT_GT(e.documents[2].id, e.documents[1].id);
  e.documents[0].path = "/tmp/Book1.tbjson";
  // After the close, the old Book3 moves to index 1 and stays active. The next new workbook reuses
  // "Book1", because document 0 is named by its path.
  e.close_document(1);  // frees "Book2"; "Book1" has a path and blocks nothing
  EXPECT_EQ(e.active, 1u);
  e.new_workbook();
  EXPECT_EQ(e.documents.back().name, "Book1");
  EXPECT_EQ(e.documents[0].display_name(), "Book1.tbjson");

  Document& d = e.documents[0];
  const WorkbookRef before = d.book;
  // Activating the sheet that is already active keeps the same book pointer.
  d.activate_sheet(0);
  EXPECT_EQ(d.book, before);
  d.selection = Selection::at(CellRef{4, 2});
  // Each sheet keeps its own selection. A new sheet starts at A1, and returning to sheet 0
  // restores C5 ({4, 2}). None of this marks the document dirty.
  d.activate_sheet(3);
  EXPECT_FALSE(d.dirty());
  EXPECT_EQ(d.selection.active, (CellRef{0, 0}));
  d.activate_sheet(0);
  EXPECT_EQ(d.selection.active, (CellRef{4, 2}));
  const WorkbookRef same = d.book;
  d.store_view_state({{0, 0, 0}});
  EXPECT_NE(d.book, same);  // the active cell C5 differs from the saved A1
  EXPECT_FALSE(d.dirty());
  EXPECT_EQ(d.book->sheets[0]->view_active, (CellRef{4, 2}));
  const WorkbookRef stored = d.book;
  // Storing the same state again, plus an entry for sheet 999 that does not exist, leaves the book
  // pointer unchanged.
  d.store_view_state({{0, 0, 0}, {999, 1, 1}});
  EXPECT_EQ(d.book, stored);

  while (!e.documents.empty()) e.close_document(0);
  EXPECT_EQ(e.active, 0u);
  EXPECT_FALSE(e.has_active());
}

// Sheet names match without regard to case, and a quoted name with a doubled apostrophe resolves.
// Index 1.0 is accepted and -1 gives 0. A sheet prefix in cell or range is checked, and its error
// is reported under `range`.
TEST(Params, Resolvers) {
  Engine e;
  e.new_workbook();
  {
    Workbook wb = *e.documents[0].book;
    wb.push_sheet(Sheet::make("Data"));
    wb.push_sheet(Sheet::make("It's"));
    e.documents[0].book = std::make_shared<const Workbook>(std::move(wb));
  }
  struct Case {
    nlohmann::json p;
    const char* expected;  // sheet index, or the error text
  } cases[] = {
      {{{"sheet", "DATA"}}, "1"},
      {{{"sheet", 0}}, "0"},
      {{{"sheet", 1.0}, {"range", "Data!A1"}}, "1"},
      {{{"sheet", -1}}, "0"},
      {{{"sheet", 7}}, "invalid parameters for `sheet`: no such sheet"},
      {{{"sheet", "Nope"}}, "invalid parameters for `sheet`: no sheet named `Nope`"},
      {{{"cell", "Nowhere!A1"}}, "invalid parameters for `range`: no sheet named `Nowhere`"},
      {{{"range", "'It''s'!A1"}}, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(compact(c.p));
    auto r = params::resolve_sheet(e, c.p);
    EXPECT_EQ(r ? std::to_string(*r) : r.error().text(), c.expected);
  }
  struct CellCase {
    nlohmann::json v;
    const char* expected;
  } cells[] = {
      {"$C$5", "C5"},
      {" A1", "invalid parameters for `cell`: invalid cell reference ` A1` for `at`"},
      {"A1:B2", "invalid parameters for `cell`: invalid cell reference `A1:B2` for `at`"},
      {"XFE1", "invalid parameters for `cell`: invalid cell reference `XFE1` for `at`"},
      {"A1048577", "invalid parameters for `cell`: invalid cell reference `A1048577` for `at`"},
      {5, "invalid parameters for `cell`: invalid cell reference `5` for `at`"},
      {"Data!B2", "invalid parameters for `cell`: `Data!B2` for `at` names a sheet other than the one this command "
                  "works on"},
      {nullptr, "absent"},
  };
  // resolve_cell accepts an absolute reference. It rejects padding, ranges, columns past XFD, rows
  // past 1048576, non-strings and other sheets. A null value means absent, not an error.
  for (const CellCase& c : cells) {
    SCOPED_TRACE(compact(c.v));
    auto r = params::resolve_cell(e, {{"at", c.v}}, "at", 0);
    EXPECT_EQ(r ? (*r ? (*r)->fmt_a1() : "absent") : r.error().text(), c.expected);
  }
  // Ranges are comma-separated and may be padded with spaces. A trailing comma leaves an empty
  // part, which is an error. No range parameter still gives one range.
  auto ranges = params::resolve_range(e, {{"range", "A1:B2, D4"}});
  ASSERT_TRUE(ranges);
  EXPECT_EQ(ranges->size(), 2u);
  EXPECT_EQ(params::resolve_range(e, {{"range", "A1,"}}).error().text(), "invalid parameters for `range`: not a range: ``");
  EXPECT_EQ(params::resolve_range(e, nlohmann::json::object())->size(), 1u);
  // Both the dialog wording and "one-cell" map to MoveOnly, and "anchorMode" ignores case. An
  // unknown "mode" gives nullopt even when "anchorMode" is valid.
  EXPECT_EQ(params::parse_anchor_mode({{"mode", "Move but don't size with cells"}}), AnchorMode::MoveOnly);
  EXPECT_EQ(params::parse_anchor_mode({{"mode", "one-cell"}}), AnchorMode::MoveOnly);
  EXPECT_EQ(params::parse_anchor_mode({{"anchorMode", "ABSOLUTE"}}), AnchorMode::Absolute);
  EXPECT_EQ(params::parse_anchor_mode({{"mode", "bogus"}, {"anchorMode", "absolute"}}), std::nullopt);
  // A float is not taken as u32 even when whole. Integers above the u32 range saturate to
  // 4294967295. The integer 1 is not a bool.
  EXPECT_EQ(params::get_u32({{"n", 7.0}}, "n"), std::nullopt);
  EXPECT_EQ(params::get_u32({{"n", 99999999999ull}}, "n"), 4294967295u);
  EXPECT_EQ(params::get_bool({{"b", 1}}, "b"), std::nullopt);
}

// Keys containing "password" or "passphrase" are dropped in any case and at any depth, including
// objects inside arrays. "pass" alone is kept. nlohmann's default object orders keys, which fixes
// the compact text.
TEST(Journal, SecretsAreDroppedAtEveryDepth) {
  const nlohmann::json p = {{"sheet", "A"},
                            {"Password", 1},
                            {"passwordHint", 2},
                            {"pass", 3},
                            {"opts", {{"newPASSWORD", 4}, {"keep", 5}}},
                            {"list", {{{"passphrase", 6}}, 7}}};
  EXPECT_EQ(compact(journal::params_without_passwords(p)),
            R"({"list":[{},7],"opts":{"keep":5},"pass":3,"sheet":"A"})");
  EXPECT_EQ(compact(journal::params_without_passwords(nlohmann::json::array({1, 2}))), "[1,2]");
}

// The category filter ignores case and keeps only SUM. The search finds SUM by name and IF by
// description ("sum of nothing"). The entry without fields and the bare 5 survive neither filter.
TEST(Catalogue, FunctionFilter) {
  std::vector<nlohmann::json> list = {{{"name", "SUM"}, {"category", "Math & Trig"}, {"description", "Adds"}},
                                      {{"name", "IF"}, {"category", "Logical"}, {"description", "sum of nothing"}},
                                      {{"name", "X"}},
                                      5};
  auto copy = list;
  catalogue::filter_function_list(copy, std::string("math & trig"), std::nullopt);
  ASSERT_EQ(copy.size(), 1u);
  copy = list;
  catalogue::filter_function_list(copy, std::nullopt, std::string("sum"));
  EXPECT_EQ(copy.size(), 2u);
  EXPECT_TRUE(catalogue::matches("", ""));
  EXPECT_FALSE(catalogue::matches("ab", "abc"));
}

// With one unit of room left, é does not fit but 'b' does. Once full, any non-empty write is
// refused and an empty one still succeeds.
TEST(CappedText, Limits) {
  CappedText t;
  ASSERT_TRUE(t.write_str(std::string(CappedText::kCap - 1, 'a')));
  EXPECT_FALSE(t.write_char(U'\u00e9'));
  EXPECT_TRUE(t.write_char(U'b'));
  EXPECT_FALSE(t.write_str("c"));
  EXPECT_TRUE(t.write_str(""));
  CappedText f;
  // {} takes the argument, and {{}} gives literal braces.
  EXPECT_TRUE(f.write_fmt("<td>{}</td>{{}}", 42));
  EXPECT_EQ(f.str(), "<td>42</td>{}");
}

// In the TSV, a quote inside text is doubled and the cell is quoted. 0.75 of a day in hh:mm shows
// 18:00. The hidden row 2 is left out, so the second line is row 3: empty A3, then the formula's
// 2.
TEST(Display, TextsAndTsv) {
  Workbook wb = Workbook::make();
  Style time;
  time.num_fmt = std::make_shared<const std::string>("hh:mm");
  const uint32_t t = wb.styles.intern(time);
  Sheet* s = wb.sheet_mut(0);
  s->set_cell(0, 0, Cell(Value::text("a\"b")));
  s->set_cell(0, 1, Cell(Value::number(0.75), t));
  s->set_cell(1, 0, Cell(Value::text("hidden")));
  s->rows[1].hidden = true;
  s->set_cell(2, 1, Cell(Value::number(2), FormulaRef(Formula::parse("=1+1")), 0));
  EXPECT_EQ(display::range_as_tsv(wb, 0, *RangeRef::parse("A1:B3")), "\"a\"\"b\"\t18:00\n\t2\n");
  // A sheet index beyond the workbook gives an empty string.
  EXPECT_EQ(display::range_as_tsv(wb, 5, *RangeRef::parse("A1")), "");
  EXPECT_EQ(display::cell_edit_text(wb, *s, 0, 1), "18:00");
  s->show_formulas = true;
  EXPECT_EQ(display::cell_shown_text(wb, *s, 2, 1), "=1+1");
  s->protection = SheetProtection{};
  // Under protection, a cell with style 0 is not treated as hidden.
  EXPECT_FALSE(display::formula_hidden(wb, *s, 2, 1));
  EXPECT_EQ(estimate_text_width("", 11, false), 0.0);
}

// A case difference decides the order, with the lowercase side first. A difference that is not one
// of case, or a prefix, gives 0.
TEST(CompareOps, Cases) {
  EXPECT_EQ(text::lowercase_first("abc", "aBc"), -1);
  EXPECT_EQ(text::lowercase_first("aBc", "abc"), 1);
  EXPECT_EQ(text::lowercase_first("a1", "a2"), 0);
  EXPECT_EQ(text::lowercase_first("ab", "abc"), 0);
  // Beyond ASCII the Unicode Lowercase property decides: é and ª are lowercase, É and ǅ are not.
  EXPECT_EQ(text::lowercase_first("x\u00E9", "x\u00C9"), -1);
  EXPECT_EQ(text::lowercase_first("\u01C5", "\u00AA"), 1);
  // NaN matches NotEqual but never Equal. Between fails when its last operand is absent.
  const double nan = std::nan("");
  EXPECT_TRUE(validation::number_matches(CfOperator::Between, 5, 10, 1));
  EXPECT_FALSE(validation::number_matches(CfOperator::Between, 5, 10, std::nullopt));
  EXPECT_TRUE(validation::number_matches(CfOperator::Between, 7, nan, 7));
  EXPECT_TRUE(validation::number_matches(CfOperator::NotEqual, nan, 1, std::nullopt));
  EXPECT_FALSE(validation::number_matches(CfOperator::Equal, nan, 1, std::nullopt));
  const double a[] = {1, 2};
  const double b[] = {3, INFINITY};
  // Any infinity in either array counts as non-finite.
  EXPECT_TRUE(solver::any_non_finite(a, b));
}

}  // namespace
}  // namespace tabryn
