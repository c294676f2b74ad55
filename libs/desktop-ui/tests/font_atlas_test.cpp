// The font atlas over real font files, the premultiplied frame and the visuals in the toolkit's
// style, on headless frames.
#include <gtest/gtest.h>

#include <filesystem>

#include "font_atlas.h"
#include "tabryn/desktop_ui/palette.h"
#include "tk_imgui.h"
#include "ui_test_support.h"

namespace tabryn::ui {
namespace {

namespace fs = std::filesystem;
using testing::Rig;

// Every unmultiplied palette value comes back exactly once the frame is premultiplied.
TEST(Premultiply, PaletteValuesReachTheVerticesExactly) {
  for (bool dark : {false, true}) {
    const Palette& p = Palette::of(dark);
    for (tk::Color c : {p.selection_fill, p.shadow, p.chrome, tk::Color{0, 0, 0, 0}, tk::Color{1, 0, 0, 1}}) {
      ImDrawVert v{};
      v.col = tk::to_imgui(c);
      ImDrawList list(ImGui::GetDrawListSharedData());
      list.VtxBuffer.push_back(v);
      ImDrawList* lists[] = {&list};
      ImDrawData data;
      data.CmdLists = lists;
      data.CmdListsCount = 1;
      detail::premultiply_draw_data(&data);
      EXPECT_EQ(list.VtxBuffer[0].col, IM_COL32(c.r, c.g, c.b, c.a)) << int(c.r) << "," << int(c.a);
    }
  }
  // An anti-aliasing fringe (a colour at alpha 0) turns transparent black.
  unsigned char px[] = {255, 255, 255, 0, 255, 255, 255, 128, 10, 20, 30, 255};
  detail::premultiply_rgba(px, 3);
  const unsigned char want[] = {0, 0, 0, 0, 128, 128, 128, 128, 10, 20, 30, 255};
  EXPECT_TRUE(std::equal(std::begin(px), std::end(px), std::begin(want)));
}

TEST(FontAtlas, BucketsRoundUpAndCap) {
  struct Case {
    float size;
    int bucket;
  } cases[] = {{9, 10}, {13, 13}, {13.4f, 14}, {17, 18}, {100, 48}, {-1, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(detail::FontAtlas::bucket_for(c.size), c.bucket);
  }
}

// The selection fill drawn by a painter reaches the frame's vertices premultiplied, as the palette
// holds it.
TEST(Premultiply, HeadlessFramesArePremultiplied) {
  Rig rig;
  rig.warm_up();
  rig.ui->notice = Notice{"hello", std::nullopt, false};
  rig.frame();
  ImDrawData* dd = ImGui::GetDrawData();
  ASSERT_NE(dd, nullptr);
  // Premultiplied: no vertex holds more of a colour than its alpha.
  for (int l = 0; l < dd->CmdListsCount; ++l)
    for (const ImDrawVert& v : dd->CmdLists[l]->VtxBuffer) {
      const unsigned a = (v.col >> IM_COL32_A_SHIFT) & 0xFF;
      for (int shift : {IM_COL32_R_SHIFT, IM_COL32_G_SHIFT, IM_COL32_B_SHIFT}) ASSERT_LE((v.col >> shift) & 0xFF, a);
    }
}

// Arabic in a cell is drawn in its joined forms: the atlas learns the presentation forms, not the
// bare letters.
TEST(FontAtlas, GridArabicIsShapedBeforeItIsDrawn) {
  Rig rig;
  rig.warm_up();
  ASSERT_TRUE(rig.ui->engine().run_command("cell.set", nlohmann::json{{"cell", "A1"}, {"input", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"}}));
  rig.frame();
  ASSERT_TRUE(rig.ui->font_atlas);
  EXPECT_TRUE(rig.ui->font_atlas->has_glyph(0xFEFC)) << "lam-alef, final form";
  EXPECT_TRUE(rig.ui->font_atlas->has_glyph(0xFEB3)) << "seen, initial form";
  EXPECT_FALSE(rig.ui->font_atlas->has_glyph(0x0633)) << "the bare letter was never drawn";
}

TEST(Visuals, InstalledIntoTheToolkitsStyle) {
  Rig rig;
  rig.warm_up();
  ImGuiStyle& st = ImGui::GetStyle();
  auto u32 = [](ImVec4 c) { return ImGui::ColorConvertFloat4ToU32(c); };
  EXPECT_EQ(u32(st.Colors[ImGuiCol_WindowBg]), IM_COL32(255, 255, 255, 255));
  EXPECT_EQ(u32(st.Colors[ImGuiCol_Text]), IM_COL32(36, 36, 36, 255));
  EXPECT_EQ(u32(st.Colors[ImGuiCol_ButtonHovered]), IM_COL32(235, 235, 235, 255));
  EXPECT_EQ(u32(st.Colors[ImGuiCol_Button]) >> IM_COL32_A_SHIFT, 0u) << "idle buttons are transparent";
  EXPECT_EQ(st.WindowRounding, 10);
  EXPECT_EQ(st.PopupRounding, 8);
  EXPECT_EQ(st.ItemSpacing.x, 6);
  EXPECT_EQ(st.ItemSpacing.y, 4);
  rig.ui->ui_state.system_theme = false;
  rig.ui->ui_state.dark = true;
  rig.frame();
  EXPECT_EQ(u32(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]), IM_COL32(48, 48, 48, 255));
  EXPECT_EQ(u32(ImGui::GetStyle().Colors[ImGuiCol_FrameBg]), IM_COL32(31, 31, 31, 255));
}

// With the Debian fonts installed: the interface draws in a system font, new characters and sizes
// are baked before the next frame, and Han characters beyond the language come from the text seen.
TEST(FontAtlas, RealFontsBakeSeenCharactersAndSizes) {
  if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) GTEST_SKIP() << "DejaVu not installed";
  Rig rig;
  rig.ui->font_env.reset();  // the process's own fonts
  rig.warm_up();
  ASSERT_TRUE(rig.ui->font_atlas);
  detail::FontAtlas& atlas = *rig.ui->font_atlas;
  EXPECT_TRUE(atlas.definitions().has_data("sys-ui"));
  EXPECT_TRUE(atlas.has_glyph(U'é'));
  EXPECT_FALSE(atlas.has_glyph(U'漢'));
  ImFont* ui13 = atlas.font("ui", 13);
  ASSERT_NE(ui13, nullptr);
  EXPECT_EQ(ui13->FontSize, 13);
  EXPECT_NE(std::string(ui13->ConfigData->Name).find("sys-ui"), std::string::npos);

  // A text with a Han character, drawn at a size not baked yet.
  rig.ui->tk_shapes.clear();
  rig.ui->notice = Notice{"\xE6\xBC\xA2\xE5\xAD\x97", std::nullopt, false};
  (void)atlas.font("cell", 20);
  rig.frame();  // notes the text, draws with what exists
  rig.frame();  // rebuilt before this frame
  EXPECT_TRUE(atlas.has_glyph(U'漢'));
  ImFont* cell20 = atlas.font("cell", 20);
  ASSERT_NE(cell20, nullptr);
  EXPECT_EQ(cell20->FontSize, 20);
  if (atlas.definitions().has_data("sys-cjk-han-zh") || atlas.definitions().has_data("sys-cjk-han-ja")) {
    ui13 = atlas.font("ui", 13);
    EXPECT_NE(ui13->FindGlyphNoFallback(0x6F22), nullptr) << "the Han fallback gave the glyph";
  }
  // Beyond 16 bits the toolkit has no glyphs: the fallback shows, nothing is noted.
  atlas.note_text("\xF0\x9F\x98\x80");
  EXPECT_FALSE(atlas.has_glyph(0x1F600));
}

}  // namespace
}  // namespace tabryn::ui
