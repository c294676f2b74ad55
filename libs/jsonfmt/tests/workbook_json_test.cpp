// The workbook and sheet records and the whole-file entry points: round trips of a new workbook and
// of one holding every sheet object, and the records' defaults, array forms and faults.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json_test_util.h"
#include "tabryn/jsonfmt/sheet_objects.h"
#include "tabryn/jsonfmt/workbook_json.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::json {
namespace {

using testing::message;
using testing::Obj;
using testing::outcome;
using testing::squash;

// The members of a pretty-written object, one per line at the first level of indentation.
Obj members(std::string_view pretty) {
  // Walks the pretty text for lines that begin with exactly two spaces and a quote, which are the
  // top-level keys. Deeper lines have more spaces before their quote, and a string value cannot
  // contain a raw newline once escaped, so only layout matches.
  Obj o;
  size_t pos = 0;
  while ((pos = pretty.find("\n  \"", pos)) != std::string_view::npos) {
    // Skips the newline, the two spaces and the opening quote.
    size_t key_start = pos + 4;
    size_t key_end = pretty.find('"', key_start);
    size_t value_start = key_end + 3;  // after `": `
    size_t next = pretty.find("\n  \"", value_start);
    // The last member has no key after it, so it ends at the final newline, before the closing
    // brace.
    size_t value_end = next == std::string_view::npos ? pretty.rfind('\n') : next;
    std::string value = squash(pretty.substr(value_start, value_end - value_start));
    // Members before the last carry the comma that separates them from the next one.
    if (!value.empty() && value.back() == ',') value.pop_back();
    o.kv.emplace_back(std::string(pretty.substr(key_start, key_end - key_start)), value);
    pos = value_end;
  }
  return o;
}

// Counts only the first-level members.
size_t top_level_keys(std::string_view pretty) { return members(pretty).kv.size(); }

// A workbook whose first sheet holds one of every sheet object, each away from its defaults.
Workbook every_object_workbook() {
  // Most fields are set away from their defaults so that a round trip which loses or resets one
  // shows up as an inequality.
  Workbook wb = Workbook::make();
  Sheet s = Sheet::make("Objects");
  s.set_value(0, 0, Value::number(1.5));
  s.set_value(2, 1, Value::text("x"));
  s.set_cell_picture(4, 4, std::make_shared<const CellPicture>(
                               CellPicture{SharedBytes(std::vector<uint8_t>{1, 2, 3}), "image/png", "pic"}));
  // The fields are positional, in the order the writer shows for rows: size, hidden, outline,
  // collapsed, style, custom.
  s.cols[2] = LineInfo{12.5f, false, 1, false, 3u, true};
  // No size and no style, hidden and collapsed, at outline 0.
  s.rows[7] = LineInfo{std::nullopt, true, 0, true, std::nullopt, false};
  s.merges.push_back(RangeRef{{0, 0}, {1, 1}});
  s.freeze = std::make_pair(1u, 0u);
  s.tab_color = Color::from_theme(4, -250);
  s.visibility = SheetVisibility::Hidden;
  s.zoom = 150;
  CfRule::CellIs cell_is;
  cell_is.op = CfOperator::Between;
  cell_is.a = "1";
  cell_is.b = "10";
  cell_is.style.font.bold = true;
  s.cond_formats.push_back(CondFormat{{RangeRef{{0, 0}, {9, 0}}}, CfRule(cell_is), 1, true});
  CfRule::DataBar bar;
  bar.min = CfValueKind::Percent{10};
  bar.color = Color::from_rgb(0x638EC6);
  // A rule with an empty list of ranges is kept as it is.
  s.cond_formats.push_back(CondFormat{{}, CfRule(bar), 2, false});
  Validation val;
  val.ranges = {RangeRef{{1, 1}, {5, 1}}};
  val.kind = ValidationKind::List;
  val.f1 = "\"a,b\"";
  val.error_style = ErrorStyle::Warning;
  s.validations.push_back(val);
  Table t;
  t.id = 5;
  t.name = "Sales";
  t.range = RangeRef{{10, 0}, {15, 1}};
  t.columns = {TableColumn{"Region", TotalsFunc::None, "Total", std::nullopt, std::nullopt, std::nullopt},
               TableColumn{"Amount", TotalsFunc::Sum, std::nullopt, "=[@x]*2", "u",
                           XmlColumnPr{1, "/r/a", "double", true}}};
  t.style = "TableStyleMedium2";
  // Column 1 of the table gets a custom filter with a single condition.
  t.filter = {{1, FilterCriterion::make_custom({">", "10"}, std::nullopt, false)}};
  t.connection_id = 3;
  s.tables.push_back(t);
  s.autofilter = AutoFilter{RangeRef{{20, 0}, {30, 3}},
                            {{0, FilterCriterion::make_values({"East"}, true)},
                             {2, FilterCriterion::make_icon("3Arrows", 1u)}}};
  s.comments[CellRef{9, 27}] = Comment{"Ann", "Note", {{"Bob", "Reply"}}, true, false, false, {"2024-01-01"}};
  s.hyperlinks[CellRef{1, 1}] = Hyperlink{"https://example.com", "tip", true};
  Chart ch;
  ch.id = 6;
  ch.kind = ChartKind::LineMarkers;
  ch.anchor = Anchor{{2, 3}, 1.5f, 0.25f, 480, 288, AnchorMode::MoveOnly};
  ch.title = "Trend";
  Series ser;
  ser.name = "Sheet1!$B$1";
  ser.values = "Sheet1!$B$2:$B$9";
  ser.color = Color::from_rgb(0xFF0000);
  ser.kind = ChartKind::Line;
  Trendline tl;
  tl.kind = TrendlineKind::Polynomial{3};
  tl.forward = 2;
  tl.intercept = 0.5;
  tl.width = 0.7f;
  tl.dash = LineDash::SysDot;
  ser.trendlines = {tl};
  ch.series = {ser};
  ch.legend = LegendPosition::Bottom;
  ch.style = 1;
  ch.source = "Sheet1!A1:D7";
  ch.pivot = "PivotTable1";
  s.charts.push_back(ch);
  s.images.push_back(Image{7, Anchor{}, SharedBytes(std::vector<uint8_t>{0xFF}), "image/jpeg", "alt"});
  ShapeFormat fmt;
  fmt.font_size = 11.5f;
  fmt.text_outline = std::make_pair(Color::from_rgb(0), 1.5f);
  fmt.align = ShapeTextAlign::Center;
  // The text box has an explicit format.
  s.shapes.push_back(Shape{8, ShapeKind::TextBox, Anchor{}, Color::from_rgb(0xFFFFFF), Color{}, "Hello", fmt});
  // The ink shape has no format at all; the round-trip test expects it to read back with the
  // default format.
  s.shapes.push_back(Shape{9, ShapeKind::Ink, Anchor{}, Color::from_rgb(0x030000), Color{}, "0.0,0.0;12.5,3.0",
                           std::nullopt});
  s.sparklines.push_back(Sparkline{CellRef{0, 6}, "B2:M2", SparklineKind::Column, Color::from_rgb(0x112233), true});
  s.slicers.push_back(Slicer{10, "Sales", "Region", "Region", Anchor{}, std::vector<std::string>{"East"}, 2});
  PivotTable pv;
  pv.id = 11;
  pv.source = "Sheet1!$A$1:$E$200";
  pv.rows = {PivotField{"Region", PivotSort::Desc, DateGroup::Months, {"East"}}};
  pv.values = {PivotValue{"Amount", PivotFunc::CountNumbers, "Count", ShowAs::Rank, "#,##0"}};
  pv.filters = {PivotFilter{"Year", std::vector<std::string>{}}};
  pv.calculated_fields = {PivotCalcField{"Tax", "=Amount*0.1"}};
  pv.last_range = RangeRef{{0, 10}, {5, 12}};
  pv.values_position = 1;
  s.pivots.push_back(pv);
  SheetProtection prot;
  // Built from a password and a fixed salt. The test later checks that the password text itself is
  // absent from the file while the hash algorithm is named.
  prot.password = PasswordHash::new_iterated("pw", std::vector<uint8_t>{1, 2, 3, 4});
  prot.password_hash = 42;
  prot.select_locked = true;
  s.protection = prot;
  s.edit_ranges.push_back(EditRange{"Inputs", {RangeRef{{1, 1}, {2, 2}}}, PasswordHash(PasswordHash::Legacy{0xCCCC}),
                                    "O:BA"});
  s.print.orientation = Orientation::Landscape;
  // The print area runs down to the last row of the sheet.
  s.print.print_area = RangeRef{{0, 0}, {kLastRow, 2}};
  s.print.title_rows = std::make_pair(0u, 1u);
  s.print.fit_to = std::make_pair(uint16_t{1}, uint16_t{0});
  // The breaks are unsorted and one repeats. The round trip below must still compare the print
  // settings equal.
  s.print.row_breaks = {30, 10, 30};
  s.print.hf_scale_with_doc = false;
  s.view_active = CellRef{3, 4};
  s.view = ViewMode::pageBreakPreview;
  // Sheets are held as shared pointers to const, so the finished sheet replaces the first entry as
  // a whole.
  wb.sheets[0] = std::make_shared<const Sheet>(std::move(s));
  wb.push_sheet(Sheet::make("Second"));
  // The index 1 is valid only because a second sheet has just been pushed.
  wb.active_sheet = 1;
  wb.names.push_back(DefinedName{"Rate", std::nullopt, "Objects!$A$1", "", false});
  // Scope 0 makes this name local to the first sheet; the other name has no scope and is global.
  wb.names.push_back(DefinedName{"Local", 0, "Objects!$B$2", "c", true});
  wb.date_system = DateSystem::D1904;
  wb.calc.mode = CalcMode::Manual;
  wb.calc.max_change = 1;
  wb.props.title = "Every object";
  wb.protected_structure = true;
  wb.structure_password = PasswordHash(PasswordHash::Legacy{1});
  // An empty custom list is kept alongside the non-empty one.
  wb.custom_lists = {{"Low", "High"}, {}};
  Style heading;
  heading.font.size = 15;
  wb.cell_styles = {{"Heading", heading}};
  wb.vba_project = SharedBytes(std::vector<uint8_t>{0, 1, 2});
  // 59 is the semicolon in ASCII.
  wb.csv_delimiter = 59;
  return wb;
}

// A new workbook has 12 top-level members. `structure_password` and `csv_delimiter` are left out,
// while `vba_project` is written as null and comes last. The rich workbook has 14.
TEST(WorkbookJson, NewWorkbookRoundTripsByteForByte) {
  const std::string text = write_workbook_json(Workbook::make());
  Obj keys = members(text);
  ASSERT_EQ(keys.kv.size(), 12u) << text;
  EXPECT_EQ(keys.kv.back().first, "vba_project");
  EXPECT_EQ(keys.kv.back().second, "null");
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(text.find("structure_password"), std::string::npos);

  // The new sheet: 33 keys, empty lists, nulls for the four optional values.
  const std::string sheet = squash(to_json_text<Sheet>(*Workbook::make().sheets[0]));
  // squash is applied to the sheet text first, so the fragments below are matched in compact form.
  for (const char* part : {R"("cells":{"bands":{},"len":0})", R"("cols":{},"rows":{})", R"("freeze":null)",
                           R"("tab_color":null)", R"("autofilter":null)", R"("protection":null)",
                           R"("default_col_width":64.0,"default_row_height":20.0)", R"("zoom":100)",
                           R"("visibility":"Visible")", R"("view":"normal")",
                           R"("margins":[0.7,0.7,0.75,0.75,0.3,0.3])", R"("slicers":[],"pivots":[])"}) {
    EXPECT_NE(sheet.find(part), std::string::npos) << part;
  }
  // Two more keys, `cell_pictures` and `edit_ranges`, appear when they are not empty, which gives
  // 35 in the rich sheet.
  EXPECT_EQ(top_level_keys(to_json_text<Sheet>(*Workbook::make().sheets[0])), 33u);

  auto back = read_workbook_json(text);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  // Reading and writing again must give the same bytes, not just an equal workbook.
  EXPECT_EQ(write_workbook_json(*back), text);
}

// Formulas filled down are stored as texts; reading shares one tree among the copies of each, keeps every
// text as written and writes back byte for byte.
TEST(WorkbookJson, FilledFormulasReadAsOneTreePerShape) {
  Workbook wb = Workbook::make();
  Sheet* s = wb.sheet_mut(0);
  // In columns 1 and 2 each relative reference moves down one row per row, so every copy has the
  // same shape. Column 3 adds the row number as a constant, which changes the shape on every row.
  for (uint32_t r = 0; r < 200; ++r) {
    const std::string n = std::to_string(r + 1);
    s->set_cell(r, 1, Cell(Value(), FormulaRef(Formula("A" + n + "*2+B" + std::to_string(r + 1000))), 0));
    s->set_cell(r, 2, Cell(Value(), FormulaRef(Formula("SUM($A$1:A" + n + ")")), 0));
    s->set_cell(r, 3, Cell(Value(), FormulaRef(Formula("C" + n + "+" + n)), 0));  // a constant that changes
  }
  const std::string text = write_workbook_json(wb);
  auto back = read_workbook_json(text);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(write_workbook_json(*back), text);
  const CellStore& cells = back->sheets[0]->cells;
  for (uint32_t col : {1u, 2u, 3u}) {
    SCOPED_TRACE(col);
    // Row 0's formula is the one every later copy in the column is compared against.
    const Formula& first = *cells.get(0, col)->formula;
    for (uint32_t r = 1; r < 200; ++r) {
      const Formula& f = *cells.get(r, col)->formula;
      // The text kept for each cell is the one that was set, not one rebuilt from a shared tree.
      EXPECT_EQ(f.text, s->cells.get(r, col)->formula->text);
      // Only the column whose texts are copies shares; the moving constant keeps each formula its own.
      EXPECT_EQ(f.held_tree() != nullptr && f.held_tree() == first.held_tree(), col != 3) << r;
      ASSERT_NE(f.expr(), nullptr);
      // Every expression prints back to its own cell's text, shared tree or not.
      EXPECT_EQ(f.expr()->to_text(), f.text);
    }
  }
}

TEST(WorkbookJson, EveryObjectRoundTripsByteForByte) {
  const Workbook wb = every_object_workbook();
  const std::string text = write_workbook_json(wb);
  EXPECT_EQ(top_level_keys(text), 14u);
  // Goes through load_workbook_json, the opening entry point, rather than read_workbook_json.
  auto back = load_workbook_json(text);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(write_workbook_json(*back), text);

  const Sheet& a = *wb.sheets[0];
  const Sheet& b = *back->sheets[0];
  EXPECT_EQ(top_level_keys(to_json_text<Sheet>(b)), 35u);
  EXPECT_EQ(b.cond_formats, a.cond_formats);
  EXPECT_EQ(b.validations, a.validations);
  EXPECT_EQ(b.tables, a.tables);
  EXPECT_EQ(b.autofilter, a.autofilter);
  EXPECT_EQ(b.comments, a.comments);
  EXPECT_EQ(b.hyperlinks, a.hyperlinks);
  EXPECT_EQ(b.charts, a.charts);
  EXPECT_EQ(b.images, a.images);
  EXPECT_EQ(b.sparklines, a.sparklines);
  EXPECT_EQ(b.slicers, a.slicers);
  EXPECT_EQ(b.pivots, a.pivots);
  EXPECT_EQ(b.protection, a.protection);
  EXPECT_EQ(b.edit_ranges, a.edit_ranges);
  EXPECT_EQ(b.print, a.print);
  EXPECT_EQ(b.cols, a.cols);
  EXPECT_EQ(b.rows, a.rows);
  EXPECT_EQ(b.freeze, a.freeze);
  EXPECT_EQ(b.view, a.view);
  ASSERT_EQ(b.cell_pictures.size(), 1u);
  // The picture is compared by its pointee, since the shared pointers themselves differ after
  // reading.
  EXPECT_EQ(*b.cell_pictures.begin()->second, *a.cell_pictures.begin()->second);
  // A shape made without a format reads back with the default format, written the same way.
  EXPECT_EQ(b.shapes[0], a.shapes[0]);
  EXPECT_EQ(b.shapes[1].format, ShapeFormat{});
  EXPECT_EQ(back->names, wb.names);
  EXPECT_EQ(back->calc, wb.calc);
  EXPECT_EQ(back->structure_password, wb.structure_password);
  EXPECT_EQ(back->vba_project, wb.vba_project);
  EXPECT_EQ(back->csv_delimiter, wb.csv_delimiter);
  EXPECT_EQ(back->cell_styles, wb.cell_styles);
  EXPECT_EQ(back->active_sheet, 1u);

  // The sheet protection keeps the hash only: the password itself appears nowhere in the file.
  EXPECT_EQ(text.find("\"pw\""), std::string::npos);
  EXPECT_NE(text.find(R"("algorithm": "SHA-512")"), std::string::npos);
  // The last key of a workbook with a delimiter.
  EXPECT_EQ(members(text).kv.back().first, "csv_delimiter");
}

// Damaged files: every cut and many single-byte changes of a rich file read to a workbook or a
// message, never a crash (run under the sanitizers too).
TEST(WorkbookJson, DamagedFilesGiveMessages) {
  // Every third cut length from 0 up is tried, so the empty text is among them. At least one cut
  // must fail, and every failure must carry a message.
  const std::string text = write_workbook_json(every_object_workbook());
  size_t failures = 0;
  for (size_t cut = 0; cut < text.size(); cut += 3) {
    auto r = read_workbook_json(std::string_view(text).substr(0, cut));
    failures += r ? 0 : 1;
    if (!r) {
      EXPECT_FALSE(r.error().message.empty());
    }
  }
  EXPECT_GT(failures, 0u);
  // Every fifth byte is overwritten in turn with a character picked by the byte's index modulo
  // eight. Parsing that still succeeds must never leave the active sheet past the sheet count.
  const char replacements[] = {'"', '{', ']', '-', '9', 'x', ',', '\\'};
  for (size_t i = 0; i < text.size(); i += 5) {
    std::string damaged = text;
    damaged[i] = replacements[i % sizeof replacements];
    auto r = read_workbook_json(damaged);
    if (r) {
      // The bound is "at most", not "below", because a workbook with no sheets and an active sheet
      // of 0 reads.
      EXPECT_LE(r->active_sheet, r->sheets.size());
    }
  }
}

Obj workbook_members() { return members(write_workbook_json(Workbook::make())); }

TEST(WorkbookJson, RecordFormsAndFaults) {
  const Obj w = workbook_members();
  // Each case is built by editing a copy of the new workbook's members.
  const Obj sheetless = w.set("sheets", "[]");
  auto sheet = [](const char* name) { return to_json_text<Sheet>(Sheet::make(name)); };
  auto scoped_name = [](const char* scope) {
    // A one-entry `names` list whose scope is spliced in raw.
    return std::string(R"([{"name":"Rate","scope":)") + scope + R"(,"formula":"1","comment":"","hidden":false}])";
  };
  struct Case {
    std::string input;
    // An empty message means the input reads.
    std::string message;  // empty: reads
  };
  const std::vector<Case> cases = {
      {"{}", "missing field `sheets`"},
      {w.drop("props").text(), "missing field `props`"},
      {w.drop("sheets").set("Sheets", "[]").text(), "missing field `sheets`"},
      {w.set("comment_by_tool", "1").text(), ""},
      {w.text().substr(0, w.text().size() - 1) + R"(,"names":[]})", "duplicate field `names`"},
      {w.set("structure_password", "null").set("csv_delimiter", "null").text(), ""},
      {w.set("calc", "null").text(), "invalid type: null, expected struct CalcSettings"},
      {w.set("vba_project", "\"AA*E\"").text(), "invalid base64"},
      {w.set("csv_delimiter", "256").text(), "invalid value: integer `256`, expected u8"},
      {w.set("csv_delimiter", "-1").text(), "invalid value: integer `-1`, expected u8"},
      {w.set("csv_delimiter", "44.0").text(), "invalid type: floating point `44.0`, expected u8"},
      {w.set("active_sheet", "-1").text(), "invalid value: integer `-1`, expected usize"},
      {w.set("active_sheet", "1").text(), "invalid value: integer `1`, expected a sheet index below 1"},
      {sheetless.text(), ""},
      {sheetless.set("active_sheet", "3").text(), "invalid value: integer `3`, expected a sheet index below 0"},
      {w.set("sheets", "[" + sheet("Sheet1") + "," + sheet("Sheet1") + "]").text(),
       "invalid value: string \"Sheet1\", expected a sheet name no earlier sheet has"},
      {w.set("sheets", "[" + sheet("Data") + "," + sheet("Sheet1") + "," + sheet("DATA") + "]").text(),
       "invalid value: string \"DATA\", expected a sheet name no earlier sheet has"},
      {w.set("names", scoped_name("7")).text(),
       "invalid value: integer `7`, expected a sheet index below 1 in the scope of defined name `Rate`"},
      {w.set("names", scoped_name("1")).text(),
       "invalid value: integer `1`, expected a sheet index below 1 in the scope of defined name `Rate`"},
      {w.set("names", scoped_name("0")).text(), ""},
      {w.text() + " {}", "trailing characters"},
      {w.text() + "x", "trailing characters"},
      {w.text() + " \r\n\t", ""},
      {w.insert_at(9, "structure_password", "null").array(12), ""},
      {w.array(9), "invalid length 10, expected struct Workbook with 14 elements"},
      {"\"book\"", "invalid type: string \"book\", expected struct Workbook"},
      {"", "EOF while parsing a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 200));
    auto r = read_workbook_json(c.input);
    // Any error is compared by its message alone, without the position.
    EXPECT_EQ(r ? std::string() : r.error().message, c.message);
  }

  // The base64 text holds a space and an escaped line break. Both are skipped rather than
  // rejected, unlike the `*` above.
  auto vba = read_workbook_json(w.set("vba_project", "\"AA E\\nC\"").text());
  ASSERT_TRUE(vba.has_value());
  ASSERT_TRUE(vba->vba_project.has_value());
  EXPECT_EQ(std::vector<uint8_t>(vba->vba_project->bytes().begin(), vba->vba_project->bytes().end()),
            (std::vector<uint8_t>{0, 1, 2}));
  auto semicolon = read_workbook_json(w.set("csv_delimiter", "59").text());
  ASSERT_TRUE(semicolon.has_value());
  EXPECT_EQ(semicolon->csv_delimiter, 59);

  // Opening replaces a workbook without sheets by a new one.
  auto opened = load_workbook_json(sheetless.text());
  ASSERT_TRUE(opened.has_value());
  ASSERT_EQ(opened->sheets.size(), 1u);
  EXPECT_EQ(opened->sheets[0]->name, "Sheet1");
}

TEST(SheetJson, KeysDefaultsAndFaults) {
  // The new sheet's members, taken from its pretty text.
  const Obj full = members(to_json_text<Sheet>(Sheet::make("S")));
  // Every position of the array form, the two keys the writer leaves out included.
  const Obj all = full.insert_at(2, "cell_pictures", "[]").insert_at(30, "edit_ranges", "[]");
  // Dropping these seven keys leaves the ones that must be present. Reading such a text must still
  // write the full default text.
  const Obj required =
      full.drop("freeze").drop("tab_color").drop("autofilter").drop("protection").drop("slicers").drop("pivots").drop(
          "view");
  ASSERT_EQ(required.kv.size(), 26u);
  const std::string written = full.text();
  const std::string cell_pics = R"([[[0,1],{"data":"AQ==","mime":"image/png","alt":""}]])";
  // The é escape is two bytes in UTF-8.
  std::string accented;  // 31 characters in 62 bytes
  for (int i = 0; i < 31; ++i) accented += "\u00e9";

  for (const auto& [input, expected] : std::vector<std::pair<std::string, std::string>>{
           {"{}", "error: missing field `name` at line 1 column 2"},
           {required.text(), written},
           {required.set("Zoom", "5").drop("zoom").text(), "missing field `zoom`"},
           {required.text().substr(0, required.text().size() - 1) + R"(,"zoom":100})", "duplicate field `zoom`"},
           {required.set("other", R"({"a":[1,[2]]})").text(), written},
           {required.set("freeze", "[1]").text(), "invalid length 1, expected a tuple of size 2"},
           {required.set("freeze", "null").text(), written},
           {required.set("cols", R"({"0":{"hidden":true,"outline":0,"collapsed":false},)"
                                 R"("0":{"hidden":false,"outline":2,"collapsed":false}})")
                .text(),
            "OUT:" R"("cols":{"0":{"size":null,"hidden":false,"outline":2,"collapsed":false,"style":null,)"
            R"("custom":false}})"},
           {required.set("cols", R"({"A":{"hidden":true,"outline":0,"collapsed":false}})").text(),
            "invalid value: expected key to be a number in quotes"},
           {required.set("rows", R"({"20000000":[12,false,1,false,3]})").text(),
            "OUT:" R"("rows":{"20000000":{"size":12.0,"hidden":false,"outline":1,"collapsed":false,"style":3,)"
            R"("custom":false}})"},
           {required.set("rows", R"({"1":[12,false,1,false]})").text(),
            "invalid length 4, expected struct LineInfo with 6 elements"},
           {required.set("rows", R"({"1":{"hidden":false}})").text(), "missing field `outline`"},
           {required.set("comments", R"({"b2":{"author":"","text":"t","replies":[],"threaded":false,)"
                                     R"("resolved":false,"visible":false}})")
                .text(),
            "OUT:" R"("comments":{"B2":)"},
           {required.set("cell_pictures", "[]").text(), written},
           {required.set("cell_pictures", cell_pics).text(), "OUT:" R"("cells":{"bands":{},"len":0},"cell_pictures":)"},
           {required.set("edit_ranges", "[]").text(), written},
           {required.set("visibility", "\"visible\"").text(),
            "unknown variant `visible`, expected one of `Visible`, `Hidden`, `VeryHidden`"},
           {required.set("view", "\"PageLayout\"").text(),
            "unknown variant `PageLayout`, expected one of `normal`, `pageLayout`, `pageBreakPreview`"},
           {all.array(34), written},
           {all.array(33), "invalid length 33, expected struct Sheet with 35 elements"},
           {R"(["S",{"bands":{},"len":0}])", "invalid length 3, expected struct Sheet with 35 elements"},
           {all.array(35).substr(0, all.array(35).size() - 1) + ",1]", "trailing characters"},
           {"1", "invalid type: integer `1`, expected struct Sheet"},
           {required.set("name", "\"\"").text(), "invalid length 0, expected a sheet name of 1 to 31 characters"},
           {required.set("name", "\"" + std::string(1'000'000, 'x') + "\"").text(),
            "invalid length 1000000, expected a sheet name of 1 to 31 characters"},
           {required.set("name", "\"" + std::string(31, 'x') + "\"").text(), "OUT:" R"("name":"xxx)"},
           // Characters, not bytes: 31 accented letters are 62 bytes.
           {required.set("name", "\"" + accented + "\"").text(), "OUT:\"name\":\"\u00e9"},
           {required.set("name", "\"" + accented + "e\"").text(),
            "invalid length 32, expected a sheet name of 1 to 31 characters"},
           {required.set("name", R"("a/b:c*?[]")").text(),
            "invalid value: string \"a/b:c*?[]\", expected a sheet name without any of : \\ / ? * [ ]"},
           {required.set("name", R"("back\\slash")").text(),
            "invalid value: string \"back\\\\slash\", expected a sheet name without any of : \\ / ? * [ ]"},
           {required.set("zoom", "0").text(), "invalid value: integer `0`, expected a zoom from 10 to 400 per cent"},
           {required.set("zoom", "401").text(),
            "invalid value: integer `401`, expected a zoom from 10 to 400 per cent"},
           {required.set("zoom", "10").text(), "OUT:" R"("zoom":10,)"},
           {required.set("zoom", "400").text(), "OUT:" R"("zoom":400,)"},
       }) {
    SCOPED_TRACE(input.substr(0, 300));
    // The message is taken for every case; each branch below decides how it is used.
    std::string m = message<Sheet>(input);
    // A "error: " prefix compares the whole outcome, position included.
    if (expected.rfind("error: ", 0) == 0) {
      EXPECT_EQ(outcome<Sheet>(input), expected);
    } else if (expected.rfind("OUT:", 0) == 0) {
      EXPECT_EQ(m, "");
      EXPECT_NE(outcome<Sheet>(input).find(expected.substr(4)), std::string::npos) << outcome<Sheet>(input);
    } else if (expected.rfind("{", 0) == 0) {
      EXPECT_EQ(m, "");
      EXPECT_EQ(outcome<Sheet>(input), expected);
    } else {
      // Anything else is the expected error message.
      EXPECT_EQ(m, expected);
    }
  }
}

TEST(WorkbookJson, NamesPropsAndCalc) {
  // A missing scope reads as null and is written out explicitly.
  EXPECT_EQ(outcome<DefinedName>(R"({"name":"n","formula":"1","comment":"","hidden":false})"),
            R"({"name":"n","scope":null,"formula":"1","comment":"","hidden":false})");
  EXPECT_EQ(outcome<DefinedName>(R"({"name":"n","scope":0,"formula":"1","comment":"","hidden":false})"),
            R"({"name":"n","scope":0,"formula":"1","comment":"","hidden":false})");
  // Every field except `scope` is required, so the comment must be present even when empty.
  EXPECT_EQ(message<DefinedName>(R"({"name":"n","formula":"1","hidden":false})"), "missing field `comment`");
  EXPECT_EQ(message<DefinedName>(R"(["n",null,"1",""])"), "invalid length 4, expected struct DefinedName with 5 elements");
  EXPECT_EQ(message<DocProps>(R"({"title":"","subject":"","author":"","company":"","keywords":""})"),
            "missing field `description`");
  const Obj calc{{{"mode", "\"Manual\""},
                  {"iterative", "false"},
                  {"max_iterations", "0"},
                  {"max_change", "1"},
                  {"precision_as_displayed", "false"}}};
  // The integer 1 for `max_change` is written back as `1.0`.
  EXPECT_EQ(outcome<CalcSettings>(calc.text()), calc.set("max_change", "1.0").text());
  // The mode also reads in its object form, and the output normalises it to the bare string.
  EXPECT_EQ(outcome<CalcSettings>(calc.set("mode", R"({"Manual":null})").text()), calc.set("max_change", "1.0").text());
  EXPECT_EQ(message<CalcSettings>(calc.set("mode", "\"manual\"").text()),
            "unknown variant `manual`, expected one of `Automatic`, `AutomaticExceptTables`, `Manual`");
  EXPECT_EQ(message<CalcSettings>(calc.set("max_iterations", "100.0").text()),
            "invalid type: floating point `100.0`, expected u32");
  // 4294967296 is one past the u32 maximum.
  EXPECT_EQ(message<CalcSettings>(calc.set("max_iterations", "4294967296").text()),
            "invalid value: integer `4294967296`, expected u32");
  nlohmann::json props = to_json_value<DocProps>(DocProps{});
  // In a JSON value the keys sort alphabetically, and a default DocProps has every field as an
  // empty string.
  EXPECT_EQ(props.dump(), R"({"author":"","company":"","description":"","keywords":"","subject":"","title":""})");
}

}  // namespace
}  // namespace tabryn::json
