/*
 * Copies one frame's input events into the toolkit's global IO state, and tells the toolkit which
 * of our key indices stand for its navigation and shortcut keys. install_key_map ties each toolkit
 * key to a Key value. feed_toolkit writes key state into KeysDown at that same Key index, so the
 * two rely on one numbering. feed_toolkit walks the list in order and stops at the first event
 * that would overwrite a key or button already changed this frame.
 */
#include "imgui_feed.h"

#include <imgui.h>

#include <bitset>

namespace tabryn::ui::detail {

void install_key_map() {
  ImGuiIO& io = ImGui::GetIO();
  // KeyMap holds our Key index for each toolkit key, and the toolkit then reads io.KeysDown at
  // that index.
  auto map = [&](ImGuiKey k, Key ours) { io.KeyMap[k] = static_cast<int>(ours); };
  map(ImGuiKey_Tab, Key::Tab);
  map(ImGuiKey_LeftArrow, Key::ArrowLeft);
  map(ImGuiKey_RightArrow, Key::ArrowRight);
  map(ImGuiKey_UpArrow, Key::ArrowUp);
  map(ImGuiKey_DownArrow, Key::ArrowDown);
  map(ImGuiKey_PageUp, Key::PageUp);
  map(ImGuiKey_PageDown, Key::PageDown);
  map(ImGuiKey_Home, Key::Home);
  map(ImGuiKey_End, Key::End);
  map(ImGuiKey_Insert, Key::Insert);
  map(ImGuiKey_Delete, Key::Delete);
  map(ImGuiKey_Backspace, Key::Backspace);
  map(ImGuiKey_Space, Key::Space);
  map(ImGuiKey_Enter, Key::Enter);
  map(ImGuiKey_Escape, Key::Escape);
  // Both Enter keys land in the one Key::Enter slot.
  map(ImGuiKey_KeyPadEnter, Key::Enter);
  map(ImGuiKey_A, Key::A);
  map(ImGuiKey_C, Key::C);
  map(ImGuiKey_V, Key::V);
  map(ImGuiKey_X, Key::X);
  map(ImGuiKey_Y, Key::Y);
  map(ImGuiKey_Z, Key::Z);
}

std::vector<InputEvent> feed_toolkit(std::vector<InputEvent> events, std::vector<InputEvent>& carry) {
  ImGuiIO& io = ImGui::GetIO();
  std::bitset<kKeyCount> keys_changed;
  std::bitset<3> buttons_changed;
  auto set_mods = [&](const Modifiers& m) {
    io.KeyCtrl = m.ctrl;
    io.KeyShift = m.shift;
    io.KeyAlt = m.alt;
    io.KeySuper = m.mac_cmd;
  };
  size_t i = 0;
  for (; i < events.size(); ++i) {
    InputEvent& e = events[i];
    if (auto* k = std::get_if<KeyEvent>(&e)) {
      size_t idx = static_cast<size_t>(k->key);
      // A repeat of a key already fed passes and overwrites its state, but a fresh press or
      // release stops the feed. For [A down, A up, B down] this breaks at i = 1, returns [A down]
      // and carries [A up, B down].
      if (keys_changed[idx] && !k->repeat) break;
      keys_changed[idx] = true;
      io.KeysDown[idx] = k->pressed;
      set_mods(k->modifiers);
    } else if (auto* t = std::get_if<TextEvent>(&e)) {
      io.AddInputCharactersUTF8(t->text.c_str());
    } else if (auto* m = std::get_if<PointerMoved>(&e)) {
      io.MousePos = {m->x, m->y};
    } else if (auto* b = std::get_if<PointerButtonEvent>(&e)) {
      size_t idx = static_cast<size_t>(b->button);
      if (buttons_changed[idx]) break;
      buttons_changed[idx] = true;
      io.MousePos = {b->x, b->y};
      io.MouseDown[idx] = b->pressed;
      set_mods(b->modifiers);
    } else if (auto* w = std::get_if<WheelEvent>(&e)) {
      // Wheel steps add up, so several in one frame are all kept.
      io.MouseWheelH += w->dx;
      io.MouseWheel += w->dy;
    }
  }
  for (size_t j = i; j < events.size(); ++j) carry.push_back(std::move(events[j]));
  events.resize(i);
  return events;
}

}  // namespace tabryn::ui::detail
