/*
 * Paints a fixed set of small vector icons, each laid out on a 16x16 unit grid and scaled to the
 * largest centred square in the target rect. paint_icon works out that square and builds a Pen
 * whose unit is side/16, with the caller's colour as ink and a faded copy as the faint colour.
 * draw switches on the id and issues lines, polygons, rects, circles and text through the Pen, in
 * grid units. icon_for_shape_name maps a short table of names, matched ignoring ASCII case, to
 * ids.
 */
#include "tabryn/desktop_ui/icons.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

namespace tabryn::ui::icons {
namespace {

using tk::Color;
using tk::Vec2;

// kNone has zero alpha: rect treats it as no outline, text treats it as a request for ink, and
// fills given kNone are fully transparent.
constexpr Color kBlue = Color::rgb(43, 124, 211), kGreen = Color::rgb(16, 124, 65), kOrange = Color::rgb(232, 125, 43),
                kRed = Color::rgb(209, 59, 47), kYellow = Color::rgb(242, 195, 46),
                kPaleBlue = Color::rgb(214, 230, 247), kPaleGreen = Color::rgb(198, 239, 206),
                kPaleRed = Color::rgb(255, 199, 206), kPink = Color::rgb(233, 138, 184),
                kDarkPink = Color::rgb(182, 78, 134), kPaleYellow = Color::rgb(255, 242, 168),
                kPurple = Color::rgb(136, 85, 200), kBrown = Color::rgb(200, 155, 92), kGrey = Color::rgb(138, 138, 138),
                kWhite = Color::rgb(255, 255, 255), kNone{};

// The default line factor, which becomes 1.15 pixels at the base size before width scaling.
constexpr float kThin = 1.15f;

// Grid units to pixels for one call.
struct Pen {
  // Holds the painter every shape goes to, the top-left of the icon square, and the number of
  // pixels per grid unit.
  tk::Painter& p;
  Vec2 origin;
  float u;
  // ink is the caller's colour; faint is its faded copy, used for secondary lines.
  Color ink, faint;

