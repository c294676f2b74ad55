// Cell values as they appear in command replies.
#pragma once

#include <nlohmann/json.hpp>

#include "tabryn/core/value.h"

namespace tabryn::cmd {

// Empty and non-finite numbers give null, numbers a float, texts a string, booleans true or false,
// errors {"error": text}, arrays a list of row lists. An array inside an array is converted one level
// deep; anything nested further is null (no recursion over nested arrays).
nlohmann::json value_to_json(const Value& v);

}  // namespace tabryn::cmd
