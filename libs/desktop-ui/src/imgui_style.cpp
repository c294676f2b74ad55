/*
 * Turns the program's light or dark visuals into a toolkit ImGuiStyle. apply_visuals starts from a
 * default-constructed style holding the toolkit's stock colours for the chosen appearance. It then
 * overwrites colours, roundings, border widths, spacing and frame padding from the theme, so
 * nothing set by an earlier call for the other appearance survives.
 */
#include "imgui_style.h"

#include <algorithm>

#include "tk_imgui.h"

namespace tabryn::ui::detail {
namespace {

// Converts through the toolkit's packed 32-bit colour to the float form that the style's colour
// table stores.
ImVec4 colour(tk::Color c) { return ImGui::ColorConvertU32ToFloat4(tk::to_imgui(c)); }

}  // namespace

void apply_visuals(const ThemeState& theme, ImGuiStyle& style) {
  const bool dark = theme.using_dark();
  const Visuals& v = dark ? theme.dark : theme.light;
  ImGuiStyle fresh;
  if (dark) ImGui::StyleColorsDark(&fresh);
  else ImGui::StyleColorsLight(&fresh);
  // Replacing the whole style also resets every size the visuals don't name to the toolkit's
  // defaults.
  style = fresh;
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = colour(v.text);
  c[ImGuiCol_TextSelectedBg] = colour(v.selection_bg);
  c[ImGuiCol_Header] = colour(v.selection_bg);
  c[ImGuiCol_HeaderHovered] = colour(v.hovered_bg);
  c[ImGuiCol_HeaderActive] = colour(v.pressed_bg);
  c[ImGuiCol_CheckMark] = colour(v.selection_stroke);
  c[ImGuiCol_SliderGrab] = colour(v.selection_stroke);
  c[ImGuiCol_SliderGrabActive] = colour(v.selection_stroke);
  c[ImGuiCol_NavHighlight] = colour(v.selection_stroke);
  // All three frame states share extreme_bg, so text fields don't change colour under the pointer
  // or while active.
  c[ImGuiCol_FrameBg] = colour(v.extreme_bg);
  c[ImGuiCol_FrameBgHovered] = colour(v.extreme_bg);
  c[ImGuiCol_FrameBgActive] = colour(v.extreme_bg);
  c[ImGuiCol_Button] = colour(v.button_bg);
  c[ImGuiCol_ButtonHovered] = colour(v.hovered_bg);
  c[ImGuiCol_ButtonActive] = colour(v.pressed_bg);
  c[ImGuiCol_Border] = colour(v.button_outline);
  c[ImGuiCol_Separator] = colour(v.button_outline);
  c[ImGuiCol_WindowBg] = colour(v.window_fill);
  c[ImGuiCol_PopupBg] = colour(v.window_fill);
  c[ImGuiCol_TitleBg] = colour(v.window_fill);
  c[ImGuiCol_TitleBgActive] = colour(v.window_fill);
  c[ImGuiCol_TitleBgCollapsed] = colour(v.window_fill);
  c[ImGuiCol_ChildBg] = colour(v.panel_fill);
  c[ImGuiCol_MenuBarBg] = colour(v.panel_fill);
  c[ImGuiCol_BorderShadow] = colour(v.popup_shadow);
  style.WindowRounding = v.window_rounding;
  style.PopupRounding = v.menu_rounding;
  style.FrameBorderSize = v.outline_width;
  style.WindowBorderSize = v.outline_width;
  style.PopupBorderSize = v.outline_width;
  style.ItemSpacing = {theme.item_spacing.x, theme.item_spacing.y};
  // The toolkit's frames are the font's height plus twice the vertical padding: interactive widgets
  // come out `interact_height` tall with the 13-point body text.
  const float body = 13;
  // With button_padding.y 2 and interact_height 20, (20 - 13) / 2 = 3.5 wins. A larger padding is
  // kept even if frames then grow past interact_height.
  style.FramePadding = {theme.button_padding.x, std::max(theme.button_padding.y, (theme.interact_height - body) / 2)};
}

}  // namespace tabryn::ui::detail
