// Input events of one frame: the window's own and simulated ones share these types, so a control
// client's key press travels the same path as the keyboard's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tabryn::ui {

// Logical keys. Their names (key_name) are what `key_from_toolkit_name` reads.
enum class Key : uint8_t {
  ArrowDown, ArrowLeft, ArrowRight, ArrowUp,
  Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End, PageUp, PageDown,
  Minus, PlusEquals,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};
inline constexpr size_t kKeyCount = static_cast<size_t>(Key::F12) + 1;

std::string_view key_name(Key k) noexcept;
// The toolkit's own lookup: a key's name exactly as key_name spells it ("ArrowDown", "Enter", "A",
// "F2", "0").
std::optional<Key> key_from_toolkit_name(std::string_view name) noexcept;

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;
  bool command = false;  // the platform's shortcut modifier
  bool right_alt = false;  // AltGr on keyboards that type characters with it
  bool operator==(const Modifiers&) const = default;
};

struct KeyEvent {
  Key key;
  bool pressed = true;
  bool repeat = false;
  Modifiers modifiers;
};
struct TextEvent {
  std::string text;
};
struct PointerMoved {
  float x = 0;
  float y = 0;
};
enum class PointerButton : uint8_t { Primary, Secondary, Middle };
struct PointerButtonEvent {
  float x = 0;
  float y = 0;
  PointerButton button = PointerButton::Primary;
  bool pressed = true;
  Modifiers modifiers;
};
struct WheelEvent {
  float dx = 0;
  float dy = 0;
};
// A picture of a presented frame, delivered in a later frame with the tag it was asked with.
struct CapturedFrame {
  uint64_t tag = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::shared_ptr<const std::vector<uint8_t>> rgba;  // row-major, top row first, 4 bytes a pixel
};

using InputEvent = std::variant<KeyEvent, TextEvent, PointerMoved, PointerButtonEvent, WheelEvent, CapturedFrame>;
using InputBatch = std::vector<InputEvent>;

// What the window hands the frame before the toolkit sees it.
struct RawInput {
  std::vector<InputEvent> events;
  std::vector<std::string> dropped_files;  // paths as the system gave them
};

}  // namespace tabryn::ui
