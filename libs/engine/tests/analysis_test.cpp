// The analysis tool pack: the command's tool matching, placement, overwrite and protection checks,
// and each tool's worked cases and accuracy against closed forms.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/analysis.h"
#include "tabryn/engine/engine.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/sheet.h"

namespace tabryn {
namespace {

using nlohmann::json;
namespace tp = analysis::toolpak;

// Each call starts a fresh workbook. A failing ASSERT leaves only this helper, so the test goes on
// and its own checks then fail.
void fill(Engine& e, std::initializer_list<std::pair<const char*, json>> entries) {
  e.new_workbook();
  for (const auto& [cell, input] : entries) {
    auto r = e.run_command("cell.set", {{"cell", cell}, {"input", input}});
    ASSERT_TRUE(r) << cell << ": " << (r ? "" : r.error().text());
  }
}

// Numbers typed down a column from row 1.
void column(Engine& e, char col, std::initializer_list<double> xs) {
  // Each number is sent as its JSON text, so 2.5 is typed as "2.5" and 3 as "3.0".
  int row = 1;
  for (double x : xs) {
    const std::string cell = std::string(1, col) + std::to_string(row++);
    auto r = e.run_command("cell.set", {{"cell", cell}, {"input", json(x).dump()}});
    ASSERT_TRUE(r) << cell;
  }
}

// Index `i` is a position in the active workbook's sheet list: 0 is the data sheet and 1 the first
// report sheet.
const Sheet& sheet(const Engine& e, size_t i) { return *e.active_document()->book->sheets[i]; }

// The optional from `parse` is dereferenced directly, so every cell text passed in must be a valid
// A1 reference.
Value at(const Engine& e, size_t s, const char* cell) {
  auto c = *CellRef::parse(cell);
  return sheet(e, s).cell_value(c.row, c.col);
}

// Numbers go through JSON dumping, so whole numbers read as "4.0", which is why expectations below
// are written that way. A value with no text gives "?".
std::string shown(const Value& v) {
  if (v.is_error()) return std::string(cell_error_text(v.as_error()));
  if (v.is_number()) return json(v.as_number()).dump();
  auto t = v.to_text();
  return t ? *t : "?";
}

// ---- the command ----

TEST(AnalysisCommand, NoToolListsTheToolsAndQueuesTheDialog) {
  // A missing tool, a blank tool and a non-string tool all fall back to listing the tools.
  for (json params : {json::object(), json{{"tool", "  "}}, json{{"tool", 5}}}) {
    SCOPED_TRACE(params.dump());
    Engine e;
    e.new_workbook();
    auto r = e.run_command("data.analysisToolPak", params);
    ASSERT_TRUE(r) << r.error().text();
    // Thirteen tools are listed in order, and only the first entry and the last id are pinned.
    ASSERT_EQ((*r)["tools"].size(), 13u);
    EXPECT_EQ((*r)["tools"][0], (json{{"id", "anovaSingle"}, {"label", "Anova: Single Factor"}}));
    EXPECT_EQ((*r)["tools"][12]["id"], "tTestUnequal");
    // Listing queues exactly one dialog request and adds no sheet.
    ASSERT_EQ(e.ui_requests.size(), 1u);
    EXPECT_EQ(e.ui_requests[0].name, "analysisToolPak");
    EXPECT_EQ(e.active_document()->book->sheets.size(), 1u);
  }
}

TEST(AnalysisCommand, ToolMatching) {
  struct Case {
    const char* text;
    const char* id;
  } cases[] = {{"Rank and Percentile", "rankPercentile"}, {"rank-percentile", "rankPercentile"},
               {"RANKPERCENTILE", "rankPercentile"},      {"F-Test", "fTest"},
               {"t-Test: Paired Two Sample for Means", "tTestPaired"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Engine e;
    fill(e, {{"A1", "7"}, {"A2", "5"}});
    // Both `range` and `range1`/`range2` are passed so each matched tool finds the inputs it
    // reads.
    auto r = e.run_command("data.analysisToolPak", {{"tool", c.text}, {"range", "A1:A2"}, {"range1", "A1:A2"},
                                                    {"range2", "A1:A2"}});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ((*r)["tool"], c.id);
  }
  Engine e;
  e.new_workbook();
  // An id that matches no tool is an invalid-params error naming the text as given.
  auto r = e.run_command("data.analysisToolPak", {{"tool", "ztest"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "invalid parameters for `data.analysisToolPak`: unknown tool `ztest`");
}

TEST(AnalysisCommand, DescriptiveOnANewSheetWithOneUndo) {
  Engine e;
  fill(e, {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"A4", "4"}});
  auto r = e.run_command("data.analysisToolPak", {{"tool", "descriptive"}, {"range", "A1:A4"}});
  ASSERT_TRUE(r) << r.error().text();
  // The reply is dumped and parsed again so it compares as plain JSON.
  EXPECT_EQ(json::parse(json(*r).dump()),
            (json{{"cols", 2}, {"range", "A1:B15"}, {"rows", 15}, {"sheet", "Sheet2"}, {"tool", "descriptive"}}));
  EXPECT_EQ(e.active_document()->book->active_sheet, 1u);
  EXPECT_EQ(shown(at(e, 1, "A1")), "Column1");
  EXPECT_EQ(shown(at(e, 1, "A3")), "Mean");
  // Inputs 1 to 4 give mean and median 2.5. The data is symmetric, so skewness is 0, and the
  // sample excess kurtosis is -1.2.
  EXPECT_EQ(at(e, 1, "B3").as_number(), 2.5);
  EXPECT_EQ(at(e, 1, "B5").as_number(), 2.5);                    // Median
  EXPECT_NEAR(at(e, 1, "B9").as_number(), -1.2, 1e-12);          // Kurtosis
  EXPECT_NEAR(at(e, 1, "B10").as_number(), 0, 1e-12);            // Skewness
  EXPECT_EQ(shown(at(e, 1, "A15")), "Count");
  EXPECT_EQ(at(e, 1, "B15").as_number(), 4);
  // One undo removes the report sheet, so the whole run is a single undo step.
  ASSERT_TRUE(e.run_command("edit.undo", json::object()));
  EXPECT_EQ(e.active_document()->book->sheets.size(), 1u);
}

TEST(AnalysisCommand, PlacementFailures) {
  Engine e;
  fill(e, {{"A1", "1"}, {"A2", "2"}, {"B1", "3"}, {"B2", "5"}, {"C1", "2"}, {"C2", "9"}, {"F6", "x"}});
  // Correlation of three columns is a 4 by 4 report. Placed at E5 it spans E5:H8, which covers the
  // "x" in F6.
  const json base = {{"tool", "correlation"}, {"range", "A1:C2"}};
  struct Case {
    json extra;
    const char* error;
  } cases[] = {
      {{{"output", "XFC1"}}, "The report doesn't fit on the sheet below and right of the output cell."},
      {{{"output", "E5"}}, "The output range E5:H8 already holds data; pass overwrite: true to replace it."},
      {{{"output", "E5"}, {"overwrite", "yes"}},
       "The output range E5:H8 already holds data; pass overwrite: true to replace it."},
      {{{"outputTo", "range"}}, "invalid parameters for `data.analysisToolPak`: missing `output` (the output range)"},
      {{{"output", "Nope!A1"}}, "invalid parameters for `data.analysisToolPak`: no sheet named `Nope`"},
      {{{"range", "A1:C2:"}}, "invalid parameters for `data.analysisToolPak`: not a range: `A1:C2:`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    json p = base;
    for (auto& [k, v] : c.extra.items()) p[k] = v;
    auto r = e.run_command("data.analysisToolPak", p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.error);
  }
  json p = base;
  p["output"] = "XFA1";
  EXPECT_TRUE(e.run_command("data.analysisToolPak", p));
}

TEST(AnalysisCommand, OverwriteKeepsTheFillAndProtectionRefusesANewSheet) {
  Engine e;
  fill(e, {{"A1", "1"}, {"A2", "2"}, {"A3", "4"}, {"B1", "3"}, {"B2", "5"}, {"B3", "1"}, {"G6", "7"}});
  {
    // The workbook is copied, G6 (row 5, column 6) gets an interned "0.0" style, and the copy is
    // put back as the document's book.
    auto book = std::make_shared<Workbook>(*e.active_document()->book);
    Sheet* s = book->sheet_mut(0);
    Style kept;
    kept.num_fmt = std::make_shared<const std::string>("0.0");
    const uint32_t st = book->styles.intern(kept);
    Cell c = *s->cells.get(5, 6);
    c.style = st;
    s->set_cell(5, 6, c);
    e.active_document()->book = book;
  }
  const uint32_t style_before = sheet(e, 0).cells.get(5, 6)->style;
  // Covariance of two columns: a 3 by 3 report whose (1, 2) stays empty, so G6 is cleared.
  json p = {{"tool", "covariance"}, {"range", "A1:B3"}, {"output", "E5"}};
  auto refused = e.run_command("data.analysisToolPak", p);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "The output range E5:G7 already holds data; pass overwrite: true to replace it.");
  // "TRUE" reads as a true flag, so this run overwrites.
  p["overwrite"] = "TRUE";
  auto r = e.run_command("data.analysisToolPak", p);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["range"], "E5:G7");
  EXPECT_EQ((*r)["sheet"], "Sheet1");
  // G6 keeps its cell entry and its style but loses its value.
  ASSERT_NE(sheet(e, 0).cells.get(5, 6), nullptr);
  EXPECT_TRUE(at(e, 0, "G6").is_empty());
  EXPECT_TRUE(at(e, 0, "F6").is_number());  // the variance of the first column
  EXPECT_EQ(sheet(e, 0).cells.get(5, 6)->style, style_before);

  auto book = std::make_shared<Workbook>(*e.active_document()->book);
  book->protected_structure = true;
  e.active_document()->book = book;
  // With structure protection, the default destination of a new sheet is refused.
  auto prot = e.run_command("data.analysisToolPak", {{"tool", "covariance"}, {"range", "A1:B3"}});
  ASSERT_FALSE(prot);
  EXPECT_EQ(prot.error().text(), "The workbook is protected and cannot be changed.");
}

TEST(AnalysisCommand, DestinationsAndInputTexts) {
  Engine e;
  fill(e, {{"A1", "Height"}, {"B1", "Weight"}, {"A2", "1"}, {"B2", "2"}, {"A3", "2"}, {"B3", "5"}, {"A4", "4"},
           {"B4", "6"}});
  struct Case {
    json params;
    const char* sheet;
    const char* range;
  } cases[] = {
      // A whole column is cut to the used rows: 3 numbers after the label.
      {{{"tool", "descriptive"}, {"range", "Sheet1!A:A"}, {"labels", true}, {"output", "D1:Z99"}}, "Sheet1", "D1:E15"},
      {{{"tool", "correlation"}, {"range", "A1:B4"}, {"labels", "1"}, {"outputTo", "newSheet"}, {"output", "E1"}},
       "Sheet2", "A1:C3"},
      // The report sheet made by the case before is now the active one: the data is named by its sheet.
      {{{"tool", "covariance"}, {"range", "Sheet1!A2:B4"}, {"output", "  "}, {"newSheet", " Cov "}}, "Cov", "A1:C3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto r = e.run_command("data.analysisToolPak", c.params);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ((*r)["sheet"], c.sheet);
    EXPECT_EQ((*r)["range"], c.range);
  }
  EXPECT_EQ(shown(at(e, 0, "D1")), "Height");
  // The whole column holds three numbers under its label.
  EXPECT_EQ(at(e, 0, "E15").as_number(), 3);  // Count
  EXPECT_EQ(shown(at(e, 1, "B1")), "Height");
  EXPECT_EQ(shown(at(e, 1, "A3")), "Weight");
  // Without labels the headers are generated, here "Column 1".
  EXPECT_EQ(shown(at(e, 2, "B1")), "Column 1");
  EXPECT_EQ(e.active_document()->book->active_sheet, 2u);
}

// ---- readers ----

TEST(AnalysisReaders, FlagsAndNumbers) {
  struct FlagCase {
    json v;
    bool expected;
  } flags[] = {{true, true}, {1, true}, {0.5, true}, {"1", true}, {"TRUE", true}, {"yes", false},
               {"0", false}, {0, false}, {nullptr, false}, {json::array({1}), false}};
  for (const FlagCase& c : flags) {
    SCOPED_TRACE(c.v.dump());
    EXPECT_EQ(tp::flag(json{{"k", c.v}}, "k"), c.expected);
  }
  struct NumCase {
    json v;
    std::optional<double> expected;
  } nums[] = {{"95%", 95.0}, {" 0.1 ", 0.1}, {"+2e1", 20.0}, {"1e400", std::nullopt}, {"inf", std::nullopt},
              {"nan", std::nullopt}, {"abc", std::nullopt}, {nullptr, std::nullopt}, {3, 3.0}, {"1,5", std::nullopt},
              {".5", 0.5}, {"5.", 5.0}, {"e5", std::nullopt}, {"0x10", std::nullopt}};
  for (const NumCase& c : nums) {
    SCOPED_TRACE(c.v.dump());
    EXPECT_EQ(tp::number_param(json{{"k", c.v}}, "k"), c.expected);
  }
  // Rows is matched in either case and in singular or plural, but not as a prefix such as "ro".
  EXPECT_TRUE(tp::grouped_by_rows(json{{"groupedBy", "Rows"}}));
  EXPECT_TRUE(tp::grouped_by_rows(json{{"groupedBy", "ROW"}}));
  EXPECT_FALSE(tp::grouped_by_rows(json{{"groupedBy", "ro"}}));
  EXPECT_FALSE(tp::grouped_by_rows(json{{"groupedBy", "columns"}}));
}

// ---- tools: worked cases through the command ----

struct ToolCase {
  const char* name;
  std::vector<double> a;  // column A from row 1
  std::vector<double> b;  // column B from row 1
  json params;
  std::vector<std::pair<const char*, std::string>> expect;  // cells of the report sheet (Sheet2)
};

// An empty `b` leaves column B blank. Every expectation reads the report sheet at index 1.
void run_case(const ToolCase& c) {
  SCOPED_TRACE(c.name);
  Engine e;
  e.new_workbook();
  for (size_t i = 0; i < c.a.size(); ++i) {
    ASSERT_TRUE(e.run_command("cell.set", {{"cell", "A" + std::to_string(i + 1)}, {"input", json(c.a[i]).dump()}}));
  }
  for (size_t i = 0; i < c.b.size(); ++i) {
    ASSERT_TRUE(e.run_command("cell.set", {{"cell", "B" + std::to_string(i + 1)}, {"input", json(c.b[i]).dump()}}));
  }
  auto r = e.run_command("data.analysisToolPak", c.params);
  ASSERT_TRUE(r) << r.error().text();
  for (const auto& [cell, text] : c.expect) {
    SCOPED_TRACE(cell);
    EXPECT_EQ(shown(at(e, 1, cell)), text);
  }
}

TEST(AnalysisTools, WorkedCases) {
  const ToolCase cases[] = {
      {"histogram of 1..10",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {},
       {{"tool", "histogram"}, {"range", "A1:A10"}, {"cumulative", true}},
       {{"A2", "1.0"}, {"A3", "4.0"}, {"A4", "7.0"}, {"A5", "10.0"}, {"A6", "More"}, {"B2", "1.0"},
        {"B3", "3.0"}, {"B4", "3.0"}, {"B5", "3.0"}, {"B6", "0.0"}, {"C2", "0.1"}, {"C5", "1.0"}, {"C6", "1.0"}}},
      {"histogram pareto",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {},
       {{"tool", "histogram"}, {"range", "A1:A10"}, {"pareto", true}},
       {{"C1", "Bin"}, {"C2", "4.0"}, {"C3", "7.0"}, {"C4", "10.0"}, {"C5", "1.0"}, {"C6", "More"}}},
      {"moving average of 1..5",
       {1, 2, 3, 4, 5},
       {},
       {{"tool", "movingAverage"}, {"range", "A1:A5"}},
       {{"A1", "#N/A"}, {"A2", "#N/A"}, {"A3", "2.0"}, {"A4", "3.0"}, {"A5", "4.0"}}},
      {"moving average with standard errors",
       {2, 4, 6, 8, 10, 12},
       {},
       {{"tool", "movingAverage"}, {"range", "A1:A6"}, {"interval", "2"}, {"standardErrors", true}},
       {{"A2", "3.0"}, {"B2", "#N/A"}, {"B3", "1.0"}, {"B6", "1.0"}}},
      {"exponential smoothing",
       {10, 20, 30},
       {},
       {{"tool", "exponentialSmoothing"}, {"range", "A1:A3"}},
       {{"A1", "#N/A"}, {"A2", "10.0"}, {"A3", "17.0"}}},
      {"regression Y 2,4,6 on X 1,2,3",
       {2, 4, 6},
       {1, 2, 3},
       {{"tool", "regression"}, {"inputY", "A1:A3"}, {"inputX", "B1:B3"}, {"residuals", true}},
       {{"A1", "SUMMARY OUTPUT"}, {"B5", "1.0"}, {"E12", "#DIV/0!"}, {"F12", "#DIV/0!"}, {"B17", "0.0"},
        {"B18", "2.0"}, {"A18", "X Variable 1"}, {"I16", "Upper 95.0%"}, {"A22", "RESIDUAL OUTPUT"},
        {"B24", "Predicted Y"}, {"A25", "1.0"}}},
      {"regression through the origin",
       {2, 4, 6},
       {1, 2, 3},
       {{"tool", "regression"}, {"inputY", "A1:A3"}, {"inputX", "B1:B3"}, {"constantZero", true}},
       {{"B17", "0.0"}, {"C17", "#N/A"}, {"I17", "#N/A"}, {"B13", "2.0"}, {"B14", "3.0"}}},
      {"F-test",
       {2, 4, 6},
       {1, 2, 3},
       {{"tool", "fTest"}, {"range1", "A1:A3"}, {"range2", "B1:B3"}},
       {{"A1", "F-Test Two-Sample for Variances"}, {"B3", "Variable 1"}, {"B8", "4.0"}, {"A9", "P(F<=f) one-tail"}}},
      {"ANOVA",
       {1, 2, 3},
       {4, 5, 6},
       {{"tool", "anovaSingle"}, {"range", "A1:B3"}},
       {{"A5", "Column 1"}, {"A9", "ANOVA"}, {"A11", "Between Groups"}, {"B11", "13.5"}, {"B12", "4.0"},
        {"E11", "13.5"}, {"C11", "1.0"}, {"C12", "4.0"}, {"C14", "5.0"}}},
  };
  for (const ToolCase& c : cases) run_case(c);
}

TEST(AnalysisTools, RankAndPercentile) {
  Engine e;
  // A3 is left empty, so the numbers are 7, 5, 7 and 2 at positions 1, 2, 4 and 5 of the range.
  fill(e, {{"A1", "7"}, {"A2", "5"}, {"A4", "7"}, {"A5", "2"}});
  auto r = e.run_command("data.analysisToolPak", {{"tool", "rankPercentile"}, {"range", "A1:A5"}});
  ASSERT_TRUE(r) << r.error().text();
  struct Row {
    double point, value, rank, percent;
  } rows[] = {{1, 7, 1, 0.666}, {4, 7, 1, 0.666}, {2, 5, 3, 0.333}, {5, 2, 4, 0}};
  for (uint32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const Sheet& s = sheet(e, 1);
    EXPECT_EQ(s.cell_value(k + 1, 0).as_number(), rows[k].point);
    EXPECT_EQ(s.cell_value(k + 1, 1).as_number(), rows[k].value);
    EXPECT_EQ(s.cell_value(k + 1, 2).as_number(), rows[k].rank);
    EXPECT_EQ(s.cell_value(k + 1, 3).as_number(), rows[k].percent);
    const Style& st = e.active_document()->book->styles.style(s.cells.get(k + 1, 3)->style);
    ASSERT_TRUE(st.num_fmt);
    EXPECT_EQ(*st.num_fmt, "0.00%");
  }
  EXPECT_EQ(shown(sheet(e, 1).cell_value(0, 1)), "Column1");
}

// ---- accuracy against closed forms ----

// Runs a tool on a scratch engine and returns its grid.
tp::ReportGrid grid_of(Engine& e, tp::ToolRun run, const json& params) {
  auto g = run(e, params);
  EXPECT_TRUE(g) << (g ? "" : g.error().text());
  return g ? std::move(*g) : tp::ReportGrid();
}

double num(const tp::ReportGrid& g, uint32_t r, uint32_t c) {
  const Value* v = g.at(r, c);
  EXPECT_TRUE(v && v->is_number()) << r << "," << c;
  // A missing or non-number cell gives NaN, so the EXPECT_NEAR that follows also fails.
  return v && v->is_number() ? v->as_number() : std::nan("");
}

TEST(AnalysisAccuracy, RegressionRecoversExactCoefficients) {
  std::vector<double> y, x1, x2;
  for (int i = 0; i < 12; ++i) {
    const double a = i * 0.5 - 2, b = (i * i) % 7 + 0.25 * i;
    x1.push_back(a);
    x2.push_back(b);
    // Y is an exact linear function of both columns, so least squares must return intercept 1 and
    // slopes 2 and -3.
    y.push_back(1 + 2 * a - 3 * b);
  }
  const std::vector<std::vector<double>> x = {x1, x2};
  auto fit = tp::least_squares(y, x, false);
  ASSERT_TRUE(fit);
  EXPECT_NEAR(fit->coefficients[0], 1, 1e-10);
  EXPECT_NEAR(fit->coefficients[1], 2, 1e-10);
  EXPECT_NEAR(fit->coefficients[2], -3, 1e-10);
  const std::vector<std::vector<double>> collinear = {x1, x1};
  // Two identical X columns make the system singular, and the fit is refused.
  EXPECT_FALSE(tp::least_squares(y, collinear, false));
}

TEST(AnalysisAccuracy, PairedTTestFTestAndAnova) {
  Engine e;
  fill(e, {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"A4", "4"}, {"B1", "2"}, {"B2", "2"}, {"B3", "4"}, {"B4", "5"},
           {"C1", "2"}, {"C2", "4"}, {"C3", "6"}, {"D1", "1"}, {"D2", "2"}, {"D3", "3"}});
  // The differences A−B are -1, 0, -1 and -1, with mean -0.75, sample SD 0.5 and standard error
  // 0.25. This gives t = -3 on 3 degrees of freedom.
  auto t = grid_of(e, tp::t_test_paired, {{"range1", "A1:A4"}, {"range2", "B1:B4"}});
  EXPECT_NEAR(num(t, 9, 1), -3, 1e-12);
  EXPECT_EQ(num(t, 8, 1), 3);
  EXPECT_NEAR(num(t, 10, 1), 0.0288344, 1e-6);
  EXPECT_NEAR(num(t, 11, 1), 2.3533634, 1e-6);
  EXPECT_NEAR(num(t, 13, 1), 3.1824463, 1e-6);

  // The variances are 4 and 1, so F is 4.
  auto f = grid_of(e, tp::f_test, {{"range1", "C1:C3"}, {"range2", "D1:D3"}});
  EXPECT_NEAR(num(f, 7, 1), 4, 1e-12);
  EXPECT_NEAR(num(f, 8, 1), 0.2, 1e-9);
  EXPECT_NEAR(num(f, 9, 1), 19, 1e-6);

  auto a = grid_of(e, tp::anova_single, {{"range", "C1:D3"}});
  EXPECT_NEAR(num(a, 10, 1), 6, 1e-12);  // (2,4,6) against (1,2,3): between-groups SS
}

TEST(AnalysisAccuracy, StatisticsAgreeWithTheWorksheetFunctions) {
  Engine e;
  fill(e, {{"A1", "3.5"},  {"A2", "-1.25"}, {"A3", "7"},   {"A4", "2"},   {"A5", "9.75"}, {"A6", "0.5"},
           {"B1", "1"},    {"B2", "4"},     {"B3", "2.5"}, {"B4", "8"},   {"B5", "3"},    {"B6", "-2"},
           {"D1", "=STDEV.S(A1:A6)"}, {"D2", "=SKEW(A1:A6)"}, {"D3", "=KURT(A1:A6)"},
           {"D4", "=CORREL(A1:A6,B1:B6)"}, {"D5", "=COVARIANCE.P(A1:A6,B1:B6)"}});
  auto d = grid_of(e, tp::descriptive, {{"range", "A1:A6"}});
  // Grid rows 6, 8 and 9 of column 1 hold the sample standard deviation, kurtosis and skewness of
  // the six values.
  EXPECT_NEAR(num(d, 6, 1), at(e, 0, "D1").as_number(), 1e-12);
  EXPECT_NEAR(num(d, 9, 1), at(e, 0, "D2").as_number(), 1e-12);
  EXPECT_NEAR(num(d, 8, 1), at(e, 0, "D3").as_number(), 1e-12);
  auto c = grid_of(e, tp::correlation, {{"range", "A1:B6"}});
  EXPECT_NEAR(num(c, 2, 1), at(e, 0, "D4").as_number(), 1e-12);
  // The correlation diagonal is exactly 1, and the upper triangle has no cell.
  EXPECT_EQ(num(c, 1, 1), 1);
  EXPECT_EQ(c.at(1, 2), nullptr);
  auto v = grid_of(e, tp::covariance, {{"range", "A1:B6"}});
  EXPECT_NEAR(num(v, 2, 1), at(e, 0, "D5").as_number(), 1e-12);
}

TEST(AnalysisTools, DataFailures) {
  Engine e;
  fill(e, {{"A1", "1"}, {"A2", "x"}, {"A3", "3"}, {"B1", "1"}, {"B2", "2"}, {"B3", "3"}, {"B4", "4"}, {"B5", "5"}});
  struct Case {
    json params;
    const char* error;
  } cases[] = {
      {{{"tool", "descriptive"}, {"range", "A1:A3"}}, "Input range contains non-numeric data."},
      {{{"tool", "descriptive"}}, "invalid parameters for `data.analysisToolPak`: missing `range` (the input range)"},
      {{{"tool", "descriptive"}, {"range", "B1:B5"}, {"summary", false}},
       "invalid parameters for `data.analysisToolPak`: choose at least one of summary, confidence, kthLargest or "
       "kthSmallest"},
      {{{"tool", "descriptive"}, {"range", "B1:B5"}, {"confidence", 100}},
       "invalid parameters for `data.analysisToolPak`: the confidence level must be between 0 and 100"},
      {{{"tool", "movingAverage"}, {"range", "B1:B5"}, {"interval", 2.5}},
       "The interval must be a whole number from 1 to the number of data points."},
      {{{"tool", "movingAverage"}, {"range", "A1:B2"}}, "Input range must be a single row or column."},
      {{{"tool", "exponentialSmoothing"}, {"range", "B1:B5"}, {"damping", 1.5}},
       "The damping factor must be between 0 and 1."},
      {{{"tool", "tTestPaired"}, {"range1", "B1:B5"}, {"range2", "B1:B4"}},
       "Input ranges must have the same number of values."},
      {{{"tool", "fTest"}, {"range1", "B1:B5"}, {"range2", "B1"}}, "Each input range needs at least two numbers."},
      {{{"tool", "tTestEqual"}, {"range1", "B1:B5"}, {"range2", "B1:B5"}, {"alpha", 1}},
       "invalid parameters for `data.analysisToolPak`: alpha must be between 0 and 1"},
      {{{"tool", "anovaSingle"}, {"range", "B1:B5"}}, "Anova needs at least two groups, each with at least one number."},
      {{{"tool", "regression"}, {"inputY", "B1:B5"}, {"inputX", "B1:B4"}},
       "Input Y range and input X range must have the same number of rows."},
      {{{"tool", "regression"}, {"inputY", "B1:B2"}, {"inputX", "A1:Q2"}},
       "Input X range must have 16 columns or fewer."},
      {{{"tool", "histogram"}, {"range", "C1:C5"}}, "The input range holds no numbers."},
      {{{"tool", "correlation"}, {"range", "A1:IX2"}},
       "invalid parameters for `data.analysisToolPak`: too many variables (256 at most)"},
      {{{"tool", "histogram"}, {"range", "A1:Z40000"}},
       "invalid parameters for `data.analysisToolPak`: the input range is too large (1000000 cells at most)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto r = e.run_command("data.analysisToolPak", c.params);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.error);
  }
}

}  // namespace
}  // namespace tabryn
