// The control channel server: a TCP listener on 127.0.0.1 that reads one JSON request per line,
// hands it to the UI thread and writes back one JSON reply line. Every request must carry the
// program's token; a request without it is refused and its connection closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/core/channel.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/desktop_ui/window.h"

namespace tabryn::app::control_server {

// A line longer than this (without its line end) is answered "request too large" and not kept.
inline constexpr size_t kMaxRequestBytes = 67108864;
inline constexpr size_t kReadBufferBytes = 8192;
// Connections served at once; more are closed at once.
inline constexpr size_t kMaxConnections = 16;
inline constexpr std::chrono::seconds kReplyTimeout{60};
inline constexpr std::string_view kUnauthorized = "unauthorized: missing or wrong control token";
inline constexpr std::string_view kTimedOut = "timed out waiting for the UI (is the window minimised?)";

struct Started {
  core::Receiver<ui::ControlRequest> requests;
  uint16_t port = 0;  // the bound port (the one asked for, or the system's choice for 0)
};

// Binds 127.0.0.1:`port`, starts the thread "control" and returns the request channel's receiving
// end. Requests must carry `token`. Errors are the system's text.
std::expected<Started, std::string> start(uint16_t port, ui::RepaintHandle repaint, std::string token,
                                          std::chrono::milliseconds reply_timeout = kReplyTimeout);

// What one request line asks for: nothing (blank), a reply without id (bad JSON), or a request.
struct ParsedLine {
  enum class Kind : uint8_t { Blank, InvalidJson, Request } kind = Kind::Blank;
  std::string error;  // InvalidJson: the reply line
  std::string method;
  std::string token;
};
// Reads a line (without its line end) as the connection threads do; `id` and `params` receive the
// request's values (null and {} when absent). Invalid UTF-8 is the caller's check.
ParsedLine parse_line(std::string_view line, nlohmann::json& id, nlohmann::json& params);

// The reply line for a reply object: `id` inserted (replacing any), compact text, keys sorted, LF.
std::string reply_line(nlohmann::json reply, const nlohmann::json& id);

}  // namespace tabryn::app::control_server
