// The grid's pointer handling on the headless driver with synthetic events and a fake clock: what a
// click, a Ctrl+click, a drag, a double click and a header click in a formula send.
#include <gtest/gtest.h>

#include "tabryn/desktop_ui/grid.h"
#include "tabryn/engine/engine.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"
#include "ui_test_support.h"

namespace tabryn::ui {
namespace {

using testing::Rig;

// Drives the UI through the headless rig and paints a first frame on construction. layout()
// dereferences the layout kept from the last frame, so it needs that frame. press and release each
// run one frame, and click runs two.
struct GridRig : Rig {
  GridRig() { warm_up(); }
  const grid::GridLayout& layout() { return *ui->grid.last_layout; }
  tk::Vec2 centre(std::string_view a1) {
    const CellRef c = *CellRef::parse(a1);
    const tk::Rect r = layout().cell_rect(c.row, c.col);
    return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
  }
  void press(tk::Vec2 at, Modifiers m = {}) { frame({PointerButtonEvent{at.x, at.y, PointerButton::Primary, true, m}}); }
  void release(tk::Vec2 at, Modifiers m = {}) { frame({PointerButtonEvent{at.x, at.y, PointerButton::Primary, false, m}}); }
  void click(tk::Vec2 at, Modifiers m = {}) {
    press(at, m);
    release(at, m);
  }
  // The last journalled command.
  std::pair<std::string, nlohmann::json> last() {
    // Returns an empty id and null parameters when nothing has been journalled.
    const auto& j = ui->engine().journal;
    if (j.empty()) return {};
    return {j.back().id, j.back().params};
  }
  std::string selection() {
    const Document* d = ui->engine().active_document();
    std::string out;
    // Formats the ranges comma-separated, then '@' and the active cell, e.g. "B2,D4@D4".
    for (const RangeRef& r : d->selection.ranges) out += (out.empty() ? "" : ",") + r.fmt_a1();
    return out + "@" + d->selection.active.fmt_a1();
  }
};

TEST(GridPointer, AClickOnACellSelectsIt) {
  GridRig rig;
  rig.click(rig.centre("C5"));
  EXPECT_EQ(rig.last(), (std::pair<std::string, nlohmann::json>{"selection.set", {{"active", "C5"}, {"range", "C5"}}}));
  EXPECT_EQ(rig.selection(), "C5@C5");
}

TEST(GridPointer, CtrlClickAddsOrRemovesARange) {
  GridRig rig;
  Modifiers ctrl;
  // Both ctrl and command are set, so the click counts as the add-or-remove modifier under either
  // flag.
  ctrl.ctrl = ctrl.command = true;
  ASSERT_TRUE(rig.ui->engine().run_command_text("selection.set", {{"range", "A1:A3,B2"}}));
  rig.click(rig.centre("B2"), ctrl);
  // B2 was one of two ranges, so the Ctrl+click on it sends a selection of A1:A3 alone.
  EXPECT_EQ(rig.last().second, (nlohmann::json{{"range", "A1:A3"}}));
  // A single selected range is never removed.
  ASSERT_TRUE(rig.ui->engine().run_command_text("selection.set", {{"range", "B2"}}));
  rig.frame();
  rig.frame();
  // The idle frames and the 1000 ms jump keep the next click well outside the 449 ms double-click
  // window of the previous one.
  testing::g_fake_now += 1000;
  rig.click(rig.centre("B2"), ctrl);
  EXPECT_EQ(rig.last().second, (nlohmann::json{{"active", "B2"}, {"range", "B2"}}));
  // Ctrl+click on another cell adds it.
  rig.click(rig.centre("D4"), ctrl);
  EXPECT_EQ(rig.selection(), "B2,D4@D4");
}

TEST(GridPointer, DragsSelectFromTheAnchorAndSendOnlyChanges) {
  GridRig rig;
  // Queues a drag from B2's centre to D4's centre in 8 steps. The 14 frames below give it time to
  // press, move through every step and release.
  rig.ui->queue_drag(rig.centre("B2").x, rig.centre("B2").y, rig.centre("D4").x, rig.centre("D4").y, 8, {});
  const size_t before = rig.ui->engine().journal.size();
  for (int i = 0; i < 14; ++i) rig.frame();
  EXPECT_EQ(rig.selection(), "B2:D4@B2");
  // One selection of B2 from the press, then one command per distinct range on the way.
  size_t sets = 0;
  for (size_t i = before; i < rig.ui->engine().journal.size(); ++i) sets += rig.ui->engine().journal[i].id == "selection.set";
  // The count is capped, not exact, because how many distinct ranges the steps cross depends on
  // where the intermediate points land.
  EXPECT_LE(sets, 6u);
  EXPECT_EQ(rig.ui->grid.drag.kind, grid::GridDrag::Kind::None);

  // A drag step with the selection A1 and B2 (anchor B2) keeps the first range and the anchor.
  ASSERT_TRUE(rig.ui->engine().run_command_text("selection.set", {{"range", "A1,B2"}}));
  // Clearing the last dragged range makes the next step count as a change, so it is sent.
  rig.ui->grid.last_drag_range.reset();
  const tk::Vec2 d6 = rig.centre("D6");
  grid::drag_select(*rig.ui, rig.layout(), "Sheet1", 0, d6.x, d6.y);
  EXPECT_EQ(rig.last().second, (nlohmann::json{{"active", "B2"}, {"range", "A1,B2:D6"}}));
  EXPECT_EQ(rig.ui->engine().active_document()->selection.anchor, *CellRef::parse("B2"));
  // Left of the cell area: up to the first visible column.
  grid::drag_select(*rig.ui, rig.layout(), "Sheet1", 0, 0, d6.y);
  EXPECT_EQ(rig.last().second["range"], "A1,A2:B6");
}

TEST(GridPointer, TwoClicksWithin449MsBeginAnEditAt450TheySelectTwice) {
  struct Case {
    double gap;
    bool edits;
  };
  for (const Case& c : {Case{449, true}, Case{450, false}}) {
    SCOPED_TRACE(c.gap);
    GridRig rig;
    const tk::Vec2 at = rig.centre("C3");
    rig.press(at);
    rig.release(at);
    // The clock reading after the first release is the base the gap is measured from.
    const double first = testing::g_fake_now;
    rig.press(at);
    // The release frame adds 16 ms, so the second release lands exactly at first + gap: 449 edits
    // and 450 selects again.
    testing::g_fake_now = first + c.gap - 16;  // the next frame adds 16
    rig.release(at);
    EXPECT_EQ(rig.ui->editor.has_value(), c.edits);
    if (!c.edits) EXPECT_EQ(rig.selection(), "C3@C3");
  }
  // Shift on the second click never edits.
  GridRig rig;
  Modifiers shift;
  shift.shift = true;
  rig.click(rig.centre("C3"));
  // The second click comes within the window but holds Shift, and it still opens no editor.
  rig.click(rig.centre("C3"), shift);
  EXPECT_FALSE(rig.ui->editor.has_value());
}

TEST(GridPointer, HeaderClicksInAFormulaPointAtWholeLines) {
  GridRig rig;
  rig.ui->begin_cell_edit("=SUM(", false);
  rig.frame();
  const grid::GridLayout& l = rig.layout();
  // The centre of column C's header cell, half the header height above the cells.
  const tk::Vec2 col_c{(l.col_x(2) + l.col_x(3)) / 2, l.cells_top - l.col_header_height / 2};
  rig.click(col_c);
  ASSERT_TRUE(rig.ui->editor);
  EXPECT_EQ(rig.ui->editor->text, "=SUM(C:C");
  // Clicking the row header now replaces the pointed reference.
  const tk::Vec2 row5{l.cells_left - l.row_header_width / 2, (l.row_y(4) + l.row_y(5)) / 2};
  rig.click(row5);
  EXPECT_EQ(rig.ui->editor->text, "=SUM(5:5");
  // Pointing in a formula changes only the editor text, so the document selection stays A1.
  EXPECT_EQ(rig.selection(), "A1@A1");  // nothing selected meanwhile

  // Without an editor a header click selects the column.
  rig.ui->cancel_cell_edit();
  rig.frame();
  // The 1000 ms jump keeps this click from pairing with the previous header click as a double
  // click.
  testing::g_fake_now += 1000;
  rig.click(col_c);
  EXPECT_EQ(rig.selection(), "C:C@C1");
}

TEST(GridPointer, PointModeReferencesByKeysAndDrags) {
  GridRig rig;
  rig.ui->begin_cell_edit("=A1+", false);
  rig.ui->editor->row = 2;
  rig.ui->editor->col = 2;  // editing C3
  // Editing C3, the first downward step points at the cell below it, C4. Each later step moves
  // from the pointed cell, and the extend flag turns C5 into C5:D5.
  grid::offset_reference(*rig.ui, 1, 0, false);
  EXPECT_EQ(rig.ui->editor->text, "=A1+C4");
  grid::offset_reference(*rig.ui, 1, 0, false);
  EXPECT_EQ(rig.ui->editor->text, "=A1+C5");
  grid::offset_reference(*rig.ui, 0, 1, true);
  EXPECT_EQ(rig.ui->editor->text, "=A1+C5:D5");
  // Another sheet's name is quoted.
  rig.ui->editor->text = "=A1+";
  rig.ui->editor->caret = 4;
  rig.ui->editor->pointed_span.reset();
  // The target sheet differs from the edited one and its name holds a space, so it is written
  // quoted before '!'.
  EXPECT_TRUE(grid::point_reference(*rig.ui, 1, "Q1 Data", *RangeRef::parse("B:B")));
  EXPECT_EQ(rig.ui->editor->text, "=A1+'Q1 Data'!B:B");
  // After a reference that was typed, no operator: nothing goes in.
  rig.ui->editor->text = "=A1";
  rig.ui->editor->caret = 3;
  rig.ui->editor->pointed_span.reset();
  // The caret follows a typed reference with no operator, so pointing is refused and the text is
  // unchanged.
  EXPECT_FALSE(grid::point_reference(*rig.ui, 0, "Sheet1", *RangeRef::parse("C:C")));
  EXPECT_EQ(rig.ui->editor->text, "=A1");
}

TEST(GridPointer, ACellClickInAFormulaPointsAndADragStretchesTheReference) {
  GridRig rig;
  rig.ui->begin_cell_edit("=SUM(", false);
  rig.frame();
  rig.click(rig.centre("B2"));
  ASSERT_TRUE(rig.ui->editor);
  EXPECT_EQ(rig.ui->editor->text, "=SUM(B2");
  const tk::Vec2 d4 = rig.centre("D4"), b2 = rig.centre("B2");
  // Dragging from the pointed B2 to D4 stretches the reference to B2:D4. Dragging back to B2
  // shrinks it to the single cell again.
  grid::drag_select(*rig.ui, rig.layout(), "Sheet1", 0, d4.x, d4.y);
  EXPECT_EQ(rig.ui->editor->text, "=SUM(B2:D4");
  grid::drag_select(*rig.ui, rig.layout(), "Sheet1", 0, b2.x, b2.y);
  EXPECT_EQ(rig.ui->editor->text, "=SUM(B2");
  // Down arrow moves the pointed cell.
  rig.frame({KeyEvent{Key::ArrowDown, true, false, {}}});
  EXPECT_EQ(rig.ui->editor->text, "=SUM(B3");
  EXPECT_EQ(rig.selection(), "A1@A1");
}

TEST(GridPointer, LinksGoToReferencesOrAreRefused) {
  GridRig rig;
  // A target starting with "##" is handled inside the app as a go-to of the rest, B5, and is
  // journalled as edit.goTo.
  grid::open_link(*rig.ui, "##B5");
  EXPECT_EQ(rig.last(), (std::pair<std::string, nlohmann::json>{"edit.goTo", {{"reference", "B5"}}}));
  struct Case {
    const char* target;
    const char* message;
  };
  // Each refused target leaves a "Hyperlink" message with the reason: a scheme other than http,
  // https or mailto, a scheme with nothing after it, a network path with either kind of slash, or
  // a control character.
  const Case cases[] = {
      {"ftp://example.com", "Links of type \"ftp:\" aren't opened. Only http, https and mailto links are allowed."},
      {"https:", "Links of type \"https:\" aren't opened. Only http, https and mailto links are allowed."},
      {"//server/share", "Links to network locations aren't opened."},
      {"\\\\server\\share", "Links to network locations aren't opened."},
      {"http://a\x01b", "The link contains control characters."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    rig.ui->message.reset();
    grid::open_link(*rig.ui, c.target);
    ASSERT_TRUE(rig.ui->message);
    EXPECT_EQ(rig.ui->message->title, "Hyperlink");
    EXPECT_EQ(rig.ui->message->text, c.message);
  }
  // Autofit commands: the whole selection when a whole column holds the column.
  const std::vector<RangeRef> cols{*RangeRef::parse("C:E")};
  // Column index 2 lies inside the whole-column selection C:E, so the command is sent with no
  // parameters and applies to the selection. A single cell gives an explicit C:C, or 5:5 for row
  // index 4.
  EXPECT_EQ(grid::autofit_column_command(cols, 2).second, nlohmann::json::object());
  const std::vector<RangeRef> cell{*RangeRef::parse("C4")};
  EXPECT_EQ(grid::autofit_column_command(cell, 2).second, (nlohmann::json{{"cols", "C:C"}}));
  EXPECT_EQ(grid::autofit_row_command(cell, 4).second, (nlohmann::json{{"rows", "5:5"}}));
}

TEST(GridPointer, MergingRepeatedUndoOnlyWithinOneGesture) {
  GridRig rig;
  Document* d = rig.ui->engine().active_document();
  ASSERT_TRUE(rig.ui->engine().run_command_text("cell.set", {{"cell", "A1"}, {"input", "1"}}));
  ASSERT_TRUE(rig.ui->engine().run_command_text("cell.set", {{"cell", "A1"}, {"input", "2"}}));
  // Both steps were there before the gesture began: they stay two.
  grid::merge_repeated_undo(*rig.ui, d->undo.size());
  EXPECT_EQ(d->undo.size(), 2u);
  const size_t start = d->undo.size();
  ASSERT_TRUE(rig.ui->engine().run_command_text("cell.set", {{"cell", "A1"}, {"input", "3"}}));
  ASSERT_TRUE(rig.ui->engine().run_command_text("cell.set", {{"cell", "A1"}, {"input", "4"}}));
  // The two steps after start set the same cell, so they merge into one, and the depth goes from 4
  // to 3.
  grid::merge_repeated_undo(*rig.ui, start);
  EXPECT_EQ(d->undo.size(), 3u);
}

TEST(GridPointer, HoverTipsOnTheFillHandleAndTheFreezeHandles) {
  GridRig rig;
  const tk::Rect a1 = rig.layout().cell_rect(0, 0);
  // The pointer sits 2 points past A1's bottom-right corner, over the fill handle of the A1
  // selection.
  rig.frame({PointerMoved{a1.max.x + 2, a1.max.y + 2}});
  EXPECT_EQ(rig.ui->grid.hover_tip, "Drag to fill cells. Drag from inside a cell to select a range.");
  bool shown = false;
  for (const auto& [clip, s] : rig.ui->tk_shapes.layer(tk::Layer::Tooltip).shapes)
    if (const auto* t = std::get_if<tk::Text>(&s)) shown = shown || t->text == rig.ui->grid.hover_tip;
  EXPECT_TRUE(shown);
  const grid::GridLayout& l = rig.layout();
  // The pointer is near the top-left of the column header, over the freeze handle.
  rig.frame({PointerMoved{l.cells_left + 1, l.cells_top - l.col_header_height + 2}});
  EXPECT_EQ(rig.ui->grid.hover_tip, "Drag to freeze columns");
  rig.frame({PointerMoved{l.cells_left + 300, l.cells_top + 200}});
  EXPECT_TRUE(rig.ui->grid.hover_tip.empty());
  // Over the cells, the tip is cleared and the hovered cell is recorded instead.
  EXPECT_TRUE(rig.ui->grid.hover.set);
  EXPECT_EQ(rig.ui->grid.hover.col, l.col_at_x(l.cells_left + 300));
}

TEST(GridFrame, AnEmptySheetShowsBackgroundGridlinesHeadersAndSelection) {
  GridRig rig;
  const auto& shapes = rig.ui->tk_shapes.layer(tk::Layer::Background).shapes;
  const Palette& pal = Palette::of(false);
  size_t gridlines = 0, border = 0;
  bool letters = false, numbers = false, white = false;
  for (const auto& [clip, s] : shapes) {
    if (const auto* st = std::get_if<tk::Stroke>(&s)) gridlines += st->color == pal.gridline;
    if (const auto* r = std::get_if<tk::RectShape>(&s)) {
      border += r->fill == pal.selection_border;
      white = white || (r->fill == pal.sheet && r->rect.width() > 500);
    }
    if (const auto* t = std::get_if<tk::Text>(&s)) {
      letters = letters || t->text == "A";
      numbers = numbers || t->text == "1";
    }
  }
  EXPECT_TRUE(white);
  EXPECT_GT(gridlines, 20u);
  // The selection border rectangles count the four outline strips and the fill handle of the
  // default A1 selection.
  EXPECT_EQ(border, 5u);  // four outline strips and the fill handle of A1
  EXPECT_TRUE(letters);
  EXPECT_TRUE(numbers);
}

TEST(GridFrame, FrozenPanesMakeTwoOrFourPanesAndSeparators) {
  struct Case {
    uint32_t rows, cols;
    size_t panes;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{2, 0, 2}, Case{0, 3, 2}, Case{2, 3, 4}}) {
    SCOPED_TRACE(::testing::Message() << c.rows << "," << c.cols);
    GridRig rig;
    Document* d = rig.ui->engine().active_document();
    // The freeze is set on a copy of the workbook, which then replaces the document's book before
    // the next frame.
    auto book = std::make_shared<Workbook>(*d->book);
    book->sheet_mut(0)->freeze = std::make_pair(c.rows, c.cols);
    d->book = book;
    rig.frame();
    EXPECT_EQ(grid::frame_panes(rig.layout()).size(), c.panes);
    size_t separators = 0;
    for (const auto& [clip, s] : rig.ui->tk_shapes.layer(tk::Layer::Background).shapes)
      if (const auto* st = std::get_if<tk::Stroke>(&s)) separators += st->color == tk::Color::rgb(0x96, 0x96, 0x96);
    // Each frozen direction adds one separator stroke in the 0x96 grey.
    EXPECT_EQ(separators, size_t{c.rows > 0} + size_t{c.cols > 0});
  }
}

TEST(GridPointer, AnIdleGridAsksForNoRepaint) {
  GridRig rig;
  // Four frames first let anything pending at startup settle. After that, two idle frames must add
  // no repaint requests.
  for (int i = 0; i < 4; ++i) rig.frame();
  const int before = rig.driver.repaints_requested;
  rig.frame();
  rig.frame();
  EXPECT_EQ(rig.driver.repaints_requested, before);
}

}  // namespace
}  // namespace tabryn::ui
