// Name look-ups of the pivot readers and writers under full Unicode lowercase, so that matching
// many fields against many names costs one lowercasing per name instead of one per comparison.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "tabryn/core/text.h"

namespace tabryn::pivot {

// The first position given for each name.
class FirstByName {
 public:
  void add(std::string_view name, size_t position) { map_.try_emplace(core::unicode_lower(name), position); }
  std::optional<size_t> find(std::string_view name) const {
    const auto it = map_.find(core::unicode_lower(name));
    return it == map_.end() ? std::nullopt : std::optional<size_t>(it->second);
  }

 private:
  std::unordered_map<std::string, size_t> map_;
};

class NameSet {
 public:
  // True when the name was not there yet.
  bool insert(std::string_view name) { return set_.insert(core::unicode_lower(name)).second; }
  bool contains(std::string_view name) const { return set_.contains(core::unicode_lower(name)); }

 private:
  std::unordered_set<std::string> set_;
};

}  // namespace tabryn::pivot
