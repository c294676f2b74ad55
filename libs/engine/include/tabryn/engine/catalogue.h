// Searching the command list and the function list with ASCII case folding and substring tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tabryn::catalogue {

// The haystack folded to ASCII lower case contains `folded_needle` as a contiguous run of bytes.
bool matches(std::string_view haystack, std::string_view folded_needle);
// Keeps, in order, the function descriptions whose folded "category" equals `category` (when given)
// and whose "name" or else "description" matches `search` (when given). Both texts already folded.
void filter_function_list(std::vector<nlohmann::json>& list, const std::optional<std::string>& category,
                          const std::optional<std::string>& search);

}  // namespace tabryn::catalogue
