// The journal's copy of command parameters: secrets are left out at every depth, so passwords
// given anywhere in a command's parameters never stay in memory for the engine's lifetime.
#include "tabryn/engine/journal.h"

namespace tabryn::journal {

namespace {

bool contains_folded(std::string_view key, std::string_view word) {
  if (word.size() > key.size()) return false;
  for (size_t i = 0; i + word.size() <= key.size(); ++i) {
    size_t k = 0;
    while (k < word.size()) {
      char c = key[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[k]) break;
      ++k;
    }
    if (k == word.size()) return true;
  }
  return false;
}

// Depth is bounded by kMaxCopyDepth; anything nested deeper is written as null.
nlohmann::json copy(const nlohmann::json& v, size_t depth) {
  if (depth >= kMaxCopyDepth) return nullptr;
  if (v.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (is_secret_key(it.key())) continue;
      out[it.key()] = copy(it.value(), depth + 1);
    }
    return out;
  }
  if (v.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& e : v) out.push_back(copy(e, depth + 1));
    return out;
  }
  return v;
}

}  // namespace

bool is_secret_key(std::string_view key) noexcept {
  return contains_folded(key, "password") || contains_folded(key, "passphrase");
}

nlohmann::json params_without_passwords(const nlohmann::json& params) { return copy(params, 0); }

}  // namespace tabryn::journal
