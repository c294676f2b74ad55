// One control request line as a connection thread reads it, and the reply line built for it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "control_server.h"
#include "tabryn/core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  if (!tabryn::core::utf8_valid(line)) return 0;
  nlohmann::json id, params;
  auto parsed = tabryn::app::control_server::parse_line(line, id, params);
  if (parsed.kind == tabryn::app::control_server::ParsedLine::Kind::Request)
    (void)tabryn::app::control_server::reply_line(nlohmann::json{{"ok", true}, {"result", params}}, id);
  return 0;
}
