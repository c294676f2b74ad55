// Buttons, the colour palette and the draft field on recorded frames: sizes, keys and focus.
#include <gtest/gtest.h>

#include "tabryn/desktop_ui/widgets.h"

namespace tabryn::ui::widgets {
namespace {

using tk::Vec2;

// One frame of a region at (10, 10) over a fixed context; measures text as 6 points a character.
struct Frames {
  // The context outlives each frame() call, so its memory (focus, palette cursor, drafts) carries
  // from one frame to the next within a test.
  tk::Context ctx;
  tk::ShapeList shapes;
  Frames() {
    theme::install_visuals(ctx.theme, false);
    ctx.measure = [](std::string_view t, std::string_view, float) { return 6.0f * static_cast<float>(t.size()); };
  }
  template <class F>
  auto frame(std::vector<InputEvent> events, F&& body) {
    // Only the last frame's drawing stays in the shape list, which the third-line test reads back.
    shapes.clear();
    ctx.begin_frame(events);
    // Id 42 seeds the widgets' memory ids: the palette test finds its cursor under make_id(42,
    // "__color_palette"), so the two must match.
    tk::Ui ui(ctx, shapes.layer(tk::Layer::Middle), {10, 10}, 42);
    auto out = body(ui);
    ctx.end_frame();
    left = std::move(events);
    return out;
  }
  std::vector<InputEvent> left;  // what the widgets did not consume
};

KeyEvent key(Key k) { return KeyEvent{k, true, false, {}}; }
PointerButtonEvent press(float x, float y) { return {x, y, PointerButton::Primary, true, {}}; }
PointerButtonEvent release(float x, float y) { return {x, y, PointerButton::Primary, false, {}}; }

TEST(Buttons, Sizes) {
  struct Case {
    const char* what;
    std::function<tk::Response(tk::Ui&)> make;
    float width, height;
  } cases[] = {
      {"large, empty", [](tk::Ui& ui) { return ribbon_large_button(ui, 0, "", "", false); }, 44, 72},
      {"large, empty, menu", [](tk::Ui& ui) { return ribbon_large_button(ui, 0, "", "", true); }, 44, 72},
      // "Paste" is 30 points: 42 with the padding, under the minimum.
      {"large, short", [](tk::Ui& ui) { return ribbon_large_button(ui, 0, "ribbon|Paste", "", false); }, 44, 72},
      // 30 + 14 for the arrow + 12.
      {"large, short, menu", [](tk::Ui& ui) { return ribbon_large_button(ui, 0, "Paste", "", true); }, 56, 72},
      {"large, three lines", [](tk::Ui& ui) { return ribbon_large_button(ui, 0, "a\nbbbbbbbbbb\nc", "", false); }, 72, 72},
      {"small, empty", [](tk::Ui& ui) { return ribbon_small_button(ui, 0, "", "", false); }, 24, 23},
      {"small, label, menu", [](tk::Ui& ui) { return ribbon_small_button(ui, 0, "Cut", "", true); }, 24 + 18 + 6 + 12, 23},
      {"toggle", [](tk::Ui& ui) { return ribbon_icon_button(ui, 4, false, "Bold"); }, 26, 24},
      {"icon", [](tk::Ui& ui) { return icon_label_button(ui, 52, {}, "Zoom In", 20, 18); }, 20, 18},
  };
  // A fresh Frames per case keeps hover and focus state from one button out of the next case's
  // sizes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frames f;
    tk::Response r = f.frame({}, c.make);
    EXPECT_EQ(r.rect.width(), c.width);
    EXPECT_EQ(r.rect.height(), c.height);
  }
}

TEST(Buttons, ThirdLineSitsOnTheBottomEdgeAndClicksCount) {
  Frames f;
  f.frame({}, [](tk::Ui& ui) { return ribbon_large_button(ui, 0, "a\nb\nc", "", false); });
  std::vector<float> ys;
  for (const auto& [clip, s] : f.shapes.layer(tk::Layer::Middle).shapes)
    if (const auto* t = std::get_if<tk::Text>(&s)) ys.push_back(t->pos.y);
  // The three lines sit 13 points apart, at y 56, 69 and 82; the last equals the top 10 plus the
  // height 72.
  EXPECT_EQ(ys, (std::vector<float>{10 + 46, 10 + 59, 10 + 72}));

  auto button = [](tk::Ui& ui) { return ribbon_small_button(ui, 44, "Save", "Save it", false); };
  // (15, 15) lies inside the button's rect, which starts at (10, 10). A click counts only on the
  // release frame, not the press frame.
  EXPECT_FALSE(f.frame({press(15, 15)}, button).clicked);
  EXPECT_TRUE(f.frame({release(15, 15)}, button).clicked);
  auto hovered = f.frame({PointerMoved{15, 15}}, [](tk::Ui& ui) {
    // Only "Save it" shows as the tooltip, without the "menu|" prefix.
    auto r = ribbon_small_button(ui, 44, "Save", "menu|Save it", false);
    return std::make_pair(r.hovered, ui.tooltip);
  });
  EXPECT_TRUE(hovered.first);
  EXPECT_EQ(hovered.second, "Save it");
}

TEST(ColorPalette, KeysMoveTheCursorAndAreConsumed) {
  const std::array<uint32_t, 12> theme = {0xFFFFFF, 0x000000, 0xE7E6E6, 0x44546A, 0x4472C4, 0xED7D31,
                                          0xA5A5A5, 0xFFC000, 0x5B9BD5, 0x70AD47, 0x0563C1, 0x954F72};
  Frames f;
  auto menu = [&](tk::Ui& ui) { return color_palette_menu(ui, theme, "No Fill"); };
  // The cursor stays empty until an arrow key sets it.
  auto cursor = [&] { return f.ctx.memory.get<std::optional<PaletteCursor>>(tk::make_id(42, "__color_palette")); };

  EXPECT_EQ(f.frame({key(Key::Enter)}, menu), std::nullopt) << "Enter without a cursor returns nothing";
  EXPECT_TRUE(f.left.empty()) << "but is consumed";
  // From no cursor, Left lands on the last column of the first row, {0, 9}.
  f.frame({key(Key::ArrowLeft)}, menu);
  EXPECT_EQ(cursor(), (PaletteCursor{0, 9}));
  f.frame({key(Key::ArrowRight)}, menu);
  EXPECT_EQ(cursor(), (PaletteCursor{0, 0})) << "Right wraps";
  // Eight presses from row 0 end on row 6, which is the last row.
  for (int i = 0; i < 8; ++i) f.frame({key(Key::ArrowDown)}, menu);
  EXPECT_EQ(cursor(), (PaletteCursor{6, 0})) << "Down stops at the standard row";
  // Enter picks the colour at {6, 0}, while the TextEvent is left for other widgets.
  EXPECT_EQ(f.frame({key(Key::Enter), TextEvent{"x"}}, menu), "#C00000");
  EXPECT_EQ(f.left.size(), 1u) << "other input passes";
  // Two Ups from row 6 and four Rights from column 0 give {4, 4}, the blue's shaded cell.
  f.frame({key(Key::ArrowUp)}, menu);
  f.frame({key(Key::ArrowUp)}, menu);
  // Row 4 darkens by a quarter: the blue 0x4472C4 at column 4.
  for (int i = 0; i < 4; ++i) f.frame({key(Key::ArrowRight)}, menu);
  EXPECT_EQ(f.frame({key(Key::Enter)}, menu), "#2F5597");
  EXPECT_EQ(cursor(), (PaletteCursor{4, 4})) << "the cursor stays after Enter";
  // The first theme cell sits under the none button and the label.
  EXPECT_EQ(f.frame({}, [&](tk::Ui& ui) {
    color_palette_menu(ui, theme, "No Fill");
    return ui.cursor().y > 10;
  }), true);
}

TEST(DraftField, EscapeAbandonsAndClickingElsewhereCommitsOnce) {
  Frames f;
  // Id 7 keys the draft, which is stored under make_id(7, "draft") while the field is being
  // edited.
  auto field = [](tk::Ui& ui) { return draft_text_field(ui, 7, "current", 100.0f); };
  // Pressing and releasing inside the field, at (20, 20), gives it focus.
  f.frame({press(20, 20)}, field);
  f.frame({release(20, 20)}, field);
  // Typing alone commits nothing; the text stays in the draft.
  EXPECT_EQ(f.frame({TextEvent{"abc"}}, field), std::nullopt);
  EXPECT_EQ(f.frame({key(Key::Escape)}, field), std::nullopt);
  EXPECT_TRUE(f.left.empty());
  // Escape leaves no stored draft, so the next focus starts again from "current".
  EXPECT_EQ(f.ctx.memory.get<std::optional<std::string>>(tk::make_id(7, "draft")), std::nullopt);
  // Focus again, type, click elsewhere: the typed text once, built on the current text.
  f.frame({press(20, 20)}, field);
  f.frame({release(20, 20)}, field);
  // "!" is typed and then erased, leaving "?" appended to the current text.
  f.frame({TextEvent{"!"}, key(Key::Backspace), TextEvent{"?"}}, field);
  // The commit arrives on the press outside the field, and the release frame returns nothing, so
  // the text is committed only once.
  EXPECT_EQ(f.frame({press(500, 500)}, field), "current?");
  EXPECT_EQ(f.frame({release(500, 500)}, field), std::nullopt);
  // Enter commits too.
  f.frame({press(20, 20)}, field);
  f.frame({release(20, 20)}, field);
  // Enter with nothing typed commits the current text unchanged.
  EXPECT_EQ(f.frame({key(Key::Enter)}, field), "current");
}

}  // namespace
}  // namespace tabryn::ui::widgets
