// English and Spanish names of the few functions and truth words that the interface translates.
#pragma once

#include <optional>
#include <string_view>

namespace tabryn::formula {

// With `spanish` set and `name` an English entry (ASCII case ignored), its Spanish name in upper case;
// otherwise `name` unchanged. The result views either a constant or `name`.
std::string_view translate_function_name(bool spanish, std::string_view name) noexcept;
// The reverse: a Spanish entry to its English name; otherwise `name` unchanged.
std::string_view english_function_name(bool spanish, std::string_view name) noexcept;
// "VERDADERO" true, "FALSO" false (ASCII case ignored); none otherwise.
std::optional<bool> spanish_bool(std::string_view word) noexcept;

}  // namespace tabryn::formula
