// Language codes and tags; the system's preferred language comes from SDL, which reads the
// desktop's locale settings.
#include "tabryn/desktop_ui/language.h"

#include <SDL2/SDL.h>

#include <array>

#include "tabryn/core/text.h"

namespace tabryn::ui {

namespace {
// Indexed by the Language value, so the order must match that enum.
constexpr std::array<std::string_view, 12> kCodes = {"en", "es", "zh", "ja", "ko", "ru", "pt", "de", "cs", "fr", "sr", "ar"};
}

std::string_view language_code(Language lang) noexcept { return kCodes[static_cast<size_t>(lang)]; }

// Keeps only the part before the first '-' or '_' and lowercases it in ASCII. " pt_BR " yields the
// Language at "pt" and "EN-us" matches "en", while "fil" or an empty tag yields nullopt.
std::optional<Language> language_from_tag(std::string_view tag) noexcept {
  std::string_view t = core::trim_white_space(tag);
  size_t cut = t.find_first_of("-_");
  if (cut != std::string_view::npos) t = t.substr(0, cut);
  if (t.size() != 2) return std::nullopt;
  char lower[2];
  for (size_t i = 0; i < 2; ++i) lower[i] = (t[i] >= 'A' && t[i] <= 'Z') ? static_cast<char>(t[i] - 'A' + 'a') : t[i];
  std::string_view code(lower, 2);
  for (size_t i = 0; i < kCodes.size(); ++i)
    if (kCodes[i] == code) return static_cast<Language>(i);
  return std::nullopt;
}

Language system_language() {
  SDL_Locale* locales = SDL_GetPreferredLocales();
  if (locales == nullptr) return Language::English;
  Language out = Language::English;
  // Only the first, most preferred locale is read. No list, no language or an unknown one all
  // leave English.
  if (locales[0].language != nullptr) {
    if (auto l = language_from_tag(locales[0].language)) out = *l;
  }
  // The locale array comes from SDL and is freed here once the tag has been read.
  SDL_free(locales);
  return out;
}

}  // namespace tabryn::ui
