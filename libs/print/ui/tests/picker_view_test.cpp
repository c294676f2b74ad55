// The picker's controls in headless toolkit frames: combo widths, disabled scopes and the clicks
// that reach (or do not reach) the picker.
#include "tabryn/print/picker_view.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace tabryn::print {
namespace {

// The labels are given by position, so their order must follow the fields of PrinterPickerLabels.
constexpr PrinterPickerLabels kLabels{"Printer",   "Select a printer",     "Refresh printers",      "Copies",
                                      "Printer default", "Two-sided printing", "One-sided",
                                      "Two-sided: long edge", "Two-sided: short edge", "Grayscale"};

class PickerViewTest : public ::testing::Test {
 protected:
  // No ini or log file is written, and the font atlas is built before any frame, since NewFrame
  // needs a built atlas; the atlas also gets a nonzero texture id.
  void SetUp() override {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = {800, 600};
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t{1}));
  }
  void TearDown() override { ImGui::DestroyContext(context_); }

  // The same scheme as FakeDiscovery: each call of the hook keeps a sender in `senders_` and hands
  // out the receiver.
  DiscoveryHook hook() {
    return [this] {
      auto [tx, rx] = core::make_oneshot<std::vector<PrinterInfo>>();
      senders_.push_back(std::move(tx));
      return std::move(rx);
    };
  }

  // One frame with the picker in a host window `width` points wide.
  PickerFrame frame(float width = 400) {
    ImGuiIO& io = ImGui::GetIO();
    // NewFrame needs a positive frame time.
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    // The host window sits at the origin with a fixed size and no decoration, so item rects from
    // one frame still match the layout of the next.
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({width, 500});
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    // A fresh hook is passed each frame, as a host would; `senders_` grows only when the picker
    // actually starts a discovery. The salt is a fixed constant.
    PickerFrame f = show_picker(picker_, 0x7461627279'6e5f70ULL, hook(), kLabels,
                                [this](std::chrono::milliseconds) { ++repaints_; });
    ImGui::End();
    ImGui::Render();
    return f;
  }

  // Moves the mouse over `r`, presses and releases it, one frame each; the last frame's layout.
  PickerFrame click(const PickerRect& r) {
    ImGuiIO& io = ImGui::GetIO();
    // The toolkit registers a click on release after a press over the same item, so it takes three
    // frames: hover, press, release. The picker sees the click in the last frame.
    io.MousePos = {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    return frame();
  }

  // Finishes the first discovery with one default printer.
  void discover() {
    frame();
    // The answer waits in the channel until the next frame's poll collects it; a single default
    // printer makes the picker ready.
    senders_.back().send({{"Office", true, 1}});
    frame();
    ASSERT_TRUE(picker_.is_ready());
  }

  // Created in SetUp and destroyed in TearDown; every frame runs in this context.
  ImGuiContext* context_ = nullptr;
  PrinterPicker picker_;
  std::vector<core::OneshotSender<std::vector<PrinterInfo>>> senders_;
  int repaints_ = 0;
};

TEST_F(PickerViewTest, BothComboBoxesTakeTheAvailableWidthWithinBounds) {
  // The space available for the combos is the window width minus the padding on both sides, so a
  // window of 150 plus that padding leaves exactly 150. A window of 40 leaves less than 32, which
  // is raised to 32, and 600 leaves more than 230, which is capped at 230.
  const float padding = ImGui::GetStyle().WindowPadding.x * 2;
  struct Case {
    const char* what;
    float window;
    float expected;
  } cases[] = {
      {"narrow: at least 32", 40, kPickerComboMinWidth},
      {"wide: at most 230", 600, kPickerComboMaxWidth},
      {"in between: what is available", 150 + padding, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PickerFrame f = frame(c.window);
    EXPECT_FLOAT_EQ(f.printer_combo_width, c.expected);
    EXPECT_FLOAT_EQ(f.duplex_combo_width, c.expected);
  }
}

TEST_F(PickerViewTest, FirstFrameStartsOneDiscoveryAndAsksForRepaints) {
  frame();
  frame();
  EXPECT_EQ(senders_.size(), 1u);
  // Both frames asked for a repaint because the discovery was pending in each.
  EXPECT_EQ(repaints_, 2);
  senders_.back().send({});
  frame();
  EXPECT_EQ(picker_.state, (PrintStatus{PrintStatusKind::NoPrinters, {}}));
  // The frame that collected the empty list asked for nothing, so the count stays at two.
  EXPECT_EQ(repaints_, 2);
}

TEST_F(PickerViewTest, ControlsReactWhenIdle) {
  discover();
  PickerFrame f = frame();
  EXPECT_FALSE(f.disabled);
  // Idle and ready, so the click toggles grayscale on, and the refresh click opens a second
  // discovery channel.
  click(f.grayscale_box);
  EXPECT_TRUE(picker_.grayscale);
  click(f.refresh_button);
  EXPECT_EQ(senders_.size(), 2u);
  EXPECT_EQ(picker_.state, (PrintStatus{PrintStatusKind::FindingPrinters, {}}));
}

TEST_F(PickerViewTest, RefreshIsInertWhileADiscoveryRuns) {
  PickerFrame f = frame();
  ASSERT_TRUE(picker_.discovery.has_value());
  // The first discovery is still pending, so the button is disabled and the click opens no second
  // channel.
  click(f.refresh_button);
  EXPECT_EQ(senders_.size(), 1u);
}

TEST_F(PickerViewTest, EverythingIsInertWhileASubmissionRuns) {
  discover();
  auto [tx, rx] = core::make_oneshot<SubmitResult>();
  picker_.begin_submission(std::move(rx));
  PickerFrame f = frame();
  EXPECT_TRUE(f.disabled);
  // Both clicks land inside the disabled scope: grayscale stays off and no discovery starts.
  click(f.grayscale_box);
  click(f.refresh_button);
  EXPECT_FALSE(picker_.grayscale);
  EXPECT_EQ(senders_.size(), 1u);
  EXPECT_EQ(picker_.state, (PrintStatus{PrintStatusKind::Submitting, {}}));

  tx.send(SubmitResult("request id is Office-1 (1 file(s))"));
  // The submission's answer is polled at the start of this frame, so the same frame already
  // reports the controls enabled.
  f = frame();
  EXPECT_FALSE(f.disabled);
  EXPECT_EQ(picker_.state, (PrintStatus{PrintStatusKind::Submitted, "request id is Office-1 (1 file(s))"}));
}

}  // namespace
}  // namespace tabryn::print
