// Masking secrets in error text: the secrets are the string values of password-like members at any
// depth of the parameters, and each is masked where it stands as a word of its own.
#include "secret_mask.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/core/text.h"
#include "tabryn/engine/journal.h"

namespace tabryn::cli {

namespace {

bool word_char(char32_t cp) { return core::is_alphabetic(cp) || core::is_numeric(cp); }

// Whether the character ending at byte `end` is a letter or digit. A byte that does not end a
// well-formed character counts as a boundary, so broken text is masked rather than left showing.
bool word_before(std::string_view text, size_t end) {
  if (end == 0) return false;
  size_t start = end - 1;
  for (int i = 0; i < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++i) --start;
  size_t next = start;
  const char32_t cp = core::utf8_next(text, next);
  return next == end && word_char(cp);
}

bool word_after(std::string_view text, size_t start) {
  if (start >= text.size()) return false;
  return word_char(core::utf8_next(text, start));
}

}  // namespace

std::string mask_secrets(std::string text, const nlohmann::json& params) {
  // An explicit work list: parameters come from user JSON, whose nesting the reader bounds, but
  // nothing here needs the call stack.
  std::vector<const nlohmann::json*> todo{&params};
  std::vector<std::string> secrets;
  while (!todo.empty()) {
    const nlohmann::json* v = todo.back();
    todo.pop_back();
    if (v->is_object()) {
      for (auto it = v->begin(); it != v->end(); ++it) {
        if (journal::is_secret_key(it.key()) && it->is_string() && !it->get_ref<const std::string&>().empty()) {
          secrets.push_back(it->get<std::string>());
        }
        todo.push_back(&*it);
      }
    } else if (v->is_array()) {
      for (const auto& e : *v) todo.push_back(&e);
    }
  }
  // Longest first, so a secret that contains another is masked whole.
  std::stable_sort(secrets.begin(), secrets.end(), [](const std::string& a, const std::string& b) {
    return a.size() > b.size();
  });
  // Only occurrences standing as their own word: a one-letter password must not blank the letters
  // of the sentence around it.
  for (const auto& s : secrets) {
    std::string out;
    size_t copied = 0;
    for (size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + 1)) {
      if (at < copied || word_before(text, at) || word_after(text, at + s.size())) continue;
      out.append(text, copied, at - copied).append("***");
      copied = at + s.size();
    }
    out.append(text, copied);
    text = std::move(out);
  }
  return text;
}

}  // namespace tabryn::cli
