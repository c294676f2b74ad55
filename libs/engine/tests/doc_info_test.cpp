// The inspection commands: document summary, reading ranges and cells, history, statistics, the
// command list and the table itself.
#include <algorithm>
#include <set>

#include "engine_fixture.h"
#include "tabryn/engine/display.h"

namespace tabryn {
namespace {

using namespace testing_rows;

// Pins the complete summary of a fresh workbook key by key, so any added or renamed field makes
// this test fail.
TEST(Inspect, NewWorkbookSummaryIsExact) {
  Engine e;
  e.new_workbook();
  auto r = e.run_command("document.inspect", nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(compact(*r),
            R"({"activeCell":"A1","activeSheet":0,"calcMode":"Automatic","dirty":false,"mode":"Ready","names":[],)"
            R"("path":null,"redo":[],"selection":"A1","sheets":[{"autofilter":null,"cells":0,"charts":[],)"
            R"("comments":0,"conditionalFormats":0,"freeze":null,"images":0,"merges":[],"name":"Sheet1",)"
            R"("protected":false,"shapes":0,"tabColor":null,"tables":[],"usedRange":null,"validations":0,)"
            R"("visibility":"Visible","zoom":100}],"theme":"Weft","title":"Book1","undo":[]})");
  // With null params on an empty sheet, the read has no range to default to and returns null with
  // no values.
  r = e.run_command("sheet.read", nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(compact(*r), R"({"range":null,"values":[]})");
}

// Edits a copy of the workbook directly to reach features that no command sets here, then checks
// how `document.inspect` and `history.list` report them.
TEST(Inspect, SummaryDetails) {
  Engine e;
  e.new_workbook();
  // 25 writes: inspect's `undo` is capped at 20 entries below, while history.list returns all 25.
  for (int i = 0; i < 25; ++i) ASSERT_TRUE(e.run_row(kWrite, {{"cell", "A1"}, {"value", i}}));
  Document& d = e.documents[0];
  // The document holds its book as a shared pointer to a const Workbook, so changes are made on a
  // copy and swapped back in at once.
  Workbook wb = *d.book;
  // A numeric scope comes out as a sheet index and std::nullopt as a null scope; the stored
  // formula text gains a leading "=" in `refersTo`.
  wb.names.push_back(DefinedName{"Rate", 0, "Sheet1!$A$1", "", false});
  wb.names.push_back(DefinedName{"Tax", std::nullopt, "0.2", "", false});
  Sheet* s = wb.sheet_mut(0);
  // The theme colour is reported as a resolved hex string under `tabColor`.
  s->tab_color = Color::from_theme(4, 0);
  s->visibility = SheetVisibility::VeryHidden;
  s->freeze = std::make_pair(1u, 0u);
  Chart c;
  c.id = 7;
  // CellRef is {row, column} counted from zero, so {2, 3} is reported as "D3".
  c.anchor.cell = CellRef{2, 3};
  Series s1;
  // Builds a Trendline with only its kind set. The summary lists the trendlines of all series in
  // order as kind names, with a parameter in parentheses where there is one.
  auto trendline = [](TrendlineKind kind) {
    Trendline t;
    t.kind = kind;
    return t;
  };
  s1.trendlines.push_back(trendline(TrendlineKind::Linear{}));
  s1.trendlines.push_back(trendline(TrendlineKind::Polynomial{3}));
  Series s2;
  s2.trendlines.push_back(trendline(TrendlineKind::MovingAverage{4}));
  c.series = {s1, s2};
  s->charts.push_back(c);
  wb.calc.mode = CalcMode::Manual;
  d.book = std::make_shared<const Workbook>(std::move(wb));
  // Two selected ranges are joined with a comma in the summary.
  d.selection.ranges = {*RangeRef::parse("A1:B2"), *RangeRef::parse("D4")};

  auto r = e.run_command("document.inspect", nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["undo"].size(), 20u);
  EXPECT_EQ((*r)["selection"], "A1:B2,D4");
  EXPECT_EQ((*r)["calcMode"], "Manual");
  EXPECT_EQ(compact((*r)["names"]),
            R"([{"name":"Rate","refersTo":"=Sheet1!$A$1","scope":0},{"name":"Tax","refersTo":"=0.2","scope":null}])");
  const auto& sh = (*r)["sheets"][0];
  EXPECT_EQ(sh["tabColor"], "#156082");
  EXPECT_EQ(sh["visibility"], "VeryHidden");
  EXPECT_EQ(compact(sh["freeze"]), "[1,0]");
  EXPECT_EQ(compact(sh["charts"]),
            R"j([{"at":"D3","id":7,"kind":"ColumnClustered","series":2,"title":null,)j"
            R"j("trendlines":["Linear","Polynomial(3)","MovingAverage(4)"]}])j");
  auto h = e.run_command("history.list", nullptr);
  ASSERT_TRUE(h);
  EXPECT_EQ((*h)["undo"].size(), 25u);
  EXPECT_EQ((*h)["undo"][0], "Write");
}

// Each test starts from A1:B5, where both cells of row r hold the number r.
class ReadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    e.new_workbook();
    for (int r = 1; r <= 5; ++r) {
      for (const char* col : {"A", "B"}) {
        ASSERT_TRUE(e.run_row(kWriteQuiet, {{"cell", std::string(col) + std::to_string(r)}, {"value", r}}));
      }
    }
  }
  // Returns the compact JSON or the error text, so success and failure cases can be compared as
  // one string.
  std::string read(const nlohmann::json& p) {
    auto r = e.run_command("sheet.read", p);
    return r ? compact(*r) : r.error().text();
  }
  Engine e;
};

// Whole columns and rows are clipped to the used range, or to a single cell beyond it. Only the
// first area of a list is read, and reads over 1,000,000 cells are refused.
TEST_F(ReadFixture, RangesAreClippedAndLimited) {
  struct Case {
    nlohmann::json params;
    const char* expected;
  } cases[] = {
      {{{"range", "D:E"}}, R"({"range":"D1","sheet":"Sheet1","values":[[null]]})"},
      {{{"range", "3:4"}}, R"({"range":"A3:B4","sheet":"Sheet1","values":[[3.0,3.0],[4.0,4.0]]})"},
      {{{"range", "A:Z"}}, nullptr},
      {{{"range", "A1:B2,D4"}}, R"({"range":"A1:B2","sheet":"Sheet1","values":[[1.0,1.0],[2.0,2.0]]})"},
      {{{"range", "A1:ALM1000"}}, R"(invalid parameters for `sheet.read`: range larger than 1,000,000 cells; read it in parts)"},
      {{{"range", "Nowhere!A1"}}, "invalid parameters for `range`: no sheet named `Nowhere`"},
      {{{"range", "A1,,B2"}}, "invalid parameters for `range`: not a range: ``"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(compact(c.params));
    std::string got = read(c.params);
    if (c.expected) {
      EXPECT_EQ(got, c.expected);
    } else {
      EXPECT_NE(got.find(R"("range":"A1:B5")"), std::string::npos);
    }
  }
  // ALM is column 1001, so 1000 rows give 1,001,000 cells. ALL gives exactly 1,000,000, which is
  // allowed, so the limit includes its bound.
  auto big = e.run_command("sheet.read", {{"range", "A1:ALM1000"}});  // 1000 x 1001
  EXPECT_FALSE(big);
  EXPECT_TRUE(e.run_command("sheet.read", {{"range", "A1:ALL1000"}}));  // exactly 1,000,000
}

TEST_F(ReadFixture, FormulasAndFormattedText) {
  ASSERT_TRUE(e.run_row(kWriteQuiet, {{"cell", "C1"}, {"formula", "=A1+1"}}));
  // With `formulas` true, a formula cell gives its formula text and other cells their values.
  EXPECT_EQ(read({{"range", "A1:C1"}, {"formulas", true}}), R"({"range":"A1:C1","sheet":"Sheet1","values":[[1.0,1.0,"=A1+1"]]})");
  // A non-boolean `formulas` value is not taken as true, so the formula's value 2 is returned.
  EXPECT_EQ(read({{"range", "A1:C1"}, {"formulas", "yes"}}), R"({"range":"A1:C1","sheet":"Sheet1","values":[[1.0,1.0,2.0]]})");
  EXPECT_EQ(read({{"range", "A1:C1"}, {"formatted", true}}), R"({"range":"A1:C1","sheet":"Sheet1","values":[["1","1","2"]]})");
}

// On an empty sheet there is no used range to clip A:A to, so the whole column goes over the size
// limit.
TEST_F(ReadFixture, EmptySheetWithWholeColumnIsRefused) {
  e.new_workbook();
  EXPECT_EQ(read({{"range", "A:A"}}),
            "invalid parameters for `sheet.read`: range larger than 1,000,000 cells; read it in parts");
  EXPECT_EQ(read({{"range", "A1:A3"}}), R"({"range":"A1:A3","sheet":"Sheet1","values":[[null],[null],[null]]})");
}

TEST_F(ReadFixture, CellGet) {
  auto r = e.run_command("cell.get", {{"cell", "B3"}});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["value"], 3.0);
  EXPECT_EQ((*r)["type"], "number");
  EXPECT_EQ((*r)["input"], "3");
  EXPECT_EQ((*r)["text"], "3");
  EXPECT_TRUE((*r)["formula"].is_null());
  EXPECT_EQ((*r)["style"]["num_fmt"], "General");
  // Pins the number of keys in the reply, so adding a field to cell.get must update this test.
  EXPECT_EQ(r->size(), 13u);

  r = e.run_command("cell.get", {{"cell", "Sheet9!B3"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "invalid parameters for `range`: no sheet named `Sheet9`");
  r = e.run_command("cell.get", {{"cell", "A1:B2"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "invalid parameters for `cell`: invalid cell reference `A1:B2` for `cell`");
  // With no params, cell.get falls back to the active cell, A1.
  r = e.run_command("cell.get", nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["cell"], "A1");
  EXPECT_TRUE((*r)["comment"].is_null());
  EXPECT_TRUE((*r)["hyperlink"].is_null());

  // Comments and hyperlinks in the workbook file's own forms: replies are [author, text] pairs.
  Workbook wb = *e.documents[e.active].book;
  Sheet* s = wb.sheet_mut(0);
  // CellRef{2, 1} is B3, the cell read back below.
  s->comments[CellRef{2, 1}] = Comment{"Ann", "Note", {{"Bob", "Yes"}}, true, false, false, {}};
  s->hyperlinks[CellRef{2, 1}] = Hyperlink{"https://example.com", std::nullopt, true};
  e.documents[e.active].book = std::make_shared<const Workbook>(std::move(wb));
  r = e.run_command("cell.get", {{"cell", "B3"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(compact((*r)["comment"]),
            R"({"author":"Ann","replies":[["Bob","Yes"]],"resolved":false,"text":"Note","threaded":true,"visible":false})");
  EXPECT_EQ(compact((*r)["hyperlink"]), R"({"external":true,"target":"https://example.com","tooltip":null})");
}

// Writes texts that typing would read as something else and checks that `input` adds an apostrophe
// only where needed, and that typing that input stores the original text again.
TEST_F(ReadFixture, TextCellsReadBackAsTheSameTextWhenTyped) {
  // The edit text of a text cell is what typing must be given to store that text again.
  struct Case {
    const char* text;
    const char* input;
  } cases[] = {
      {"00123", "'00123"},
      {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
      {"TRUE", "'TRUE"},
      {"#N/A", "'#N/A"},
      {"1/2/2020", "'1/2/2020"},
      {"50%", "'50%"},
      {"-A1", "'-A1"},
      {"'quoted", "''quoted"},
      {" 5 ", "' 5 "},
      {"", "'"},
      {"- A1", "- A1"},
      {"hello", "hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(e.run_row(kWriteQuiet, {{"cell", "D1"}, {"value", c.text}}));
    auto got = e.run_command("cell.get", {{"cell", "D1"}});
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["input"], c.input);
    EXPECT_EQ(read({{"range", "D1"}, {"formulas", true}}),
              R"({"range":"D1","sheet":"Sheet1","values":[[)" + compact(nlohmann::json(c.input)) + "]]}");
    // Writing the text back stores the same text.
    ASSERT_TRUE(e.run_command("cell.set", {{"cell", "E1"}, {"input", (*got)["input"]}}));
    // cells.get(0, 4) is E1, counted from zero by row and then column.
    const Cell* back = sheet0(e).cells.get(0, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->formula);
    ASSERT_TRUE(back->value.is_text());
    EXPECT_EQ(back->value.as_text(), c.text);
  }
  // Under the text format typing keeps every text, so no apostrophe is added.
  ASSERT_TRUE(e.run_command("cell.set", {{"cell", "F1"}, {"input", "'00123"}}));
  Workbook wb = *doc(e).book;
  Style text_style = wb.styles.style(0);
  // "@" is the text number format; interning it yields the style index that the new F1 cell uses.
  text_style.num_fmt = std::make_shared<const std::string>("@");
  const uint32_t at_text = wb.styles.intern(std::move(text_style));
  // set_cell(0, 5) writes F1 directly, storing "00123" as text under the "@" style.
  wb.sheet_mut(0)->set_cell(0, 5, Cell(Value::text("00123"), at_text));
  e.documents[e.active].book = std::make_shared<const Workbook>(std::move(wb));
  EXPECT_EQ((*e.run_command("cell.get", {{"cell", "F1"}}))["input"], "00123");
  // Values and formatted reads are unchanged.
  EXPECT_EQ(read({{"range", "F1"}}), R"({"range":"F1","sheet":"Sheet1","values":[["00123"]]})");
  EXPECT_EQ(read({{"range", "F1"}, {"formulas", true}, {"formatted", true}}),
            R"({"range":"F1","sheet":"Sheet1","values":[["00123"]]})");
}

// Without a workbook, only rows marked enabled_always are enabled. Rows not built give their own
// reason and every other row gives "no workbook open".
TEST(Inspect, SelectionStatsAndAppCommands) {
  Engine e;
  auto list = e.run_command("app.commands", nullptr);
  ASSERT_TRUE(list);
  // The listing has one entry per table row, with none added or skipped.
  ASSERT_EQ(list->size(), command::table().size());
  for (const auto& c : *list) {
    SCOPED_TRACE(c["id"].get<std::string>());
    const CommandDef* row = command::find_command(c["id"].get<std::string>());
    ASSERT_NE(row, nullptr);
    if (!row->not_built.empty()) {
      EXPECT_FALSE(c["enabled"].get<bool>());
      EXPECT_EQ(c["disabled_reason"], row->not_built);
    } else if (row->enabled == command::enabled_always) {
      EXPECT_TRUE(c["enabled"].get<bool>());
      EXPECT_FALSE(c.contains("disabled_reason"));
    } else {
      EXPECT_FALSE(c["enabled"].get<bool>());
      EXPECT_EQ(c["disabled_reason"], "no workbook open");
    }
    EXPECT_EQ(c["shortcut"].is_null(), !row->shortcut);
  }
  // An upper-case search still finds exactly sheet.read, so matching ignores case.
  auto found = e.run_command("app.commands", {{"search", "READ RANGE"}});
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0]["id"], "sheet.read");
  // A non-string `search` is ignored and the full list comes back.
  EXPECT_EQ(e.run_command("app.commands", {{"search", 5}})->size(), command::table().size());

  e.new_workbook();
  ASSERT_TRUE(e.run_row(kWriteQuiet, {{"cell", "A1"}, {"value", -3}}));
  ASSERT_TRUE(e.run_row(kWriteQuiet, {{"cell", "A2"}, {"value", "x"}}));
  // A1 and A2 lie in both overlapping ranges, yet count is 2, so each cell is counted once. A2
  // holds text, so numeric is 1 and every numeric statistic is -3.
  e.documents[0].selection.ranges = {*RangeRef::parse("A:A"), *RangeRef::parse("A1:A5")};
  // A `sheet` of 5, beyond the only sheet, does not make the command fail.
  auto st = e.run_command("selection.stats", {{"sheet", 5}});
  ASSERT_TRUE(st);
  EXPECT_EQ(compact(*st), R"({"average":-3.0,"count":2,"max":-3.0,"min":-3.0,"numeric":1,"sum":-3.0})");
}

// Each row not yet built must be listed as disabled with its reason and refused when run, whatever
// parameters are passed.
TEST(CommandTable, RowsNotBuiltAreListedDisabledAndRefused) {
  Engine e;
  e.new_workbook();
  auto list = e.run_command("app.commands", nlohmann::json::object());
  ASSERT_TRUE(list);
  for (const CommandDef& row : command::table()) {
    if (row.not_built.empty()) continue;
    SCOPED_TRACE(row.id);
    auto entry = std::find_if(list->begin(), list->end(), [&](const nlohmann::json& j) { return j["id"] == row.id; });
    ASSERT_NE(entry, list->end());
    EXPECT_EQ((*entry)["enabled"], false);
    EXPECT_EQ((*entry)["disabled_reason"], row.not_built);
    auto r = e.run_command(row.id, {{"objective", "B10"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              std::string("command `") + std::string(row.id) + "` is not available right now: " + std::string(row.not_built));
  }
  // The forecast sheet, long listed as not built, runs now.
  auto forecast = std::find_if(list->begin(), list->end(), [](const nlohmann::json& j) { return j["id"] == "data.forecastSheet"; });
  ASSERT_NE(forecast, list->end());
  EXPECT_EQ((*forecast)["enabled"], true);
  // Neither the listing nor the refused runs add anything to the journal.
  EXPECT_TRUE(e.journal.empty());
}

// Checks structural rules over every table row: unique ids, a run function or a reason, a label, a
// synopsis and sound parameters.
TEST(CommandTable, RowsAreWellFormed) {
  const auto& rows = command::table();
  std::set<std::string_view> ids;
  for (const CommandDef& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_TRUE(ids.insert(row.id).second);
    // A row runs, or says why it cannot: never both, never neither.
    EXPECT_NE(row.run == nullptr, row.not_built.empty());
    EXPECT_NE(row.enabled, nullptr);
    EXPECT_FALSE(row.label.empty());
    EXPECT_FALSE(row.params.empty());
    EXPECT_NE(row.id.find('.'), std::string_view::npos);
    // find_command returns the address of the row inside the table itself, not a copy.
    EXPECT_EQ(command::find_command(row.id), &row);
    std::set<std::string_view> names;
    for (const ParamSpec& p : row.parameters) {
      SCOPED_TRACE(p.name);
      EXPECT_TRUE(names.insert(p.name).second);
      EXPECT_FALSE(p.name.empty());
      // A required parameter has no default, and the synopsis names it.
      if (p.required) {
        EXPECT_TRUE(p.default_text.empty());
        // Checked by substring, so a required parameter's name must appear somewhere in the
        // synopsis text.
        EXPECT_NE(row.params.find(p.name), std::string_view::npos);
      }
    }
  }
  // The rows that used to stand in outside the table are ordinary rows now.
  for (const char* id : {"sheet.activate", "formulas.evaluate", "formulas.functions"}) {
    EXPECT_NE(command::find_command(id), nullptr) << id;
  }
  // Every command built so far is listed: the file commands, cell entry and clearing, undo, the
  // inspection commands, and the rows the master table adds itself.
  for (const char* id :
       {"file.new", "file.open", "file.save", "file.saveAs", "file.close", "file.saveBytes", "file.exportCsv",
        "file.exportHtml", "file.properties", "file.options", "window.activate", "cell.set", "range.setValues",
        "edit.undo", "edit.redo", "edit.clearAll", "edit.clearContents", "edit.clearFormats", "edit.clearComments",
        "edit.clearHyperlinks", "document.inspect", "sheet.read", "cell.get", "selection.stats", "history.list",
        "app.commands", "data.solver", "data.solverReport", "data.forecastSheet", "data.analysisToolPak"}) {
    EXPECT_NE(command::find_command(id), nullptr) << id;
  }
  // The solver rows follow the spelling commands; forecast and analysis precede the print commands.
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[rows.size() - 5].id, "data.analysisToolPak");
  const char* print_rows[] = {"file.exportPdf", "file.print", "file.printPreview", "pageLayout.pageSetup"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rows[rows.size() - 4 + i].id, print_rows[i]);
}

}  // namespace
}  // namespace tabryn
