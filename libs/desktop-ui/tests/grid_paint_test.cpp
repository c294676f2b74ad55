// Recorded grid frames without a GPU: the shapes that cell text, fills, merged areas, borders,
// comment triangles, the selection, the headers and the in-cell editor box leave in the painter.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tabryn/desktop_ui/grid.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/model/comment.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn::ui::grid {
namespace {

// Every Frame paint builds its layout on this 1200 by 700 area with no scroll, so A1:J20 lies
// inside it at scale 0.8.
constexpr tk::Rect kArea{{0, 0}, {1200, 700}};

// Both helpers dereference the parse result without a check, so they take only valid A1 text.
RangeRef rr(std::string_view a1) { return *RangeRef::parse(a1); }
CellRef cr(std::string_view a1) { return *CellRef::parse(a1); }

// Gives each test a fresh workbook. put writes into sheet 0, and paint lays out and paints that
// sheet's current state. The texts helpers then pick the Text shapes out of the recorded painter,
// each with the clip rectangle it was drawn under.
class Frame : public ::testing::Test {
 protected:
  Workbook wb = Workbook::make();
  Sheet& sh() { return *wb.sheet_mut(0); }
  // A given style is interned in the workbook's style table, and its index goes into the cell.
  // Without one, the cell gets index 0.
  void put(std::string_view a1, Value v, std::optional<Style> style = std::nullopt) {
    const CellRef c = cr(a1);
    sh().set_cell(c.row, c.col, Cell(std::move(v), style ? wb.styles.intern(*style) : 0));
  }
  // Paints A1:J20 (or the given block) and returns the painter.
  tk::Painter paint(uint32_t r0 = 0, uint32_t r1 = 19, uint32_t c0 = 0, uint32_t c1 = 9) {
    // The layout is rebuilt from the sheet on each paint and kept in the member. Sizes set before
    // the call therefore take effect, and expectations measure against the geometry the painter
    // used.
    layout = GridLayout::make(*wb.sheet(0), kArea, 0, 0);
    tk::Painter p;
    cf::CfStatsCache cache;
    // Uses the light palette and the same approximate width function the expectations use to
    // predict text positions. A new conditional-format stats cache is made for each paint.
    CellsPass pass{layout, wb, 0, *wb.sheet(0), cache, Palette::of(false), tk::approximate_text_width, nullptr, false};
    paint_cells(p, pass, r0, r1, c0, c1);
    return p;
  }
  // The clip rectangle is kept with each text because overflow, centre-across spans and filter
  // buttons show up as the clip's extents, not in the text itself.
  std::vector<std::pair<tk::Rect, tk::Text>> texts(const tk::Painter& p) {
    std::vector<std::pair<tk::Rect, tk::Text>> out;
    for (const auto& [clip, s] : p.shapes)
      if (const auto* t = std::get_if<tk::Text>(&s)) out.emplace_back(clip, *t);
    return out;
  }
  // Returns the first text shape equal to the whole needle. Counting repeats or matching parts of
  // a text needs texts().
  std::optional<std::pair<tk::Rect, tk::Text>> text_of(const tk::Painter& p, std::string_view needle) {
    for (auto& e : texts(p))
      if (e.second.text == needle) return e;
    return std::nullopt;
  }
  GridLayout layout;
};

TEST_F(Frame, NumbersAlignRightAndGeneralShortensBeforeHashes) {
  put("A1", Value::number(42));
  put("B1", Value::number(123456.789012));
  // Column sizes are in units: B at 62 fits about seven digits, C at 8 fits no digit, and D at 40
  // is too narrow for the fixed six-decimal format.
  sh().cols[1].size = 62;  // about 7 digits wide at zoom 100
  put("C1", Value::number(123456.789012));
  sh().cols[2].size = 8;
  Style fixed;
  fixed.num_fmt = std::make_shared<const std::string>("0.000000");
  put("D1", Value::number(123456.789012), fixed);
  sh().cols[3].size = 40;
  const tk::Painter p = paint();
  auto a1 = text_of(p, "42");
  ASSERT_TRUE(a1);
  // 11 points at 96/72 is 14.667 pixels, and times 0.8 that is 11.7333. A right-aligned number
  // ends 2.5 × scale, that is 2 points, left of its cell's right edge.
  const float s = 0.8f, size = 11 * 96.0f / 72.0f * s;
  const float w = tk::approximate_text_width("42", "cell", size);
  EXPECT_NEAR(a1->second.pos.x, layout.cell_rect(0, 0).max.x - 2.5f * s - w, 1e-3);
  EXPECT_NEAR(a1->second.size, 11.7333f, 1e-3);
  EXPECT_EQ(a1->second.family, "cell");
  // B1: General tries fewer characters first.
  bool shortened = false;
  // Either shortened General form is accepted: rounded to a whole number or to one decimal.
  for (auto& [clip, t] : texts(p)) shortened = shortened || t.text == "123457" || t.text == "123456.8";
  EXPECT_TRUE(shortened);
  // C1: no room for a single digit group: "#" fills the width.
  EXPECT_TRUE(text_of(p, "#"));
  // D1: a formatted number goes straight to "#".
  bool hashes = false;
  // Looks for a text of two or more characters made only of '#'.
  for (auto& [clip, t] : texts(p)) hashes = hashes || (t.text.size() > 1 && t.text.find_first_not_of('#') == std::string::npos);
  EXPECT_TRUE(hashes);
}

TEST_F(Frame, TextOverflowsIntoEmptyNeighboursAndStopsAtAFilledOne) {
  put("A1", Value::text("a long text that runs over several cells"));
  put("D1", Value::text("stop"));
  Style right;
  right.align.h = HAlign::Right;
  put("F2", Value::text("right aligned long text"), right);
  Style center;
  center.align.h = HAlign::Center;
  put("E3", Value::text("centred long text here!"), center);
  Style filled;
  filled.fill = {PatternType::Solid, Color::from_rgb(0xFFFF00), Color{}};
  filled.align.h = HAlign::Fill;
  put("A5", Value::text("filled cell text that is long"), filled);
  const tk::Painter p = paint();
  auto a1 = text_of(p, "a long text that runs over several cells");
  ASSERT_TRUE(a1);
  // D1 holds text, so A1's overflow stops at D1's left edge, col_x(3).
  EXPECT_NEAR(a1->first.max.x, layout.col_x(3), 1e-3);  // cut at D1
  // The taken neighbours' gridlines are covered by a white patch from A1's right edge.
  bool patch = false;
  // The patch starts one point left of B's left edge and ends one point left of D's left edge,
  // white on the light palette.
  for (const auto& [clip, s] : p.shapes)
    if (const auto* r = std::get_if<tk::RectShape>(&s))
      patch = patch || (std::abs(r->rect.min.x - (layout.col_x(1) - 1)) < 1e-3f &&
                        std::abs(r->rect.max.x - (layout.col_x(3) - 1)) < 1e-3f &&
                        r->fill == tk::Color::rgb(255, 255, 255));
  EXPECT_TRUE(patch);
  auto f2 = text_of(p, "right aligned long text");
  ASSERT_TRUE(f2);
  // Right-aligned text in F2 overflows leftwards only, so its clip still ends at F's right edge,
  // col_x(6).
  EXPECT_LT(f2->first.min.x, layout.col_x(5));                 // runs left
  EXPECT_NEAR(f2->first.max.x, layout.col_x(6), 1e-3);
  auto e3 = text_of(p, "centred long text here!");
  ASSERT_TRUE(e3);
  EXPECT_LT(e3->first.min.x, layout.col_x(4));
  EXPECT_GT(e3->first.max.x, layout.col_x(5));                 // both ways
  auto a5 = text_of(p, "filled cell text that is long");
  ASSERT_TRUE(a5);
  // A5 uses Fill alignment, so its clip ends at A's right edge.
  EXPECT_NEAR(a5->first.max.x, layout.col_x(1), 1e-3);  // Fill never overflows
}

TEST_F(Frame, WrapRotationAndSectionColours) {
  Style wrap;
  wrap.align.wrap = true;
  put("A1", Value::text("one two three four five six seven"), wrap);
  // Row 1 is made 80 units tall so the wrapped lines have room.
  sh().rows[0].size = 80;
  Style turned;
  turned.align.rotation = 90;
  put("B3", Value::text("up"), turned);
  Style red;
  red.num_fmt = std::make_shared<const std::string>("[Red]0");
  put("C5", Value::number(5), red);
  Style green;
  green.font.color = Color::from_rgb(0x00FF00);
  // The conditional rule matches non-blank cells and gives C5 a green font. The expectation below
  // shows that the number format's [Red] section wins over it.
  sh().cond_formats.push_back(CondFormat{{rr("C5")}, CfRule::NoBlanks{green}, 1, false});
  const tk::Painter p = paint();
  size_t rows = 0;
  for (auto& [clip, t] : texts(p))
    if (t.text.find("one") != std::string::npos || t.text.find("seven") != std::string::npos) ++rows;
  EXPECT_GE(rows, 2u);  // wrapped over more than one row
  auto b3 = text_of(p, "up");
  ASSERT_TRUE(b3);
  // A rotation of 90 degrees is drawn with an angle of −π/2.
  EXPECT_NEAR(b3->second.angle, -std::numbers::pi_v<float> / 2, 1e-5);
  auto c5 = text_of(p, "5");
  ASSERT_TRUE(c5);
  EXPECT_EQ(c5->second.color, tk::Color::rgb(255, 0, 0));  // the section colour beats the rule's green
}

TEST_F(Frame, CentreAcrossZerosTruthValuesCheckboxesAndFilterHeaders) {
  Style across;
  across.align.h = HAlign::CenterAcross;
  put("A1", Value::text("title"), across);
  // B1 and C1 are empty but carry the same CenterAcross style, which is what lets A1's text span
  // A1:C1.
  put("B1", Value(), across);  // an empty styled neighbour joins the span
  put("C1", Value(), across);
  put("A3", Value::boolean(true));
  Style box;
  box.num_fmt = std::make_shared<const std::string>("checkbox");
  put("A4", Value::boolean(false), box);
  put("A5", Value::number(0));
  sh().show_zeros = false;
  sh().autofilter = AutoFilter{rr("E7:F9"), {}};
  put("E7", Value::text("a header text much longer than its cell"));
  const tk::Painter p = paint();
  auto a1 = text_of(p, "title");
  ASSERT_TRUE(a1);
  EXPECT_NEAR(a1->first.max.x, layout.col_x(3), 1e-3);  // spans A1:C1
  const float w = tk::approximate_text_width("title", "cell", 11 * 96.0f / 72.0f * 0.8f);
  // The text is centred on the midpoint between A's left edge and D's left edge.
  EXPECT_NEAR(a1->second.pos.x, (layout.col_x(0) + layout.col_x(3)) / 2 - w / 2, 1e-3);
  auto a3 = text_of(p, "TRUE");
  ASSERT_TRUE(a3);
  const tk::Rect c3 = layout.cell_rect(2, 0);
  // A boolean is centred in its cell: the text's midpoint matches the cell's horizontal centre.
  EXPECT_NEAR(a3->second.pos.x + tk::approximate_text_width("TRUE", "cell", a3->second.size) / 2, (c3.min.x + c3.max.x) / 2, 1e-3);
  EXPECT_FALSE(text_of(p, "FALSE"));  // the checkbox cell shows no text
  EXPECT_FALSE(text_of(p, "0"));      // zeros hidden
  auto e7 = text_of(p, "a header text much longer than its cell");
  ASSERT_TRUE(e7);
  // E7 is a header of the autofilter range. Its text is clipped 16.666666 × 0.8 ≈ 13.33 points
  // short of the cell's right edge.
  EXPECT_NEAR(e7->first.max.x, layout.cell_rect(6, 4).max.x - 16.666666f * 0.8f, 1e-3);  // clear of the button
}

TEST_F(Frame, MergedAreasArePaintedOnceEvenWhenScrolledPartlyAway) {
  sh().merges.push_back(rr("B2:D4"));
  put("B2", Value::text("merged"));
  // Painting from row index 2 leaves B2, the merge's top-left cell, outside the painted rows. The
  // merged text and cover must still appear exactly once.
  for (uint32_t r0 : {0u, 2u}) {
    SCOPED_TRACE(r0);
    const tk::Painter p = paint(r0, 19, 0, 9);
    size_t n = 0;
    for (auto& [clip, t] : texts(p)) n += t.text == "merged";
    EXPECT_EQ(n, 1u);
    // The cover over the whole area, half a point in, hides the inner gridlines.
    const tk::Rect area{layout.cell_rect(1, 1).min, layout.cell_rect(3, 3).max};
    bool cover = false;
    for (const auto& [clip, s] : p.shapes)
      if (const auto* r = std::get_if<tk::RectShape>(&s))
        cover = cover || (r->rect.min.x == area.min.x + 0.5f && r->rect.max.y == area.max.y - 0.5f);
    EXPECT_TRUE(cover);
  }
}

TEST_F(Frame, BorderWidthsStayAtEveryZoomAndLaterCellsPaintOnTop) {
  Style thick, thin, medium;
  thick.borders.bottom = {BorderStyle::Thick, Color::from_rgb(0xFF0000)};
  thin.borders.top = {BorderStyle::Thin, Color{}};
  medium.borders.left = {BorderStyle::Medium, Color::from_theme(12, 0)};
  put("A1", Value::number(1), thick);
  put("A2", Value::number(2), thin);
  put("C1", Value::number(3), medium);
  // Expected widths are in points at every zoom: 3 for Thick, 2 for Medium, 1 for Thin. Strokes in
  // the gridline colour are skipped. The rest come in cell order row by row: A1, then C1, then A2.
  for (uint16_t zoom : {10, 50, 100, 200, 400}) {
    SCOPED_TRACE(zoom);
    sh().zoom = zoom;
    const tk::Painter p = paint(0, 3, 0, 3);
    std::vector<std::pair<float, tk::Color>> strokes;
    for (const auto& [clip, s] : p.shapes)
      if (const auto* st = std::get_if<tk::Stroke>(&s); st && st->color != Palette::of(false).gridline)
        strokes.emplace_back(st->width, st->color);
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_EQ(strokes[0], std::make_pair(3.0f, tk::Color::rgb(255, 0, 0)));  // A1's bottom
    EXPECT_EQ(strokes[1], std::make_pair(2.0f, tk::Color::rgb(0, 0, 0)));    // C1's left, theme 12 black
    EXPECT_EQ(strokes[2], std::make_pair(1.0f, tk::Color::rgb(0, 0, 0)));    // A2's top, later, on top
  }
}

TEST_F(Frame, BorderStylesDrawDotsDashesAndDoubles) {
  tk::Painter p;
  // A dotted line only 1.5 long has room for just its first dot.
  paint_border_line(p, {0, 0}, {1.5f, 0}, BorderStyle::Dotted, {});
  ASSERT_EQ(p.shapes.size(), 1u);  // one dot at the start
  EXPECT_TRUE(std::holds_alternative<tk::Circle>(p.shapes[0].second));
  p.shapes.clear();
  paint_border_line(p, {5, 0}, {5, 20}, BorderStyle::Double, {});
  ASSERT_EQ(p.shapes.size(), 2u);
  // A Double border becomes two parallel strokes 3 apart.
  EXPECT_FLOAT_EQ(std::get<tk::Stroke>(p.shapes[1].second).points[0].x - std::get<tk::Stroke>(p.shapes[0].second).points[0].x, 3);
  p.shapes.clear();
  paint_border_line(p, {0, 0}, {20, 0}, BorderStyle::MediumDashDot, {});
  const auto& dash = std::get<tk::Stroke>(p.shapes[0].second);
  // MediumDashDot draws a stroke 2 wide with a 4-on, 2-off dash pattern.
  EXPECT_EQ(dash.dash, (std::vector<float>{4, 2}));
  EXPECT_EQ(dash.width, 2);
}

TEST_F(Frame, CommentTrianglesScaleWithAFloor) {
  sh().comments[cr("B2")] = Comment{.threaded = true};
  struct Case {
    uint16_t zoom;
    float side;
  };
  // At zoom 100 the triangle's side is 4.8, which is 6 × 0.8, and at 200 it is 9.6. At 50 it is
  // 4.2 rather than the scaled 2.4, so a floor applies.
  for (const Case& c : {Case{100, 4.8f}, Case{50, 4.2f}, Case{200, 9.6f}}) {
    SCOPED_TRACE(c.zoom);
    sh().zoom = c.zoom;
    const tk::Painter p = paint(0, 5, 0, 5);
    std::optional<tk::Fill> tri;
    // The loop keeps the last Fill shape, so the triangle is taken as the last fill painted.
    for (const auto& [clip, s] : p.shapes)
      if (const auto* f = std::get_if<tk::Fill>(&s)) tri = *f;
    ASSERT_TRUE(tri);
    EXPECT_EQ(tri->color, tk::Color::rgb(0x88, 0x55, 0xC8));
    EXPECT_NEAR(tri->points[1].y - tri->points[0].y, c.side, 1e-4);
    EXPECT_NEAR(tri->points[0].x - tri->points[2].x, c.side, 1e-4);
  }
}

TEST_F(Frame, SelectionFillCutsOutTheActiveCell) {
  layout = GridLayout::make(*wb.sheet(0), kArea, 0, 0);
  // The selection is B2:D4, with C3 as the active cell and B2 as the anchor.
  Selection sel{{rr("B2:D4")}, cr("C3"), cr("B2")};
  tk::Painter p;
  const tk::Rect glide = layout.range_rect(sel.ranges[0]);
  // The rectangle passed in is the range's own rectangle, so the fills and outline are measured
  // against it.
  paint_selection(p, {layout, *wb.sheet(0), sel, glide, Palette::of(false)}, 0, 20, 0, 10);
  std::vector<tk::Rect> fills, borders;
  for (const auto& [clip, s] : p.shapes)
    if (const auto* r = std::get_if<tk::RectShape>(&s)) {
      if (r->fill == Palette::of(false).selection_fill) fills.push_back(r->rect);
      if (r->fill == tk::Color::rgb(16, 124, 65)) borders.push_back(r->rect);
    }
  // The selection fill leaves the active cell out by painting four pieces: the full-width bands
  // above and below it, then the parts left and right of it within its row.
  ASSERT_EQ(fills.size(), 4u);
  const tk::Rect act = layout.cell_rect(2, 2);
  EXPECT_EQ(fills[0], (tk::Rect{glide.min, {glide.max.x, act.min.y}}));  // above
  EXPECT_EQ(fills[1], (tk::Rect{{glide.min.x, act.max.y}, glide.max}));  // below
  EXPECT_EQ(fills[2], (tk::Rect{{glide.min.x, act.min.y}, {act.min.x, act.max.y}}));
  EXPECT_EQ(fills[3], (tk::Rect{{act.max.x, act.min.y}, {glide.max.x, act.max.y}}));
  // Four outline strips straddling the edge, then the fill handle's green square.
  ASSERT_EQ(borders.size(), 5u);
  // Each outline strip is 2 points thick, from 1.5 outside the range edge to 0.5 inside. The fill
  // handle is a 6 by 6 square centred on the range's bottom-right corner.
  EXPECT_EQ(borders[0], (tk::Rect{{glide.min.x - 1.5f, glide.min.y - 1.5f}, {glide.min.x + 0.5f, glide.max.y + 1.5f}}));
  EXPECT_EQ(borders[4], (tk::Rect{{glide.max.x - 3, glide.max.y - 3}, {glide.max.x + 3, glide.max.y + 3}}));

  // One selected cell: no fill at all.
  p.shapes.clear();
  Selection one = Selection::single_cell(1, 1);
  paint_selection(p, {layout, *wb.sheet(0), one, layout.cell_rect(1, 1), Palette::of(false)}, 0, 20, 0, 10);
  for (const auto& [clip, s] : p.shapes)
    if (const auto* r = std::get_if<tk::RectShape>(&s)) EXPECT_NE(r->fill, Palette::of(false).selection_fill);
}

TEST_F(Frame, HeadersShowTheLastRowAndColumnAndHighlightSelections) {
  // Scrolling by 16383 columns of 64 units and 1048575 rows of 20 units puts the last column and
  // row at the top-left, so the first pane ends at kLastRow and kLastCol.
  GridLayout far = GridLayout::make(*wb.sheet(0), kArea, 64.0f * 16383, 20.0f * 1048575);
  std::vector<Pane> panes = frame_panes(far);
  ASSERT_FALSE(panes.empty());
  EXPECT_EQ(panes[0].r1, kLastRow);
  EXPECT_EQ(panes[0].c1, kLastCol);
  tk::Painter p;
  const std::vector<RangeRef> sel{rr("B:B")};
  paint_headers(p, far, *wb.sheet(0), panes, sel, Palette::of(false), {});
  bool row = false, col = false;
  for (const auto& [clip, s] : p.shapes)
    if (const auto* t = std::get_if<tk::Text>(&s)) {
      row = row || t->text == "1048576";
      col = col || t->text == "XFD";
    }
  EXPECT_TRUE(row);
  EXPECT_TRUE(col);
  EXPECT_EQ(far.row_header_width, 63);  // seven digits

  // Whole column B: its header gets the full fill; every row header the plain highlight.
  layout = GridLayout::make(*wb.sheet(0), kArea, 0, 0);
  p.shapes.clear();
  // Column B is wholly selected. Its header gets header_full, and each row header, starting at the
  // header's left edge, gets header_hit.
  paint_headers(p, layout, *wb.sheet(0), frame_panes(layout), sel, Palette::of(false), {});
  const tk::Rect bcol{{layout.col_x(1), layout.cells_top - layout.col_header_height}, {layout.col_x(2), layout.cells_top}};
  bool full = false, row_hit = false;
  for (const auto& [clip, s] : p.shapes)
    if (const auto* r = std::get_if<tk::RectShape>(&s)) {
      full = full || (r->rect == bcol && r->fill == Palette::of(false).header_full);
      row_hit = row_hit || (r->fill == Palette::of(false).header_hit && r->rect.min.x == layout.cells_left - layout.row_header_width);
    }
  EXPECT_TRUE(full);
  EXPECT_TRUE(row_hit);
  // Header font sizes at three scales: 11.5 at 0.8, 16 at 3.2 and 8.625 at 0.08.
  EXPECT_FLOAT_EQ(header_font_size(0.8f), 11.5f);
  EXPECT_FLOAT_EQ(header_font_size(3.2f), 16);
  EXPECT_FLOAT_EQ(header_font_size(0.08f), 8.625f);
}

TEST_F(Frame, EditorBoxFitsTheTextAndNeverShrinksBelowTheCell) {
  // 80 units of width and 25 of height are 64 by 20 points at scale 0.8, so the box for an empty
  // A1 editor equals the cell.
  sh().cols[0].size = 80;  // 64 × 20 points on the screen at zoom 100
  sh().rows[0].size = 25;
  layout = GridLayout::make(*wb.sheet(0), kArea, 0, 0);
  EditorState e;
  auto box = editor_box(layout, wb, *wb.sheet(0), e, tk::approximate_text_width);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->box, layout.cell_rect(0, 0));
  EXPECT_NEAR(box->box.width(), 64, 1e-4);
  EXPECT_NEAR(box->box.height(), 20, 1e-4);
  // Edits A4 now. The default row there is 16 points, smaller than a box of three text lines.
  e.row = 3;
  e.text = "a\nb\nc";
  box = editor_box(layout, wb, *wb.sheet(0), e, tk::approximate_text_width);
  // Three lines of 11.7333 points at line height 1.3, plus 4, give about 49.76 points.
  EXPECT_NEAR(box->box.height(), 3 * 11 * 96.0f / 72.0f * 0.8f * 1.3f + 4, 1e-3);  // about 49.8
  e.text = "x\n";
  box = editor_box(layout, wb, *wb.sheet(0), e, tk::approximate_text_width);
  EXPECT_NEAR(box->box.height(), 3 * 11 * 96.0f / 72.0f * 0.8f * 1.3f + 4, 1e-3);  // a final line feed opens a line
  e.text = std::string(400, 'w');  // never past the cells' right edge
  box = editor_box(layout, wb, *wb.sheet(0), e, tk::approximate_text_width);
  EXPECT_FLOAT_EQ(box->box.max.x, layout.cells_right);
  Style yellow;
  yellow.fill = {PatternType::Solid, Color::from_rgb(0xFFFF00), Color{}};
  // The box takes the edited cell's solid fill, here A4's yellow.
  put("A4", Value::number(1), yellow);
  EXPECT_EQ(editor_box(layout, wb, *wb.sheet(0), e, tk::approximate_text_width)->fill, tk::Color::rgb(255, 255, 0));
  e.in_formula_bar = true;
  // While editing in the formula bar there is no in-cell box.
  EXPECT_FALSE(editor_box(layout, wb, *wb.sheet(0), e, tk::approximate_text_width));
}

