// The arrange commands over charts, pictures and shapes, checkbox cells, the sheet background and
// the ruler option.
#include "cmd/extra_checkbox.h"
#include "extra_test_fixture.h"
#include "tabryn/core/picture.h"
#include "tabryn/engine/files/base64.h"

namespace tabryn::edit_testing {
namespace {

using nlohmann::json;

class ExtraArrange : public ExtraTest {};

// Each case starts from shapes 1, 2, 3 in list order. bringForward swaps one step toward the end,
// and toFront moves to the end. toBack on bringForward acts like toFront unless toFront is false.
// An unknown id or an id already at the end changes nothing but still succeeds.
TEST_F(ExtraArrange, StackingOrder) {
  const struct Case {
    const char* id;
    json params;
    std::vector<uint32_t> order;
  } cases[] = {
      {"arrange.bringForward", {{"id", 1}}, {2, 1, 3}},
      {"arrange.bringForward", {{"id", 1}, {"toFront", true}}, {2, 3, 1}},
      {"arrange.bringForward", {{"id", 3}}, {1, 2, 3}},
      {"arrange.bringForward", {{"id", 1}, {"toBack", true}}, {2, 3, 1}},
      {"arrange.bringForward", {{"id", 1}, {"toFront", false}, {"toBack", true}}, {2, 1, 3}},
      {"arrange.bringForward", {{"id", 1}, {"kind", "Chart"}}, {2, 1, 3}},  // any other text: shapes
      {"arrange.bringForward", {{"id", 9}}, {1, 2, 3}},
      {"arrange.sendBackward", {{"id", 3}, {"toBack", true}}, {3, 1, 2}},
      {"arrange.sendBackward", {{"id", 1}}, {1, 2, 3}},
      {"arrange.sendBackward", {{"id", 3}}, {1, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + (" " + c.params.dump()));
    edit([](Sheet& s) { s.shapes.clear(); });
    for (uint32_t id : {1u, 2u, 3u}) add_shape(id);
    EXPECT_EQ(ok(c.id, c.params), "null");
    EXPECT_EQ(ids(sheet().shapes), c.order);
  }
  // Charts and pictures move in their own lists only.
  add_chart(1, 1);
  // The second argument of add_chart is the same for both charts.
  add_chart(2, 1);
  ok("arrange.sendBackward", {{"kind", "chart"}, {"id", 2}});
  EXPECT_EQ(ids(sheet().charts), (std::vector<uint32_t>{2, 1}));
  // The chart move leaves the shapes as the last case left them.
  EXPECT_EQ(ids(sheet().shapes), (std::vector<uint32_t>{1, 3, 2}));

  // Only non-negative integer ids are accepted. A float, a string or null counts as missing.
  for (json id : {json(-1), json(2.0), json("2"), json(nullptr)}) {
    SCOPED_TRACE(id.dump());
    EXPECT_EQ(fails("arrange.bringForward", {{"id", id}}), "invalid parameters for `arrange`: missing `id`");
  }
}

TEST_F(ExtraArrange, AlignAndGroupReanchorAtTheCellUnderTheCorner) {
  // The default row height is used below to turn a y offset back into a row and a remainder.
  const float h = sheet().default_row_height;
  const struct Case {
    const char* id;
    json params;
    // The default align lines up left edges: the second rectangle moves to column 1 with dx 10.
    // "right" lines up right edges on the second rectangle's column 2 + 20 + 50, so the first
    // takes dx 40. group gives the same result as a left align and skips unknown id 7.
    std::vector<Anchor> after;  // of the two rectangles
  } cases[] = {
      {"arrange.align", {{"ids", {1, 2}}},
       {{.cell = {0, 1}, .dx = 10, .dy = 5, .width = 30, .height = 10},
        {.cell = {3, 1}, .dx = 10, .dy = 0, .width = 50, .height = 10}}},
      {"arrange.align", {{"ids", {1, 2}}, {"align", "right"}},
       {{.cell = {0, 2}, .dx = 40, .dy = 5, .width = 30, .height = 10},
        {.cell = {3, 2}, .dx = 20, .dy = 0, .width = 50, .height = 10}}},
      {"arrange.align", {{"ids", {1, 2}}, {"align", "top"}},
       {{.cell = {0, 1}, .dx = 10, .dy = 5, .width = 30, .height = 10},
        {.cell = {0, 2}, .dx = 20, .dy = 5, .width = 50, .height = 10}}},
      {"arrange.group", {{"ids", {1, 2, 7}}, {"align", "right"}},
       {{.cell = {0, 1}, .dx = 10, .dy = 5, .width = 30, .height = 10},
        {.cell = {3, 1}, .dx = 10, .dy = 0, .width = 50, .height = 10}}},
      {"arrange.align", {{"ids", {1}}}, {}},  // one object: nothing moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + (" " + c.params.dump()));
    edit([](Sheet& s) { s.shapes.clear(); });
    const Anchor a1{.cell = {0, 1}, .dx = 10, .dy = 5, .width = 30, .height = 10};
    const Anchor a2{.cell = {3, 2}, .dx = 20, .dy = 0, .width = 50, .height = 10};
    add_shape(1, ShapeKind::Rectangle, a1);
    add_shape(2, ShapeKind::Rectangle, a2);
    EXPECT_EQ(ok(c.id, c.params), "null");
    // An empty expectation means both rectangles keep their original anchors.
    const std::vector<Anchor> want = c.after.empty() ? std::vector<Anchor>{a1, a2} : c.after;
    EXPECT_EQ(sheet().shapes[0].anchor, want[0]);
    EXPECT_EQ(sheet().shapes[1].anchor, want[1]);
  }
  // "Left" is no known edge: the vertical middles line up, between y 5 and 3 rows + 10.
  ok("arrange.align", {{"ids", {1, 2}}, {"align", "Left"}});
  // The union spans y 5 to 3h + 10, and its middle minus half the height of 10 gives the new top.
  // For example, with h 20 that is 37.5 - 5 = 32.5, which is row 1, dy 12.5.
  const double y = (5 + 3 * double(h) + 10) / 2 - 5;
  EXPECT_EQ(sheet().shapes[0].anchor.cell.row, uint32_t(y / h));
  EXPECT_FLOAT_EQ(sheet().shapes[0].anchor.dy, float(y - std::floor(y / h) * h));
  // A corner left of column A stays in column A with a negative offset.
  edit([](Sheet& s) { s.shapes[0].anchor = {.cell = {0, 0}, .dx = -30, .width = 5, .height = 5}; });
  // The second shape's row is kept to show that a left align changes only its column and dx.
  const uint32_t row = sheet().shapes[1].anchor.cell.row;
  ok("arrange.align", {{"ids", {2, 1}}});
  EXPECT_EQ(sheet().shapes[1].anchor.cell, (CellRef{row, 0}));
  EXPECT_EQ(sheet().shapes[1].anchor.dx, -30.0f);
}

TEST_F(ExtraArrange, RotateAndSelectionPane) {
  // With no shapes on the sheet there is nothing to rotate.
  EXPECT_EQ(fails("arrange.rotate"), "invalid parameters for `shape`: no such shape");
  add_shape(4, ShapeKind::TextBox, {.cell = {1, 1}, .width = 30, .height = 10, .mode = AnchorMode::MoveOnly});
  add_shape(5, ShapeKind::Ellipse, {.width = 6, .height = 2});
  // A non-numeric id rotates the last shape, the ellipse, swapping its 6 by 2 size so its width
  // becomes 2.
  ok("arrange.rotate", {{"id", "x"}});  // not a number: the last shape
  EXPECT_EQ(sheet().shapes[1].anchor.width, 2.0f);
  ok("arrange.rotate", {{"id", 4}});
  EXPECT_EQ(sheet().shapes[0].anchor.height, 30.0f);
  // The text box swaps to 10 by 30 but keeps its anchor cell B2.
  EXPECT_EQ(sheet().shapes[0].anchor.cell, (CellRef{1, 1}));

  add_image(2);
  add_chart(1, 1);
  add_chart(3, 1);
  edit([](Sheet& s) { s.charts[0].title = "Sales"; });
  // The list gives shapes, then images, then charts, each in list order. Names are the kind and
  // id, "at" is the anchor cell, and only charts carry a title, null when none is set.
  EXPECT_EQ(ok("arrange.selectionPane"),
            R"([{"anchorMode":"moveOnly","at":"B2","id":4,"kind":"shape","name":"TextBox 4"},)"
            R"({"anchorMode":"moveAndSize","at":"A1","id":5,"kind":"shape","name":"Ellipse 5"},)"
            R"({"anchorMode":"moveAndSize","at":"A1","id":2,"kind":"image","name":"Picture 2"},)"
            R"({"anchorMode":"moveAndSize","at":"A1","id":1,"kind":"chart","name":"Chart 1","title":"Sales"},)"
            R"({"anchorMode":"moveAndSize","at":"A1","id":3,"kind":"chart","name":"Chart 3","title":null}])");
}

class ExtraCheckbox : public ExtraTest {
 protected:
  // Parses an A1 reference and asks whether that cell of sheet 0 is a checkbox.
  bool boxed(const char* a1) {
    const CellRef at = *CellRef::parse(a1);
    return cmd::extra::is_checkbox_cell(book(), 0, at.row, at.col);
  }
};

TEST_F(ExtraCheckbox, InsertKeepsValuesAndFormatsAndFillsEmptyCellsWithFalse) {
  ASSERT_TRUE(run("cell.set", {{"cell", "A2"}, {"input", "5"}}));
  ASSERT_TRUE(run("cell.set", {{"cell", "A3"}, {"input", "TRUE"}}));
  ASSERT_TRUE(run("cell.set", {{"cell", "A4"}, {"input", "=B9"}}));
  ASSERT_TRUE(run("home.bold", {{"range", "A2"}}));
  // A1 is empty and gets FALSE. The number, the boolean and the formula keep their contents, and
  // every cell is centred.
  EXPECT_EQ(ok("insert.checkbox", {{"range", "A1:A4"}}), "null");
  EXPECT_EQ(value("A1"), "FALSE");
  EXPECT_EQ(value("A2"), "5");
  EXPECT_EQ(value("A3"), "TRUE");
  EXPECT_EQ(formula("A4"), "B9");
  for (const char* a1 : {"A1", "A2", "A3", "A4"}) {
    SCOPED_TRACE(a1);
    EXPECT_TRUE(boxed(a1));
    EXPECT_EQ(book().styles.style(cell(a1)->style).align.h, HAlign::Center);
  }
  // Centring adds to A2's existing bold rather than replacing its style.
  EXPECT_TRUE(book().styles.style(cell("A2")->style).font.bold);
  EXPECT_FALSE(book().styles.style(cell("A1")->style).font.bold);

  // 100000 cells in one range is accepted, and so are two ranges of 60000, so the limit is not on
  // the total.
  ok("insert.checkbox", {{"range", "C1:C100000"}});
  ok("insert.checkbox", {{"range", "D1:D60000,E1:E60000"}});
  const size_t undo = doc().undo.size();
  // One range of 100001 cells is refused, and F1 from the same call is not written either.
  EXPECT_EQ(fails("insert.checkbox", {{"range", "F1,G1:G100001"}}),
            "invalid parameters for `insert.checkbox`: range too large");
  EXPECT_EQ(cell("F1"), nullptr);  // nothing of the command stays
  EXPECT_EQ(doc().undo.size(), undo);
}

// A1 starts FALSE, A2 TRUE, A3 the number 5 and A4 a formula. B1 holds TRUE without being a
// checkbox.
TEST_F(ExtraCheckbox, ToggleTicksOnlyStoredCheckboxCellsWithoutFormulas) {
  ASSERT_TRUE(run("cell.set", {{"cell", "A2"}, {"input", "TRUE"}}));
  ASSERT_TRUE(run("cell.set", {{"cell", "A3"}, {"input", "5"}}));
  ASSERT_TRUE(run("cell.set", {{"cell", "A4"}, {"input", "=TRUE()"}}));
  ok("insert.checkbox", {{"range", "A1:A4"}});
  ASSERT_TRUE(run("cell.set", {{"cell", "B1"}, {"input", "TRUE"}}));  // not a checkbox
  const struct Case {
    json params;
    std::vector<std::string> a1_to_b1;  // values of A1, A2, A3, A4, B1 afterwards
  } cases[] = {
      {{{"cell", "A1"}}, {"TRUE", "TRUE", "5", "TRUE", "TRUE"}},
      {{{"cell", "A1"}}, {"FALSE", "TRUE", "5", "TRUE", "TRUE"}},
      {{{"cell", "A2"}}, {"FALSE", "FALSE", "5", "TRUE", "TRUE"}},
      {{{"cell", "A3"}}, {"FALSE", "FALSE", "5", "TRUE", "TRUE"}},
      {{{"cell", "A4"}}, {"FALSE", "FALSE", "5", "TRUE", "TRUE"}},
      {{{"cell", "B1"}}, {"FALSE", "FALSE", "5", "TRUE", "TRUE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    EXPECT_EQ(ok("cell.toggleCheckbox", c.params), "null");
    std::vector<std::string> got;
    for (const char* a1 : {"A1", "A2", "A3", "A4", "B1"}) got.push_back(value(a1));
    EXPECT_EQ(got, c.a1_to_b1);
  }
  // Overlapping selected ranges toggle the shared cell twice; the others once.
  ASSERT_TRUE(run("selection.set", {{"range", "A1:A2,A2:A3"}}));
  // A1 flips to TRUE once, while A2, in both ranges, flips twice and stays FALSE.
  ok("cell.toggleCheckbox");
  EXPECT_EQ(value("A1"), "TRUE");
  EXPECT_EQ(value("A2"), "FALSE");
  // An empty checkbox cell ticks; a checkbox marked only by its column's style is not stored and stays.
  edit([&](Sheet& s) { s.set_cell(0, 0, Cell(Value(), s.cells.get(0, 0)->style)); });
  ok("cell.toggleCheckbox", {{"cell", "A1"}});
  EXPECT_EQ(value("A1"), "TRUE");
  EXPECT_FALSE(boxed("Z1"));
  // Sheet index 7 does not exist, and that gives false.
  EXPECT_FALSE(cmd::extra::is_checkbox_cell(book(), 7, 0, 0));
}

TEST(ExtraCheckboxCells, SelectionCellsTakeTheFirstHundredThousandOfEachRange) {
  Selection sel;
  sel.ranges = {*RangeRef::parse("A:A"), *RangeRef::parse("B2:C3")};
  // A:A is cut to its first 100000 cells, then B2:C3 adds its four cells in row-major order.
  const auto cells = cmd::extra::selection_cells(sel);
  ASSERT_EQ(cells.size(), 100'004u);
  EXPECT_EQ(cells[99'999], (CellRef{99'999, 0}));
  EXPECT_EQ(cells[100'000], (CellRef{1, 1}));
  EXPECT_EQ(cells[100'001], (CellRef{1, 2}));
  EXPECT_EQ(cells[100'002], (CellRef{2, 1}));
}

class ExtraBackground : public ExtraTest {};

TEST_F(ExtraBackground, InsertThroughThePictureCommandAndClearByTheMark) {
  // A 4 by 4 image has 16 pixels of 4 RGBA bytes, which is the 64 bytes filled here.
  auto png = picture::encode_png_rgba(4, 4, std::vector<uint8_t>(64, 0xFF));
  ASSERT_TRUE(png);
  const std::string data =
      engine::base64_encode(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  // The reply gives the new image id. The alt and cell passed in are replaced, as the checks below
  // show.
  EXPECT_EQ(ok("pageLayout.background", {{"base64", data}, {"alt", "mine"}, {"at", "C3"}, {"clear", false}}),
            R"({"image":1})");
  // A second background is added beside the first rather than replacing it.
  ok("pageLayout.background", {{"base64", data}});
  ASSERT_EQ(sheet().images.size(), 2u);
  EXPECT_EQ(sheet().images[0].alt, "Sheet background");
  EXPECT_EQ(sheet().images[0].anchor.cell, (CellRef{0, 0}));
  add_image(7, "sheet background");
  add_image(8, "Sheet background");
  // Clearing removes every image whose alt is exactly "Sheet background" (ids 1, 2 and 8) and
  // keeps 7, whose letter case differs.
  EXPECT_EQ(ok("pageLayout.background", {{"clear", true}}), "null");
  EXPECT_EQ(ids(sheet().images), (std::vector<uint32_t>{7}));
  // Clearing with no background left still succeeds.
  EXPECT_EQ(ok("pageLayout.background", {{"clear", true}}), "null");
  // Without a picture the picture command asks the front end for one.
  e.ui_requests.clear();
  // "yes" is not the boolean true, so nothing is cleared, and with no picture data the command
  // asks the front end for one.
  EXPECT_EQ(ok("pageLayout.background", {{"clear", "yes"}}), "null");
  ASSERT_EQ(e.ui_requests.size(), 1u);
  EXPECT_EQ(e.ui_requests[0].name, "insertPicture");
}

TEST(ExtraRuler, FlipsUnlessOnIsABooleanAndStaysOutOfUndo) {
  Engine e;
  e.new_workbook();
  const struct Case {
    json params;
    const char* reply;
  } cases[] = {
      {json::object(), R"({"on":false})"}, {json::object(), R"({"on":true})"}, {{{"on", true}}, R"({"on":true})"},
      {{{"on", "no"}}, R"({"on":false})"}, {{{"on", 0}}, R"({"on":true})"},   {{{"on", false}}, R"({"on":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto r = e.run_command("view.ruler", c.params);
    ASSERT_TRUE(r);
    EXPECT_EQ(tabryn::json::to_compact_text(*r), c.reply);
  }
  // The last case turned the ruler off, so hide_ruler is set.
  EXPECT_TRUE(e.hide_ruler);
  EXPECT_TRUE(e.active_document()->undo.empty());
  // Each toggle is journaled, six in all, though none adds an undo step.
  EXPECT_EQ(e.journal.size(), std::size(cases));
}

}  // namespace
}  // namespace tabryn::edit_testing
