// Substring searches over the command and function lists, folding ASCII letters only.
#include "tabryn/engine/catalogue.h"

#include <algorithm>

#include "tabryn/core/text.h"

namespace tabryn::catalogue {

// Only the haystack is folded here, so the needle must already be lowercase. A needle longer than
// the haystack is rejected without folding.
bool matches(std::string_view haystack, std::string_view folded_needle) {
  if (folded_needle.size() > haystack.size()) return false;
  return core::ascii_lower(haystack).find(folded_needle) != std::string::npos;
}

void filter_function_list(std::vector<nlohmann::json>& list, const std::optional<std::string>& category,
                          const std::optional<std::string>& search) {
  auto keep = [&](const nlohmann::json& e) {
    if (category) {
      if (!e.is_object()) return false;
      auto c = e.find("category");
      // The category is folded but then compared for equality with the argument as given, so a
      // category filter matches only when it is passed in lowercase.
      if (c == e.end() || !c->is_string() || core::ascii_lower(c->get_ref<const std::string&>()) != *category) {
        return false;
      }
    }
    if (search) {
      // With either filter active, entries that are not objects are dropped. A search keeps an
      // entry when its name or its description contains the needle.
      if (!e.is_object()) return false;
      for (const char* key : {"name", "description"}) {
        auto f = e.find(key);
        if (f != e.end() && f->is_string() && matches(f->get_ref<const std::string&>(), *search)) return true;
      }
      return false;
    }
    return true;
  };
  // remove_if keeps the surviving entries in their original order.
  list.erase(std::remove_if(list.begin(), list.end(), [&](const nlohmann::json& e) { return !keep(e); }), list.end());
}

}  // namespace tabryn::catalogue
