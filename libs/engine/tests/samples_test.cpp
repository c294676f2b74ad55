// The sample workbooks: every builder's steps succeed, the finished sheets hold what each sample
// promises (formulas that follow their inputs, tables, charts, rules, notes, panes), builds are
// reproducible, and "file.new" adds a sample without touching the caller's history.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/log.h"
#include "tabryn/engine/ops/cond_display.h"
#include "tabryn/engine/sample.h"
#include "tabryn/jsonfmt/workbook_json.h"

namespace tabryn {
namespace {

// Captures the engine's log records for the duration of a test.
class LogCapture {
 public:
  // Installs the static record function as the engine's log sink and keeps the sink that was set
  // before, so the destructor can put it back.
  LogCapture() { previous_ = engine_log::set_sink(&record); }
  // Restores the earlier sink first, then empties the line store under the lock; the store is
  // static and shared by every capture, so the next capture starts with no lines.
  ~LogCapture() {
    engine_log::set_sink(previous_);
    std::lock_guard lock(mutex());
    lines().clear();
  }
  // Returns a copy taken under the lock, so the caller can read it while record may still be
  // appending.
  static std::vector<std::string> taken() {
    std::lock_guard lock(mutex());
    return lines();
  }

 private:
  // The level is ignored; each record becomes "target | message", the form the failed-step test
  // matches with starts_with.
  static void record(engine_log::Level, std::string_view target, std::string_view message) {
    std::lock_guard lock(mutex());
    lines().push_back(std::string(target) + " | " + std::string(message));
  }
  // The mutex and the line store are function-local statics because record is a plain function
  // pointer with no instance to reach, and this way both exist on first use.
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
  }
  engine_log::Sink previous_ = nullptr;
};

// Dereferences the parse result without a check, so callers pass only valid A1 text.
CellRef at(std::string_view a1) { return *CellRef::parse(a1); }

Value value(const Sheet& s, std::string_view a1) { return s.cell_value(at(a1).row, at(a1).col); }

// On a non-number this records a failure naming the cell and returns NaN, which compares unequal
// to everything, so an EXPECT_EQ on the result fails too rather than matching by chance.
double number(const Sheet& s, std::string_view a1) {
  const Value v = value(s, a1);
  EXPECT_TRUE(v.is_number()) << a1;
  return v.is_number() ? v.as_number() : std::nan("");
}

// A non-text value comes back prefixed with "(not text) " and its display text, so a mismatch
// message shows what the cell held.
std::string text(const Sheet& s, std::string_view a1) {
  const Value v = value(s, a1);
  return v.is_text() ? std::string(v.as_text()) : "(not text) " + v.display_text();
}

// Gives the text after number formats are applied, such as "$57,564" or "26.2%", rather than the
// stored value.
std::string shown(const Workbook& book, const Sheet& s, std::string_view a1) {
  return display::cell_display_text(book, s, at(a1).row, at(a1).col);
}

// False both for an empty position (no cell record) and for a cell holding a plain value.
bool has_formula(const Sheet& s, std::string_view a1) {
  const Cell* c = s.cells.get(at(a1).row, at(a1).col);
  return c && c->formula;
}

// Whether a conditional format gives the cell a style (a fill or font of a highlight rule).
bool highlighted(const Workbook& book, std::string_view a1) {
  // A fresh stats cache on each call, so nothing computed for one cell or before an edit carries
  // over; sheet index 0 is fixed, so only the first sheet is looked at.
  cf::CfStatsCache cache;
  auto d = cf::eval_cell(cache, book, 0, at(a1).row, at(a1).col);
  return d && d->style;
}

// Builds the sample and fails naming the first step that failed.
Workbook built(std::string_view key) {
  // Any log line during the build means a step failed, because run_step logs each failure and a
  // successful step logs nothing.
  LogCapture log;
  auto book = sample::build(key);
  const auto lines = LogCapture::taken();
  EXPECT_TRUE(lines.empty()) << "first failed step: " << (lines.empty() ? "" : lines.front());
  EXPECT_TRUE(book.has_value()) << key;
  // Falls back to an empty workbook so the calling test can go on after the failures above are
  // recorded.
  return book.value_or(Workbook::make());
}

// A caller's engine with the sample open through "file.new".
struct Opened {
  // The sample is opened the way a caller would, through the "file.new" command, with the given
  // preferences on the engine.
  explicit Opened(std::string_view key, Prefs prefs = {}) : engine(std::move(prefs)) {
    LogCapture log;
    auto r = engine.run_command("file.new", {{"sample", key}});
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
    const auto lines = LogCapture::taken();
    EXPECT_TRUE(lines.empty()) << "first failed step: " << (lines.empty() ? "" : lines.front());
  }
  // The sample's document is the active one after "file.new", as the FileNewSample test checks
  // with active == 1.
  const Workbook& book() const { return *engine.active_document()->book; }
  const Sheet& sheet() const { return *book().sheets.at(0); }
  // Edits go through the "cell.set" command, so dependents recalculate as they would after a
  // user's edit.
  void set(std::string_view cell, nlohmann::json input) {
    auto r = engine.run_command("cell.set", {{"cell", cell}, {"input", std::move(input)}});
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
  }
  Engine engine;
};

// Each key gives its title, exactly one sheet with the expected name, sheet 0 active and a default
// view cell.
TEST(Samples, EachBuildsWithEveryStepAndOpensOnItsFirstSheetAtA1) {
  struct Case {
    std::string_view key, title, sheet;
  };
  const Case cases[] = {
      {"sales", "Quarterly Sales Dashboard", "Sales"},
      {"budget", "Household Budget", "Budget"},
      {"grades", "Gradebook", "Grades"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(sample::title(c.key), c.title);
    const Workbook book = built(c.key);
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(book.sheets[0]->name, c.sheet);
    EXPECT_EQ(book.active_sheet, 0u);
    EXPECT_EQ(book.sheets[0]->view_active, CellRef{});
  }
}

// Comparing the serialized text catches any difference the JSON writer emits, not only the fields
// the other tests look at.
TEST(Samples, TwoBuildsWriteTheSameBytes) {
  for (std::string_view key : {"sales", "budget", "grades"}) {
    SCOPED_TRACE(key);
    const std::string first = json::write_workbook_json(built(key));
    EXPECT_EQ(first, json::write_workbook_json(built(key)));
  }
}

// Keys are matched byte for byte: other case, a trailing space or newline and the empty key are
// all unknown, which gives the fallback title "Sample" and no workbook.
TEST(Samples, KeysMatchExactly) {
  for (std::string_view key : {"Sales", "SALES", "sales ", "", "budget\n"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(sample::title(key), "Sample");
    EXPECT_FALSE(sample::build(key).has_value());
  }
}

// Of the three steps, the bad range and the unknown command fail and the valid bold step succeeds
// silently, so exactly two lines are logged, each starting with the target, the step id and
// "failed: ".
TEST(Samples, AFailedStepIsLoggedOnceAndReported) {
  LogCapture log;
  Engine engine;
  engine.new_workbook();
  EXPECT_FALSE(sample::run_step(engine, "home.bold", {{"range", "not a range"}}));
  EXPECT_TRUE(sample::run_step(engine, "home.bold", {{"range", "A1"}, {"on", true}}));
  EXPECT_FALSE(sample::run_step(engine, "no.such", nlohmann::json::object()));
  const auto lines = LogCapture::taken();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("tabryn_engine::sample | sample: home.bold failed: ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("tabryn_engine::sample | sample: no.such failed: ")) << lines[1];
}

TEST(SalesSample, FiguresTableAndKeyBlock) {
  const Opened o("sales");
  const Sheet& s = o.sheet();
  EXPECT_EQ(text(s, "B2"), "Quarterly Sales Dashboard");
  EXPECT_EQ(text(s, "B3"), "Fiscal year 2026 \xC2\xB7 all figures in USD");
  // Row 10 is the last of the six region rows 5 to 10; its total in G is a formula result.
  EXPECT_EQ(number(s, "G10"), 362100);
  EXPECT_EQ(text(s, "C14"), "Online");
  EXPECT_EQ(shown(o.book(), s, "C15"), "$57,564");
  EXPECT_EQ(shown(o.book(), s, "C16"), "26.2%");
  EXPECT_EQ(shown(o.book(), s, "C17"), "30.0%");
  // Every region row carries formulas in G (the year total) and H (the growth the note in H4
  // describes).
  for (int r = 5; r <= 10; ++r) {
    for (const char* c : {"G", "H"}) {
      const std::string a1 = c + std::to_string(r);
      EXPECT_TRUE(has_formula(s, a1)) << a1;
    }
  }

  // The table spans the header row 4, the region rows 5 to 10 and the totals row 11, eight columns
  // from B to I.
  ASSERT_EQ(s.tables.size(), 1u);
  const Table& t = s.tables[0];
  EXPECT_EQ(t.name, "Sales");
  EXPECT_EQ(t.style, "TableStyleMedium2");
  EXPECT_EQ(t.range, *RangeRef::parse("B4:I11"));
  EXPECT_TRUE(t.totals_row);
  ASSERT_EQ(t.columns.size(), 8u);
  EXPECT_EQ(t.columns[0].totals_label, "Total");
  // Column indices 1 to 5 are C through G, the four quarters and the total; 6 is H, averaged; 7 is
  // I, the sparkline column, with no total.
  for (size_t i = 1; i <= 5; ++i) EXPECT_EQ(t.columns[i].totals, TotalsFunc::Sum) << t.columns[i].name;
  EXPECT_EQ(t.columns[6].totals, TotalsFunc::Average);
  EXPECT_EQ(t.columns[7].totals, TotalsFunc::None);
  // The totals row sums G5:G10.
  EXPECT_EQ(number(s, "G11"), 1'381'540);

  // One sparkline per region row, the first in I5 drawing its row's four quarters C5:F5.
  ASSERT_EQ(s.sparklines.size(), 6u);
  EXPECT_EQ(s.sparklines[0].cell, at("I5"));
  EXPECT_EQ(s.sparklines[0].source, "C5:F5");
  EXPECT_TRUE(s.sparklines[0].markers);
  EXPECT_EQ(s.cond_formats.size(), 2u);
  EXPECT_FALSE(s.freeze.has_value());
  struct Width {
    uint32_t col;
    float width;
  };
  // Column indices are zero-based: 0 is A, 1 is B, 6 is G, 8 is I; column C (2) keeps the default
  // width.
  for (const Width w : {Width{0, 20}, Width{1, 132}, Width{6, 84}, Width{8, 76}, Width{2, kDefaultColWidth}}) {
    EXPECT_EQ(s.col_width(w.col), w.width) << w.col;
  }
}

TEST(SalesSample, ChartsAndThePieSeries) {
  const Opened o("sales");
  const Sheet& s = o.sheet();
  ASSERT_EQ(s.charts.size(), 2u);
  EXPECT_EQ(s.charts[0].kind, ChartKind::ColumnClustered);
  EXPECT_EQ(s.charts[0].title, "Revenue by Region");
  EXPECT_EQ(s.charts[0].anchor.cell, at("K3"));
  const Chart& pie = s.charts[1];
  EXPECT_EQ(pie.kind, ChartKind::Pie);
  EXPECT_EQ(pie.title, "Share of Annual Total");
  EXPECT_EQ(pie.anchor.cell, at("K19"));
  EXPECT_EQ(pie.anchor.width, 460.0f);
  EXPECT_EQ(pie.anchor.height, 260.0f);
  // The pie reads the year totals: the header G4 names the series, the region labels B5:B10 are
  // the categories and G5:G10 the values, all absolute and sheet-qualified.
  Series expected;
  expected.name = "Sales!$G$4";
  expected.categories = "Sales!$B$5:$B$10";
  expected.values = "Sales!$G$5:$G$10";
  ASSERT_EQ(pie.series.size(), 1u);
  EXPECT_EQ(pie.series[0], expected);
  // The direct change made no undo step: opening leaves nothing to undo.
  EXPECT_TRUE(o.engine.active_document()->undo.empty());
}

TEST(SalesSample, ChangingAQuarterFlowsThroughTotalsGrowthAndKeyFigures) {
  Opened o("sales");
  // The row's total and growth, the quarter's column total, the totals row's G and H, and the
  // three key figures below the table.
  const char* const dependents[] = {"G5", "H5", "C11", "G11", "H11", "C15", "C16", "C17"};
  std::vector<double> before;
  for (const char* a1 : dependents) before.push_back(number(o.sheet(), a1));
  o.set("C5", 10000);
  for (size_t i = 0; i < std::size(dependents); ++i) {
    // Every dependent must change, which holds because the sample's C5 is not already 10000.
    EXPECT_NE(number(o.sheet(), dependents[i]), before[i]) << dependents[i];
  }
  // G5 sums the four quarters C5:F5; the other three are the sample's own figures.
  EXPECT_EQ(number(o.sheet(), "G5"), 10000 + 51340 + 56010 + 61870);
}

TEST(SalesSample, TheNoteIsByTheDefaultUserWhateverThePreferences) {
  Prefs prefs;
  prefs.user_name = "Jordan Example";
  // The user name set in the preferences must not reach the note's author.
  const Opened o("sales", prefs);
  const auto& notes = o.sheet().comments;
  ASSERT_EQ(notes.size(), 1u);
  // With exactly one note in the map, begin() is that note.
  const auto& [cell, note] = *notes.begin();
  EXPECT_EQ(cell, at("H4"));
  EXPECT_EQ(note.text, "Q4 vs Q1 growth for each region.");
  EXPECT_EQ(note.author, "Tabryn User");
  EXPECT_FALSE(note.threaded);
}

TEST(BudgetSample, TotalsHighlightsScaleAndFrozenRows) {
  const Opened o("budget");
  const Sheet& s = o.sheet();
  EXPECT_EQ(text(s, "B2"), "Monthly Budget \xE2\x80\x94 October 2026");
  // Row 15 holds the totals: C is the budget, D the actual spending.
  EXPECT_NEAR(number(s, "C15"), 4265, 1e-9);
  EXPECT_NEAR(number(s, "D15"), 4382.2, 1e-9);
  // E is budget minus actual: 4265 - 4382.2 = -117.2, an overspend.
  EXPECT_NEAR(number(s, "E15"), -117.2, 1e-9);
  // F is actual over budget, about 1.0275, which the percent format rounds to "103%".
  EXPECT_NEAR(number(s, "F15"), 4382.2 / 4265, 1e-12);
  EXPECT_EQ(shown(o.book(), s, "F15"), "103%");
  EXPECT_TRUE(has_formula(s, "E15"));
  EXPECT_TRUE(has_formula(s, "F5"));

  struct Case {
    const char* cell;
    bool negative;
  };
  // Item rows 5 to 14; the four with negative variances are the only ones a rule should highlight.
  const Case cases[] = {{"E5", false}, {"E6", true},   {"E7", false}, {"E8", true},   {"E9", false},
                        {"E10", false}, {"E11", true}, {"E12", false}, {"E13", false}, {"E14", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    // Checking the sign alongside the highlight shows the rule follows the value and not a fixed
    // list of cells.
    EXPECT_EQ(number(s, c.cell) < 0, c.negative);
    EXPECT_EQ(highlighted(o.book(), c.cell), c.negative);
  }
  // The total row is negative too but outside the rule's range.
  EXPECT_FALSE(highlighted(o.book(), "E15"));

  ASSERT_EQ(s.cond_formats.size(), 2u);
  // Four rows and no columns frozen, so everything above the first item row 5 stays on screen.
  EXPECT_EQ(s.freeze, (std::pair<uint32_t, uint32_t>{4, 0}));
  ASSERT_EQ(s.charts.size(), 1u);
  EXPECT_EQ(s.charts[0].title, "Budget vs Actual");
  EXPECT_EQ(s.charts[0].anchor.cell, at("H3"));
  for (uint32_t col : {2u, 3u, 4u}) EXPECT_EQ(s.col_width(col), 90.0f);
  EXPECT_EQ(s.col_width(1), 130.0f);
}

TEST(GradesSample, AveragesGradesAndTheAHighlight) {
  Opened o("grades");
  struct Case {
    int row;
    double average;
    const char* shown;
    const char* grade;
  };
  // F holds the average of the four scores in B to E, shown with one decimal, so 89.75 shows
  // "89.8" and 72.25 "72.3"; 89.75 is still a B.
  const Case cases[] = {{2, 91.5, "91.5", "A"},   {3, 78.5, "78.5", "C"},   {4, 89.75, "89.8", "B"},
                        {5, 72.25, "72.3", "C"},  {6, 97.25, "97.3", "A"},  {7, 72.75, "72.8", "C"},
                        {8, 87, "87.0", "B"},     {9, 63.75, "63.8", "D"}};
  size_t highlights = 0;
  for (const Case& c : cases) {
    const std::string f = "F" + std::to_string(c.row), g = "G" + std::to_string(c.row);
    SCOPED_TRACE(g);
    // Exact comparison is sound here because averages of four whole numbers are multiples of 0.25,
    // which a double holds exactly.
    EXPECT_EQ(number(o.sheet(), f), c.average);
    EXPECT_EQ(shown(o.book(), o.sheet(), f), c.shown);
    EXPECT_EQ(text(o.sheet(), g), c.grade);
    EXPECT_EQ(highlighted(o.book(), g), std::string_view(c.grade) == "A");
    highlights += highlighted(o.book(), g) ? 1 : 0;
  }
  // Only the two students with an A are highlighted.
  EXPECT_EQ(highlights, 2u);

  ASSERT_EQ(o.sheet().tables.size(), 1u);
  EXPECT_EQ(o.sheet().tables[0].name, "Grades");
  // Header row 1 and student rows 2 to 9, with no totals row.
  EXPECT_EQ(o.sheet().tables[0].range, *RangeRef::parse("A1:G9"));
  EXPECT_TRUE(o.sheet().charts.empty());

  // An average of exactly 90 is an "A" and is highlighted.
  o.set("B4", 86);  // 86, 91, 89, 94
  EXPECT_EQ(number(o.sheet(), "F4"), 90);
  EXPECT_EQ(text(o.sheet(), "G4"), "A");
  EXPECT_TRUE(highlighted(o.book(), "G4"));
}

TEST(GradesSample, StudentNamesKeepTheirForm) {
  // Built directly rather than opened, since only the stored texts are checked.
  const Workbook book = built("grades");
  const Sheet& s = *book.sheets[0];
  bool non_ascii = false;
  for (int r = 2; r <= 9; ++r) {
    const std::string name = text(s, "A" + std::to_string(r));
    SCOPED_TRACE(name);
    // Rows 2 to 9 begin with the letters A to H in order, one per row.
    EXPECT_EQ(name.front(), 'A' + (r - 2));
    EXPECT_EQ(std::count(name.begin(), name.end(), ' '), 1);
    // Counted in Unicode scalars, not bytes, so a name with multibyte letters still falls within 8
    // to 13.
    const size_t chars = core::utf8_scalar_count(name);
    EXPECT_GE(chars, 8u);
    EXPECT_LE(chars, 13u);
    // Any byte of 0x80 or above means at least one name holds a non-ASCII letter.
    for (unsigned char ch : name) non_ascii = non_ascii || ch >= 0x80;
  }
  EXPECT_TRUE(non_ascii);
}

class FileNewSample : public ::testing::Test {
 protected:
  Engine engine_;
};

// Each refusal echoes the key unchanged in its error and leaves one document, still active; a
// refused command adds no journal entry.
TEST_F(FileNewSample, UnknownKeysAreRefusedAsGivenAndAddNothing) {
  engine_.new_workbook();
  const size_t journal = engine_.journal.size();
  for (std::string_view key : {"Sales", "SALES", "sales ", ""}) {
    SCOPED_TRACE(key);
    auto r = engine_.run_command("file.new", {{"sample", key}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "invalid parameters for `file.new`: unknown sample `" + std::string(key) + "`");
    EXPECT_EQ(engine_.documents.size(), 1u);
    EXPECT_EQ(engine_.active, 0u);
  }
  EXPECT_EQ(engine_.journal.size(), journal);
}

TEST_F(FileNewSample, TheCallerJournalsOneEntryAndTheNewDocumentHasNoHistory) {
  engine_.new_workbook();
  // Gives the first document one undo step of its own, so the test can show "file.new" leaves it
  // alone.
  ASSERT_TRUE(engine_.run_command("cell.set", {{"cell", "B2"}, {"input", "7"}}).has_value());
  const size_t journal = engine_.journal.size();
  const size_t undo = engine_.documents[0].undo.size();

  auto r = engine_.run_command("file.new", {{"sample", "budget"}});
  ASSERT_TRUE(r.has_value()) << r.error().text();
  // The reply gives the new document's position in the engine's document list and the sample's
  // title.
  EXPECT_EQ(*r, (nlohmann::json{{"index", 1}, {"title", "Household Budget"}}));
  ASSERT_EQ(engine_.journal.size(), journal + 1);
  EXPECT_EQ(engine_.journal.back().id, "file.new");
  EXPECT_EQ(engine_.journal.back().params, (nlohmann::json{{"sample", "budget"}}));
  // The caller's document gains no undo step from opening a sample.
  EXPECT_EQ(engine_.documents[0].undo.size(), undo);

  ASSERT_EQ(engine_.documents.size(), 2u);
  EXPECT_EQ(engine_.active, 1u);
  const Document& d = engine_.documents[1];
  // The sample's build steps leave no history in the new document, which has no file path, a
  // single-cell selection at row 0 column 0 and no unsaved changes.
  EXPECT_TRUE(d.undo.empty());
  EXPECT_TRUE(d.redo.empty());
  EXPECT_FALSE(d.path.has_value());
  EXPECT_EQ(d.book->active_sheet, 0u);
  EXPECT_EQ(d.selection, Selection::single_cell(0, 0));
  EXPECT_FALSE(d.dirty());
}

}  // namespace
}  // namespace tabryn
