// The notice bar, the message box and the toast on headless frames.
#include <gtest/gtest.h>

#include "tabryn/desktop_ui/palette.h"
#include "ui_test_support.h"

namespace tabryn::ui {
namespace {

using testing::g_fake_now;
using testing::Rig;

TEST(Toast, KeptAtTwoAndAHalfSecondsGoneAfter) {
  struct Case {
    double age_ms;
    bool kept;
  } cases[] = {{0, true}, {2500, true}, {2501, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age_ms);
    Rig rig;
    rig.warm_up();
    // The next frame moves the clock by 16 ms before it looks.
    rig.ui->toast = Toast{"Width: 8.43", g_fake_now + 16 - c.age_ms};
    // The repaint request is cleared first, so the check below sees only what this frame asked
    // for.
    rig.driver.repaint_after.reset();
    rig.frame();
    EXPECT_EQ(rig.ui->toast.has_value(), c.kept);
    if (c.kept) {
      // While a toast is showing, the frame asks for another repaint after 200 ms, so the toast
      // can expire without input.
      EXPECT_EQ(rig.driver.repaint_after, 200);
      EXPECT_FALSE(rig.ui->tk_shapes.layer(tk::Layer::Tooltip).shapes.empty());
    }
  }
}

TEST(MessageBox, EnterOrEscapeDismissEvenWhileAFieldHasFocus) {
  for (Key k : {Key::Enter, Key::Escape}) {
    SCOPED_TRACE(key_name(k));
    Rig rig;
    rig.warm_up();
    rig.frame({TextEvent{"typed"}});  // the cell editor opens and holds the keyboard
    ASSERT_TRUE(rig.ui->editor.has_value());
    rig.ui->message = MessageBoxState{"Text Box", "The cell or chart you're trying to change is on a protected sheet."};
    rig.frame();
    EXPECT_TRUE(rig.ui->message.has_value());
    // The key is sent while the cell editor still holds the keyboard. The box must take the key
    // first.
    rig.frame({KeyEvent{k, true, false, {}}});
    EXPECT_FALSE(rig.ui->message.has_value());
    EXPECT_TRUE(rig.ui->editor.has_value()) << "the key went to the box, not to the edit";
  }
}

TEST(NoticeBar, ColoursByKindAndDismissRemovesIt) {
  for (bool warning : {false, true}) {
    SCOPED_TRACE(warning);
    Rig rig;
    rig.warm_up();
    // The notice has no action, so its bar shows only the text and the Dismiss button.
    rig.ui->notice = Notice{"2 items in this file were handled differently.", std::nullopt, warning};
    rig.frame();
    const auto& shapes = rig.ui->tk_shapes.layer(tk::Layer::Middle).shapes;
    ASSERT_FALSE(shapes.empty());
    const Palette& p = Palette::of(false);
    // The bar's background is the first shape in the middle layer, and its colour comes from the
    // light palette.
    EXPECT_EQ(std::get<tk::RectShape>(shapes[0].second).fill, warning ? p.warning_bg : p.info_bg);
    // The Dismiss button sits 16 points from the right end, 20 points square.
    const auto bar = std::get<tk::RectShape>(shapes[0].second).rect;
    // 26 is 16 from the right end plus half of the 20-point button, which is the button's centre.
    const float x = bar.max.x - 26, y = (bar.min.y + bar.max.y) / 2;
    rig.frame({PointerMoved{x, y}});
    // A press alone leaves the notice in place. Dismissal happens on the release over the button.
    rig.frame({PointerButtonEvent{x, y, PointerButton::Primary, true, {}}});
    EXPECT_TRUE(rig.ui->notice.has_value());
    rig.frame({PointerButtonEvent{x, y, PointerButton::Primary, false, {}}});
    EXPECT_FALSE(rig.ui->notice.has_value());
  }
}

}  // namespace
}  // namespace tabryn::ui