TEST_F(Frame, HitAreas) {
  sh().autofilter = AutoFilter{rr("A1:C5"), {}};
  // Row 2 at 10 units is 8 points tall, too short for the filter button's usual height.
  sh().rows[1].size = 10;  // 8 points high
  layout = GridLayout::make(*wb.sheet(0), kArea, 0, 0);
  // A 16-point header cell: min(16 - 4 = 12, 16.666666 × 0.8 - 1.6) = 11.73.
  const tk::Rect b = filter_button_rect(layout, *wb.sheet(0), 0, 1);
  EXPECT_NEAR(b.width(), 16.666666f * 0.8f - 1.6f, 1e-4);
  EXPECT_FLOAT_EQ(b.max.x, layout.cell_rect(0, 1).max.x - 1.6f);
  // Row 2 is not the filter range's header row, so its button rectangle is empty.
  EXPECT_EQ(filter_button_rect(layout, *wb.sheet(0), 1, 1).width(), 0);  // no header cell
  EXPECT_TRUE(filter_button_hit(*wb.sheet(0), layout, b.max.x - 1, b.max.y - 1));
  EXPECT_FALSE(filter_button_hit(*wb.sheet(0), layout, b.min.x - 1, b.max.y - 1));

  const tk::Rect r{{100, 100}, {200, 150}};
  const std::vector<tk::Rect> panes{kArea};
  // A point 3 inside the rectangle's left edge misses the border band, and a point 3 outside hits
  // it.
  EXPECT_FALSE(on_rect_border(r, panes, 103, 125));
  EXPECT_TRUE(on_rect_border(r, panes, 97, 125));
  // The range grows along the axis the target lies farther beyond it. Row 2 is inside rows 1 to 2
  // while column 4 is 2 past C, so the columns grow. For row 5 and column 4, the row overshoot of
  // 3 beats the column's 2, so the rows grow.
  EXPECT_EQ(fill_drag_range(rr("B2:C3"), 2, 4), rr("B2:E3"));
  EXPECT_EQ(fill_drag_range(rr("B2:C3"), 8, 1), rr("B2:C9"));
  EXPECT_EQ(fill_drag_range(rr("B2:C3"), 5, 4), rr("B2:C6"));
  EXPECT_TRUE(whole_line_selected(std::vector<RangeRef>{rr("5:7")}, true, 4));
  // A5:XFC5 stops one column short of the last, so it is not a whole row.
  EXPECT_FALSE(whole_line_selected(std::vector<RangeRef>{rr("A5:XFC5")}, true, 4));

  // Border bands: 4 points on columns, 3 on rows.
  const float edge = layout.col_x(2);
  // 4 points right of B's right edge still finds column index 1; 4.1 points finds nothing.
  EXPECT_EQ(col_border_at(layout, edge + 4)->first, 1u);
  EXPECT_FALSE(col_border_at(layout, edge + 4.1f));
  const float bottom = layout.row_y(3);
  // Rows use a 3-point band, so 3 above row 3's bottom edge finds row index 2.
  EXPECT_EQ(row_border_at(layout, bottom - 3)->first, 2u);
  EXPECT_FALSE(row_border_at(layout, bottom + 3.1f));
}

}  // namespace
}  // namespace tabryn::ui::grid
