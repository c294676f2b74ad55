// Whole files carried inside command parameters and replies as base64 text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tabryn::engine {

// The standard alphabet with "=" padding and no line breaks.
std::string base64_encode(std::string_view bytes);
// The bytes of a base64 text, or nothing when a character is outside the alphabet. A "data:" URL
// header (up to the first ",") is dropped; white space and "=" are skipped anywhere; missing padding
// is accepted and leftover bits dropped.
std::optional<std::string> decode_base64_payload(std::string_view text);

}  // namespace tabryn::engine
