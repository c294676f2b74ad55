// Helpers of the control methods: reply objects, parameter readers, key names, simulated input and
// the screenshot reply.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/desktop_ui/input.h"

namespace tabryn::ui {
class UiApp;
}

namespace tabryn::ui::control {

nlohmann::json ok_reply(nlohmann::json result);
nlohmann::json error_reply(std::string text);
nlohmann::json reply_from_result(std::expected<nlohmann::json, std::string> r);

// A member's number in single precision; 0 when missing or not a number.
float param_f32(const nlohmann::json& p, const char* key);
// alt, ctrl and shift when exactly true; the command flag from "cmd", else from a boolean "ctrl".
Modifiers modifiers_from_params(const nlohmann::json& p);
// The toolkit's key names first, then the lower-cased aliases ("enter", "esc", "pagedown", ...).
std::optional<Key> key_from_name(std::string_view name);

// Queues the input of "ui.key", "ui.text", "ui.move", "ui.click", "ui.drag", "ui.cell.click" or
// "ui.cell.drag"; the method's result, or its parameter error.
std::expected<nlohmann::json, std::string> queue_input(UiApp& app, std::string_view method, const nlohmann::json& p);

// PNG bytes (8 bits per channel with alpha) of a w by h RGBA picture, or the encoder's error.
std::expected<std::string, std::string> encode_png(const uint8_t* rgba, uint32_t w, uint32_t h);
// The reply of "ui.screenshot" for a captured picture: written to `path` (atomically) or as base64.
nlohmann::json screenshot_reply(const CapturedFrame& frame, const std::optional<std::string>& path);

}  // namespace tabryn::ui::control
