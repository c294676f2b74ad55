// The twelve interface languages and the tags that name them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tabryn::ui {

enum class Language : uint8_t { English, Spanish, Chinese, Japanese, Korean, Russian, Portuguese, German, Czech, French, Serbian, Arabic };

// The two-letter code: "en", "es", "zh", "ja", "ko", "ru", "pt", "de", "cs", "fr", "sr", "ar".
std::string_view language_code(Language lang) noexcept;

// A language tag to a language: white space trimmed, the part before the first "-" or "_", ASCII
// letters lowered, then one of the twelve codes exactly; nothing otherwise ("pt-BR", " EN ", "zh_CN"
// are recognised; "eng", "-en", "" and "nb-NO" are not).
std::optional<Language> language_from_tag(std::string_view tag) noexcept;

// The operating system's first preferred interface language, English when it is none of the twelve
// or cannot be read.
Language system_language();

}  // namespace tabryn::ui