  // Maps grid units to pixels: with origin (10, 20) and u 1.5, grid point (8, 8) lands at (22,
  // 32).
  Vec2 at(float x, float y) const { return {origin.x + x * u, origin.y + y * u}; }
  // Line widths grow with the icon but at most to twice their factor.
  float width(float factor) const { return factor * std::clamp(u, 1.0f, 2.0f); }
  // Widths go through width(f), so kThin stays 1.15 pixels up to 16-pixel icons, becomes 1.725 at
  // 24 pixels and caps at 2.3 from 32 pixels up.
  void line(float x1, float y1, float x2, float y2, Color c, float f = kThin) const {
    p.line(at(x1, y1), at(x2, y2), width(f), c);
  }
  void line(float x1, float y1, float x2, float y2, float f = kThin) const { line(x1, y1, x2, y2, ink, f); }
  // Grid points are mapped one by one before the painter call.
  void poly(std::initializer_list<Vec2> pts, Color c, float f = kThin, bool closed = false) const {
    std::vector<Vec2> v;
    for (Vec2 q : pts) v.push_back(at(q.x, q.y));
    p.polyline(std::move(v), width(f), c, closed);
  }
  void fill(std::initializer_list<Vec2> pts, Color c) const {
    std::vector<Vec2> v;
    for (Vec2 q : pts) v.push_back(at(q.x, q.y));
    p.fill(std::move(v), c);
  }
  // Corners of radius 1 pixel and outlines 1 pixel wide at every size.
  void rect(float x, float y, float w, float h, Color fill, Color outline = kNone) const {
    // A fill of kNone gives an outline-only box.
    p.rect({at(x, y), at(x + w, y + h)}, 1, fill, outline.a ? 1.0f : 0.0f, outline);
  }
  // A white card outlined in ink.
  void page(float x, float y, float w, float h) const { rect(x, y, w, h, kWhite, ink); }
  // The radius is in grid units. Ring strokes default to 1 pixel and scale only when the caller
  // passes a width, as case 114 does.
  void disc(float x, float y, float r, Color c) const { p.circle(at(x, y), r * u, c); }
  void ring(float x, float y, float r, Color c, float stroke = 1) const { p.circle(at(x, y), r * u, kNone, stroke, c); }
  void text(const char* s, float size, float x, float y, const char* family = "cell", Color c = kNone) const {
    // The font size scales with u; a zero-alpha colour falls back to ink.
    p.text(at(x, y), s, family, size * u, c.a ? c : ink, true);
  }
  // A straight arrow: shaft and a filled head at (x2, y2).
  void arrow(float x1, float y1, float x2, float y2, Color c, float f = kThin) const {
    line(x1, y1, x2, y2, c, f);
    // The length is floored at 0.001, so coinciding endpoints do not divide by zero.
    float dx = x2 - x1, dy = y2 - y1, len = std::max(0.001f, std::sqrt(dx * dx + dy * dy));
    dx /= len;
    dy /= len;
    const float h = 2.2f, w = 1.5f;
    // The tip sits 0.6 past the end point and the base 2.2 back, with half-width 1.5. For an arrow
    // from (8, 4) to (8, 12), the head is (8, 12.6), (6.5, 9.8), (9.5, 9.8).
    fill({{x2 + dx * 0.6f, y2 + dy * 0.6f},
          {x2 - dx * h - dy * w, y2 - dy * h + dx * w},
          {x2 - dx * h + dy * w, y2 - dy * h - dx * w}},
         c);
  }
  // Draws one horizontal line from x1 to x2 at each listed y.
  void lines_at(std::initializer_list<float> ys, float x1, float x2, Color c, float f = kThin) const {
    for (float y : ys) line(x1, y, x2, y, c, f);
  }
  // A plus through the grid centre (8, 8).
  void cross(Color c) const {
    line(8, 2.5f, 8, 13.5f, c);
    line(2.5f, 8, 13.5f, 8, c);
  }
  // A white board with faint row and column rules, shared by cases 34 to 36.
  void grid_cells() const {
    rect(2, 3, 12, 10, kWhite, faint);
    line(2, 6.5f, 14, 6.5f, faint);
    line(2, 10, 14, 10, faint);
    line(6, 3, 6, 13, faint);
  }
};

// Draws icon id through d, in grid units; ids without a case draw nothing. Several ids share a
// case, sometimes with small differences chosen by id, and later shapes cover earlier ones.
void draw(const Pen& d, uint8_t id) {
  const Color ink = d.ink, faint = d.faint;
  switch (id) {
    case 0:
      // A brown board with a grey tab, then a white page with faint rules drawn over it.
      d.rect(3, 2.5f, 9, 12, kBrown);
      d.rect(5, 1.5f, 5, 2.5f, kGrey);
      d.page(6.5f, 6, 7.5f, 9);
      d.lines_at({8.5f, 10.5f, 12.5f}, 8, 12.5f, faint);
      break;
    case 1:
      // Two rings joined by crossing lines.
      d.ring(5, 12, 2, ink);
      d.ring(11, 12, 2, ink);
      d.line(6.2f, 10.4f, 11.5f, 2);
      d.line(9.8f, 10.4f, 4.5f, 2);
      break;
    case 2:
      // Two offset pages, the second drawn over the first.
      d.page(2.5f, 2.5f, 7.5f, 9);
      d.page(6, 5.5f, 7.5f, 9);
      break;
    case 3:
      // A yellow bar, a bent connector and a solid block below it.
      d.rect(3, 2, 10, 4, kYellow, ink);
      d.poly({{8, 6}, {8, 8}, {5, 8.5f}, {5, 10}}, ink);
      d.rect(4, 10, 2, 4.5f, ink);
      break;
    case 4: d.text("B", 12, 8, 8.5f, "cell-bold"); break;
    case 5: d.text("I", 12, 8, 8.5f, "cell-italic"); break;
    case 6:
      // A letter with a rule beneath it; case 7 instead strikes a line through its text.
      d.text("U", 11, 8, 7.5f);
      d.line(3.5f, 14, 12.5f, 14);
      break;
    case 7:
      d.text("ab", 10, 8, 8);
      d.line(2, 8.5f, 14, 8.5f);
      break;
    case 8:
      // A faint box and cross with one heavier ink line along the bottom; case 9 draws both box
      // and cross in ink.
      d.rect(2.5f, 2.5f, 11, 11, kNone, faint);
      d.cross(faint);
      d.line(2.5f, 13.5f, 13.5f, 13.5f, ink, 1.6f);
      break;
    case 9:
      d.rect(2.5f, 2.5f, 11, 11, kNone, ink);
      d.cross(ink);
      break;
    case 10:
      // Dots at six positions along each of the four edges, giving a dotted square.
      for (float t : {2.5f, 4.7f, 6.9f, 9.1f, 11.3f, 13.5f}) {
        d.disc(t, 2.5f, 0.4f, faint);
        d.disc(t, 13.5f, 0.4f, faint);
        d.disc(2.5f, t, 0.4f, faint);
        d.disc(13.5f, t, 0.4f, faint);
      }
      break;
    case 11:
    case 12:
      d.cross(faint);
      // A faint cross inside a closed square whose outline factor is 1.2 for id 11 and 2.2 for id
      // 12.
      d.poly({{2.5f, 2.5f}, {13.5f, 2.5f}, {13.5f, 13.5f}, {2.5f, 13.5f}}, ink, id == 11 ? 1.2f : 2.2f, true);
      break;
    case 13:
      d.fill({{3, 7}, {7.5f, 2.5f}, {12, 7}, {7.5f, 11.5f}}, kWhite);
      d.poly({{3, 7}, {7.5f, 2.5f}, {12, 7}, {7.5f, 11.5f}}, ink, 1.1f, true);
      d.disc(13.5f, 10, 1.2f, ink);
      break;
    case 14:
      d.text("A", 11, 8, 7);
      d.rect(2.5f, 12, 11, 2.5f, kRed);
      break;
    case 15:
      // Three lines under a faint top rule. Case 16 draws a similar set in the middle, and case 17
      // sets it above a faint bottom rule.
      d.line(2, 1.5f, 14, 1.5f, faint);
      d.line(3, 3, 13, 3);
      d.line(4, 5.5f, 12, 5.5f);
      d.line(3, 8, 13, 8);
      break;
    case 16:
      d.line(3, 5.5f, 13, 5.5f);
      d.line(4, 8, 12, 8);
      d.line(3, 10.5f, 13, 10.5f);
      break;
    case 17:
      d.line(2, 14.5f, 14, 14.5f, faint);
      d.line(3, 8, 13, 8);
      d.line(4, 10.5f, 12, 10.5f);
      d.line(3, 13, 13, 13);
      break;
    case 18:
    case 19:
    case 20: {
      // Short lines are 8 long and start at 2, 4 or 6. Id 18 sets them at 2 to 10, id 19 at 4 to
      // 12 and id 20 at 6 to 14, between full-width lines.
      const float a = id == 18 ? 2 : id == 19 ? 4 : 6;
      d.line(2, 3.5f, 14, 3.5f);
      d.line(a, 6.5f, a + 8, 6.5f);
      d.line(2, 9.5f, 14, 9.5f);
      d.line(a, 12.5f, a + 8, 12.5f);
      break;
    }
    case 21:
      // Small text with a blue arrow rising to the upper right.
      d.text("ab", 8.5f, 6, 9);
      d.arrow(10, 13, 13.5f, 3.5f, kBlue);
      break;
    case 22:
    case 23:
      d.line(2, 3.5f, 14, 3.5f);
      d.line(7, 6.5f, 14, 6.5f);
      d.line(7, 9.5f, 14, 9.5f);
      d.line(2, 12.5f, 14, 12.5f);
      // For id 22 the triangle's apex is at x 2, pointing left; for id 23 it is at x 5, pointing
      // right.
      if (id == 22) d.fill({{2, 8}, {5, 5.8f}, {5, 10.2f}}, kBlue);
      else d.fill({{5, 8}, {2, 5.8f}, {2, 10.2f}}, kBlue);
      break;
    case 24:
      d.line(2, 3.5f, 14, 3.5f);
      d.line(2, 12.5f, 7, 12.5f);
      // Calls the painter directly, so this path's 1.1 width is in pixels and does not grow with
      // the icon.
      d.p.polyline({d.at(2, 8), d.at(12, 8), d.at(13.5f, 9.5f), d.at(12, 11), d.at(9.5f, 11)}, 1.1f, kBlue);
      d.fill({{8, 11}, {10, 9.5f}, {10, 12.5f}}, kBlue);
      break;
    case 25:
      // A box with a blue shaft and a filled head at each end.
      d.rect(1.5f, 3.5f, 13, 9, kNone, ink);
      d.line(4.5f, 8, 11.5f, 8, kBlue);
      d.fill({{3, 8}, {5, 6.5f}, {5, 9.5f}}, kBlue);
      d.fill({{13, 8}, {11, 6.5f}, {11, 9.5f}}, kBlue);
      break;
    case 26: d.text("$", 12, 8, 8.5f); break;
    case 27: d.text("%", 11, 8, 8.5f); break;
    case 28: d.text(",", 14, 8, 7, "cell-bold"); break;
    case 29:
      // Two text sizes with an arrow pointing right; case 30 swaps the texts and points the arrow
      // left.
      d.text(".0", 6.5f, 5, 5);
      d.text(".00", 6.5f, 10, 11);
      d.arrow(2.5f, 12, 5.5f, 12, kBlue);
      break;
    case 30:
      d.text(".00", 6.5f, 6, 5);
      d.text(".0", 6.5f, 11, 11);
      d.arrow(5.5f, 12, 2.5f, 12, kBlue);
      break;
    case 31:
      // Three coloured bars of growing length on a white card.
      d.rect(2, 2, 12, 12, kWhite, faint);
      d.rect(3, 3.5f, 4, 2.5f, kRed);
      d.rect(3, 7, 7, 2.5f, kYellow);
      d.rect(3, 10.5f, 10, 2.5f, kBlue);
      break;
    case 32:
      // A card with a blue header band, a pale blue row and faint column rules.
      d.rect(2, 2.5f, 12, 11, kWhite, faint);
      d.rect(2, 2.5f, 12, 3, kBlue);
      d.rect(2, 8, 12, 2.5f, kPaleBlue);
      d.line(6, 5.5f, 6, 13.5f, faint);
      d.line(10, 5.5f, 10, 13.5f, faint);
      break;
    case 33:
      // Pale green and pale red boxes, each crossed by a line of its matching strong colour.
      d.rect(2, 3, 12, 4.5f, kPaleGreen, faint);
      d.rect(2, 8.5f, 12, 4.5f, kPaleRed, faint);
      d.line(4, 5.25f, 12, 5.25f, kGreen);
      d.line(4, 10.75f, 12, 10.75f, kRed);
      break;
    case 34:
      d.grid_cells();
      // Cells with a highlighted block and a green plus at the top-left.
      d.rect(6, 6.5f, 8, 3.5f, kPaleBlue, kBlue);
      d.line(3.5f, 1.5f, 3.5f, 5.5f, kGreen, 1.6f);
      d.line(1.5f, 3.5f, 5.5f, 3.5f, kGreen, 1.6f);
      break;
    case 35:
      d.grid_cells();
      // Cells with a red cross over the middle.
      d.line(8, 6, 12, 10, kRed, 1.6f);
      d.line(12, 6, 8, 10, kRed, 1.6f);
      break;
    case 36:
      d.grid_cells();
      d.rect(6, 6.5f, 8, 3.5f, kPaleBlue);
      break;
    case 37: d.text("\xCE\xA3", 13, 8, 8); break;
    case 38:
      d.rect(4, 2, 8, 12, kWhite, faint);
      // A card with a downward blue arrow.
      d.arrow(8, 4, 8, 12, kBlue);
      break;
    case 39:
      // Two pink quads sharing an edge.
      d.fill({{2, 10}, {8, 4}, {11, 7}, {5, 13}}, kPink);
      d.fill({{8, 4}, {10, 2}, {14, 6}, {11, 7}}, kDarkPink);
      break;
    case 40:
      d.text("A", 6, 4.5f, 4.5f);
      d.text("Z", 6, 4.5f, 11.5f);
      d.arrow(8.5f, 3, 8.5f, 13, kBlue);
      // A faint closed outline beside the letters and the arrow.
      d.poly({{10.5f, 3}, {14.5f, 3}, {13, 6}, {13, 9}, {12, 9}, {12, 6}}, faint, kThin, true);
      break;
    case 41:
    case 91:
    case 102:
      // A ring with a thicker line running off to the lower right, shared by ids 41, 91 and 102.
      d.ring(6.5f, 6.5f, 4, ink);
      d.line(9.5f, 9.5f, 14, 14, ink, 1.6f);
      break;
    case 42:
    case 43: {
      const bool left = id == 42;
      // x mirrors about the grid's vertical centre, so id 43 is id 42 flipped: x(4) is 4 for id 42
      // and 12 for id 43. The polyline goes straight to the painter, so its 1.2 width is in
      // pixels.
      auto x = [left](float v) { return left ? v : 16 - v; };
      d.p.polyline({d.at(x(4), 7), d.at(x(9), 5), d.at(x(12.5f), 7), d.at(x(13), 10.5f), d.at(x(11), 13)}, 1.2f, ink);
      d.fill({{x(2), 7.5f}, {x(6), 4}, {x(6), 9.5f}}, ink);
      break;
    }
    case 44:
      // Three outline boxes: one square and two smaller boxes inside it.
      d.rect(2.5f, 2.5f, 11, 11, kNone, ink);
      d.rect(5, 2.5f, 6, 4, kNone, ink);
      d.rect(4.5f, 9, 7, 4.5f, kNone, ink);
      break;
    case 45:
      // A peak over a box open at the top.
      d.poly({{2, 8}, {8, 2.5f}, {14, 8}}, ink, 1.2f);
      d.poly({{4, 6.5f}, {4, 13.5f}, {12, 13.5f}, {12, 6.5f}}, ink, 1.2f);
      break;
    case 46:
      // Three dots in a row.
      d.disc(4, 8, 1, ink);
      d.disc(8, 8, 1, ink);
      d.disc(12, 8, 1, ink);
      break;
    // Chevrons pointing down and up; cases 53 and 54 point left and right.
    case 47: d.poly({{4.5f, 6.5f}, {8, 10}, {11.5f, 6.5f}}, ink, 1.2f); break;
    case 48: d.poly({{4.5f, 10}, {8, 6.5f}, {11.5f, 10}}, ink, 1.2f); break;
    case 49:
      d.line(4, 4, 12, 12, ink, 1.3f);
      d.line(12, 4, 4, 12, ink, 1.3f);
      break;
    case 50: d.poly({{3, 8.5f}, {6.5f, 12}, {13, 4.5f}}, ink, 1.3f); break;
    case 51: d.text("fx", 10.5f, 8, 8, "cell-italic"); break;
    case 52:
      d.line(8, 3, 8, 13, ink, 1.3f);
      d.line(3, 8, 13, 8, ink, 1.3f);
      break;
    case 53: d.poly({{10, 4}, {6, 8}, {10, 12}}, ink, 1.2f); break;
    case 54: d.poly({{6, 4}, {10, 8}, {6, 12}}, ink, 1.2f); break;
    case 55:
    case 92:
    case 105:
      // A box split into a 3x3 grid, shared by ids 55, 92 and 105.
      d.rect(2, 2.5f, 12, 11, kNone, ink);
      d.line(6, 2.5f, 6, 13.5f);
      d.line(10, 2.5f, 10, 13.5f);
      d.line(2, 6.2f, 14, 6.2f);
      d.line(2, 9.8f, 14, 9.8f);
      break;
    case 56:
    case 97:
      // A tall outline with three faint rules, shared by ids 56 and 97.
      d.rect(3.5f, 1.5f, 9, 13, kNone, ink);
      d.lines_at({5, 7.5f, 10}, 5.5f, 10.5f, faint);
      break;
    case 57:
      d.rect(2.5f, 2, 11, 12, kNone, ink);
      d.line(2.5f, 8, 13.5f, 8, kBlue, 1.6f);
      break;
    case 58: d.line(3, 8, 13, 8, ink, 1.3f); break;
    case 59:
    case 60:
      // A card with a header band, blue for id 59 and green for id 60; id 60 also adds an orange
      // triangle.
      d.page(2, 2.5f, 12, 11);
      d.rect(2, 2.5f, 12, 3, id == 59 ? kBlue : kGreen);
      d.line(6, 2.5f, 6, 13.5f, faint);
      d.line(2, 9.5f, 14, 9.5f, faint);
      if (id == 60) d.fill({{9, 7}, {12.5f, 7}, {12.5f, 10.5f}}, kOrange);
      break;
    case 61:
    case 62:
      // Faint axes with three coloured bars; ids 61 and 62 draw the same picture.
      d.poly({{2, 2}, {2, 14}, {14, 14}}, faint);
      d.rect(3, 8, 2.5f, 6, kBlue);
      d.rect(6.8f, 4, 2.5f, 10, kGreen);
      d.rect(10.6f, 6, 2.5f, 8, kOrange);
      break;
    case 63:
    case 73:
      d.poly({{2, 2}, {2, 14}, {14, 14}}, faint);
      // Faint axes with a blue polyline, shared by ids 63 and 73.
      d.poly({{3, 11}, {6, 7}, {9, 9}, {13.5f, 3.5f}}, kBlue, 1.5f);
      break;
    case 64:
      d.disc(8, 8, 6, kBlue);
      // A blue disc with an orange wedge whose outer points lie about 6 from the centre, on the
      // disc's edge.
      d.fill({{8, 8}, {8, 2}, {11, 2.8f}, {13.2f, 5}, {14, 8}}, kOrange);
      break;
    case 65:
      d.poly({{2, 2}, {2, 14}, {14, 14}}, ink);
      // Axes in ink with five blue dots.
      for (Vec2 q : {Vec2{5, 11}, Vec2{7, 8}, Vec2{9.5f, 9.5f}, Vec2{11, 5}, Vec2{13, 4}}) d.disc(q.x, q.y, 1.1f, kBlue);
      break;
    case 66:
      d.rect(2, 3, 12, 10, kPaleBlue, ink);
      // A pale blue frame with a green polygon and a yellow disc.
      d.fill({{2.5f, 12.5f}, {6.5f, 7}, {9, 10}, {10.5f, 8.5f}, {13.5f, 12.5f}}, kGreen);
      d.disc(11, 5.5f, 1.2f, kYellow);
      break;
    case 67:
      d.disc(5.5f, 5.5f, 3.5f, kBlue);
      d.rect(7, 7, 7, 7, kOrange);
      break;
    case 68:
      d.rect(2, 8, 6, 4, kNone, ink);
      d.rect(8, 4, 6, 4, kNone, ink);
      d.line(5, 10, 11, 6, ink, 1.2f);
      break;
    case 69:
    case 70:
      // A box with a tail at the lower left, filled white for id 69 and pale yellow for id 70,
      // then outlined along the same points.
      d.fill({{2, 3}, {14, 3}, {14, 11}, {7, 11}, {4, 14}, {4, 11}, {2, 11}}, id == 69 ? kWhite : kPaleYellow);
      d.poly({{2, 3}, {14, 3}, {14, 11}, {7, 11}, {4, 14}, {4, 11}, {2, 11}}, ink, 1.1f, true);
      break;
    case 71:
      d.rect(2, 3, 12, 10, kNone, ink);
      d.text("A", 8, 8, 8);
      break;
    case 72: d.text("\xCE\xA9", 12, 8, 8); break;
    case 74:
      d.rect(2, 2, 12, 12, kNone, ink);
      d.poly({{4.5f, 8}, {7, 10.5f}, {11.5f, 5.5f}}, ink, 1.4f);
      break;
    case 75: d.text("fx", 11, 8, 8, "cell-italic"); break;
    case 76:
      d.rect(1.5f, 4, 13, 8, kNone, ink);
      d.text("ab", 8, 8, 8);
      break;
    case 77:
      d.disc(4, 12, 1.6f, kBlue);
      d.disc(12, 4, 1.6f, kBlue);
      d.arrow(5.2f, 10.8f, 10.3f, 5.7f, kBlue, 1.2f);
      break;
    // An outline with a faint top panel and two rows of three dots.
    case 78:
      d.rect(3, 1.5f, 10, 13, kNone, ink);
      d.rect(4.5f, 3, 7, 3, faint);
      for (float y : {8.5f, 11.5f})
        for (float x : {5.5f, 8.0f, 10.5f}) d.disc(x, y, 0.8f, ink);
      break;
    // A single ink polygon narrowing from a wide top.
    case 79: d.fill({{2, 3}, {14, 3}, {9.5f, 8.5f}, {9.5f, 13.5f}, {6.5f, 12}, {6.5f, 8.5f}}, ink); break;
    case 80:
    case 81:
      // The letter order swaps between ids 80 and 81, while the arrow always points down.
      d.text(id == 80 ? "A" : "Z", 6.5f, 5, 4.5f);
      d.text(id == 80 ? "Z" : "A", 6.5f, 5, 11.5f);
      d.arrow(11, 3, 11, 13, kBlue);
      break;
    case 82:
      d.page(2, 2, 9, 4);
      // Two pages with a red cross at the lower right.
      d.page(5, 7, 9, 4);
      d.line(9.5f, 11, 13.5f, 15, kRed, 1.4f);
      d.line(13.5f, 11, 9.5f, 15, kRed, 1.4f);
      break;
    case 83:
      d.rect(1.5f, 3, 5.5f, 10, kNone, ink);
      d.rect(9, 3, 5.5f, 10, kNone, ink);
      // Two outline panels with a blue triangle pointing right at the second one.
      d.fill({{9, 8}, {7, 6.5f}, {7, 9.5f}}, kBlue);
      break;
    case 84:
      d.rect(2, 3, 12, 10, kNone, ink);
      d.poly({{4.5f, 8}, {7, 10.5f}, {11.5f, 5.5f}}, kGreen, 1.4f);
      break;
    case 85:
    case 86:
    case 87:
      d.poly({{3, 3}, {3, 13}, {6, 13}}, ink);
      d.lines_at({4, 7, 10}, 7, 14, faint);
      // The marker varies by id: a plus for id 85 and a glyph string at the top-left for id 86,
      // both bold, and a glyph string at the bottom-right for id 87.
      if (id == 85) d.text("+", 6, 3, 2.5f, "cell-bold", kBlue);
      else if (id == 86) d.text("\xE2\x88\x92", 6, 3, 2.5f, "cell-bold", kBlue);
      else d.text("\xCE\xA3", 6, 11, 13, "cell", kBlue);
      break;
    case 88:
      // A yellow body with an arched polyline above it.
      d.rect(3.5f, 7, 9, 7, kYellow, ink);
      d.poly({{5.5f, 7}, {5.5f, 4}, {8, 2}, {10.5f, 4}, {10.5f, 7}}, ink, 1.2f);
      break;
    case 89:
      d.text("abc", 7, 7, 6);
      d.poly({{6, 11.5f}, {8.5f, 14}, {13.5f, 9}}, kGreen, 1.4f);
      break;
    case 90:
      d.rect(2, 2.5f, 12, 11, kNone, ink);
      // Pale header-row and header-column bands with blue dividing lines.
      d.rect(2, 2.5f, 12, 3, kPaleBlue);
      d.rect(2, 2.5f, 3.5f, 11, kPaleBlue);
      d.line(2, 5.5f, 14, 5.5f, kBlue, 1.2f);
      d.line(5.5f, 2.5f, 5.5f, 13.5f, kBlue, 1.2f);
      break;
    case 93:
      // Four coloured squares in a 2x2 layout.
      d.rect(2, 2, 5.5f, 5.5f, kBlue);
      d.rect(8.5f, 2, 5.5f, 5.5f, kOrange);
      d.rect(2, 8.5f, 5.5f, 5.5f, kGreen);
      d.rect(8.5f, 8.5f, 5.5f, 5.5f, kPurple);
      break;
    case 94:
      d.rect(3, 1.5f, 10, 13, kNone, ink);
      d.rect(5, 3.5f, 6, 9, kNone, kBlue);
      break;
    case 95:
      d.rect(2, 4, 8, 10, kNone, ink);
      // The white-filled box is drawn second, so it covers part of the first.
      d.rect(6, 2, 8, 6, kWhite, kBlue);
      break;
    case 96:
      d.rect(2, 2.5f, 12, 8, kNone, ink);
      d.lines_at({5, 8}, 6, 12, faint);
      // A box with faint rules and a blue arrow pointing left beneath it.
      d.arrow(13, 13, 3.5f, 13, kBlue, 1.4f);
      break;
    case 98:
      d.rect(2.5f, 2.5f, 11, 11, kNone, faint);
      d.poly({{4, 4}, {10, 4}, {10, 10}, {4, 10}}, kBlue, 1.4f, true);
      break;
    case 99:
      d.rect(2, 2, 12, 12, kNone, ink);
      d.poly({{4.5f, 5.5f}, {7, 8}, {4.5f, 10.5f}}, kGreen, 1.3f);
      d.line(8, 11, 11.5f, 11);
      break;
    case 100:
      d.fill({{3, 11}, {10.5f, 3.5f}, {12.5f, 5.5f}, {5, 13}, {2.5f, 13.5f}}, kBlue);
      d.line(2, 14.5f, 14, 14.5f);
      break;
    case 101:
      // An open box with an upward shaft and an open arrowhead.
      d.poly({{5.5f, 6}, {3, 6}, {3, 14}, {13, 14}, {13, 6}, {10.5f, 6}}, ink, 1.2f);
      d.poly({{8, 10}, {8, 2}}, ink, 1.2f);
      d.poly({{5.5f, 4.5f}, {8, 2}, {10.5f, 4.5f}}, ink, 1.2f);
      break;
    case 103:
      d.ring(8, 8, 5, ink);
      // A ring with a filled centre dot.
      d.disc(8, 8, 2, ink);
      break;
    case 104:
      d.ring(8, 8, 5.5f, ink);
      // The fill points lie on a circle of radius 5.5 from the top (8, 2.5) round the right to the
      // bottom (8, 13.5), so the right half of the ring is filled.
      d.fill({{8, 2.5f}, {10.1f, 2.9f}, {11.9f, 4.1f}, {13.1f, 5.9f}, {13.5f, 8}, {13.1f, 10.1f}, {11.9f, 11.9f},
              {10.1f, 13.1f}, {8, 13.5f}},
             ink);
      break;
    case 106:
      // Three small squares, each followed by a line.
      for (float y : {3.0f, 7.0f, 11.0f}) d.rect(2.5f, y, 2, 2, ink);
      d.lines_at({4, 8, 12}, 6.5f, 13.5f, ink);
      break;
    case 107:
      // A green square with a white inset crossed by green lines.
      d.rect(2, 2, 12, 12, kGreen);
      d.rect(4, 4, 8, 8, kWhite);
      d.line(6, 6, 10, 10, kGreen);
      d.line(10, 6, 6, 10, kGreen);
      break;
    case 108: d.fill({{1.5f, 3}, {6, 3}, {7.5f, 4.5f}, {14.5f, 4.5f}, {14.5f, 13}, {1.5f, 13}}, kYellow); break;
    case 109:
    case 110:
      d.rect(3.5f, 1.5f, 9, 13, kNone, ink);
      // A blue bar at the top for id 109 or at the bottom for id 110, with faint rules in the
      // rest.
      if (id == 109) {
        d.rect(4.5f, 2.5f, 7, 2.5f, kBlue);
        d.lines_at({7, 9.5f}, 5.5f, 10.5f, faint);
      } else {
        d.rect(4.5f, 11, 7, 2.5f, kBlue);
        d.lines_at({4.5f, 7}, 5.5f, 10.5f, faint);
      }
      break;
    case 111:
    case 112:
      // Id 112 adds a faint rectangle; it is drawn first, so it shows only where the page does not
      // cover it.
      if (id == 112) d.rect(5.5f, 1, 8.5f, 11.5f, kNone, faint);
      d.page(2.5f, 3, 8.5f, 12);
      d.lines_at({6, 8, 10, 12}, 4, 9.5f, kBlue);
      break;
    case 113:
      d.page(2, 3, 12, 11);
      d.rect(2, 3, 12, 3, kBlue);
      // Five small ink squares in two rows under a blue header.
      for (Vec2 q : {Vec2{3.9f, 7.9f}, Vec2{6.9f, 7.9f}, Vec2{9.9f, 7.9f}, Vec2{3.9f, 10.9f}, Vec2{6.9f, 10.9f}})
        d.rect(q.x, q.y, 1.4f, 1.4f, ink);
      break;
    case 114:
      // The ring's stroke is scaled through width, unlike the other rings, whose stroke stays 1
      // pixel.
      d.ring(8, 8, 6, ink, d.width(kThin));
      d.poly({{8, 4.5f}, {8, 8}, {10.5f, 9.5f}}, kBlue);
      break;
    case 115:
      // A white page with a cut corner, its outline, and the fold drawn as an open polyline.
      d.fill({{3, 1.5f}, {10, 1.5f}, {13, 4.5f}, {13, 14.5f}, {3, 14.5f}}, kWhite);
      d.poly({{3, 1.5f}, {10, 1.5f}, {13, 4.5f}, {13, 14.5f}, {3, 14.5f}}, ink, kThin, true);
      d.poly({{10, 1.5f}, {10, 4.5f}, {13, 4.5f}}, ink);
      d.line(5, 8, 11, 8, kBlue, 1.4f);
      d.line(5, 11, 11, 11, faint);
      break;
    case 116:
      d.ring(8, 8, 6.5f, ink);
      // A ring with a left-pointing arrow inside.
      d.line(11, 8, 5, 8, ink, 1.2f);
      d.poly({{7.5f, 5.5f}, {5, 8}, {7.5f, 10.5f}}, ink, 1.2f);
      break;
    case 117:
      // The path re-traces the top edge to reach the fold, and the next line closes the fold.
      d.poly({{3, 1.5f}, {9.5f, 1.5f}, {13, 5}, {13, 14.5f}, {3, 14.5f}, {3, 1.5f}, {9.5f, 1.5f}, {9.5f, 5}}, ink, 1.1f);
      d.line(9.5f, 5, 13, 5, ink, 1.1f);
      break;
    case 118:
      // Two open polylines; the second forms a slanted front panel.
      d.poly({{1.5f, 13}, {1.5f, 3}, {6, 3}, {7.5f, 4.5f}, {12.5f, 4.5f}, {12.5f, 7}}, ink, 1.1f);
      d.poly({{1.5f, 13}, {4, 7}, {14.5f, 7}, {12, 13}, {1.5f, 13}}, ink, 1.1f);
      break;
    case 119:
      d.ring(8, 8, 6.5f, ink);
      // A ring with a vertical bar and a dot above it.
      d.line(8, 7, 8, 11.5f, ink, 1.3f);
      d.disc(8, 4.8f, 0.8f, ink);
      break;
    case 120:
      // Three stacked polylines and a small dot at the right.
      d.poly({{4.5f, 5.5f}, {4.5f, 1.5f}, {11.5f, 1.5f}, {11.5f, 5.5f}}, ink, 1.1f);
      d.poly({{4.5f, 11.5f}, {1.5f, 11.5f}, {1.5f, 5.5f}, {14.5f, 5.5f}, {14.5f, 11.5f}, {11.5f, 11.5f}}, ink, 1.1f);
      d.poly({{4.5f, 9.5f}, {4.5f, 14.5f}, {11.5f, 14.5f}, {11.5f, 9.5f}, {4.5f, 9.5f}}, ink, 1.1f);
      d.disc(12.3f, 7.6f, 0.6f, ink);
      break;
    default: break;
  }
}

// Pairs a lowercase name with an icon id for icon_for_shape_name.
struct NamedIcon {
  std::string_view name;
  uint8_t id;
};
// Names here must be lowercase, because only the input is folded before comparing.
constexpr NamedIcon kShapeNames[] = {
    {"sum", 37},         {"search", 41},     {"save", 44},         {"home", 45},      {"close", 49},
    {"check", 50},       {"plus", 52},       {"minus", 58},        {"table", 59},     {"chart", 61},
    {"line chart", 63},  {"pie chart", 64},  {"scatter", 65},      {"picture", 66},   {"shapes", 67},
    {"link", 68},        {"comment", 69},    {"note", 70},         {"text", 71},      {"trace", 77},
    {"calculator", 78},  {"filter", 79},     {"validation", 84},   {"lock", 88},      {"theme", 93},
    {"pen", 100},        {"share", 101},     {"settings", 103},    {"book", 107},     {"folder", 108},
};

}  // namespace

Color faded(Color c) {
  // Multiplies every channel, alpha included, by 0.45 and rounds, so 255 becomes 115; faint
  // strokes are therefore also more translucent.
  auto f = [](uint8_t v) { return static_cast<uint8_t>(std::clamp(v * 0.45f + 0.5f, 0.0f, 255.0f)); };
  return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

bool paint_icon(tk::Painter& painter, tk::Rect rect, uint8_t id, Color color) {
  // Ids at or past kIconCount draw nothing and return false.
  if (id >= kIconCount) return false;
  const float side = std::min(rect.width(), rect.height());
  // The negated test also rejects NaN sizes.
  if (!(side > 0)) return false;
  // Centres the square along the longer axis: a 40x24 rect gives side 24, an x offset of 8 and 1.5
  // pixels per grid unit.
  const Vec2 origin{rect.min.x + (rect.width() - side) / 2, rect.min.y + (rect.height() - side) / 2};
  draw(Pen{painter, origin, side / 16, color, faded(color)}, id);
  return true;
}

std::optional<uint8_t> icon_for_shape_name(std::string_view name) {
  for (const auto& n : kShapeNames) {
    // Lengths are compared first. Each input letter A–Z is then lowered and compared with the
    // table, so "Line Chart" finds 63. The first match is returned, or nullopt if none matches.
    if (n.name.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      char a = name[i];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      same = a == n.name[i];
    }
    if (same) return n.id;
  }
  return std::nullopt;
}

}  // namespace tabryn::ui::icons
