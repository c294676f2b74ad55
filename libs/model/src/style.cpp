// Style equality, hashing and the interning table.
#include "tabryn/model/style.h"

#include <bit>
#include <cstring>
#include <functional>

namespace tabryn {

namespace {

// This shared fallback lets num_fmt_text return a reference even when a style has no format of its
// own.
const std::string& general_text() {
  static const std::string kGeneral = "General";
  return kGeneral;
}

// Each mix folds a value into the running state together with shifted copies of that state, so the
// same values mixed in a different order give a different hash.
struct Hasher {
  size_t h = 0x9e3779b97f4a7c15ull;
  void mix(uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }
  // Only the fields that belong to the colour's kind are mixed. For a theme colour, the index sits
  // above the 16 bits of tint.
  void color(const Color& c) {
    mix(uint64_t(c.kind));
    switch (c.kind) {
      case Color::Kind::Auto: break;
      case Color::Kind::Rgb: mix(c.rgb); break;
      case Color::Kind::Theme: mix((uint64_t(c.theme_index) << 16) | uint16_t(c.tint)); break;
    }
  }
  void line(const BorderLine& b) {
    mix(uint64_t(b.style));
    color(b.color);
  }
};

}  // namespace

// Each call allocates a new string.
SharedText default_number_format() { return std::make_shared<const std::string>("General"); }

const std::string& Style::num_fmt_text() const { return num_fmt ? *num_fmt : general_text(); }

// Number formats are compared by text, so a style with no format equals one that holds "General".
bool Style::operator==(const Style& o) const {
  return font == o.font && fill == o.fill && borders == o.borders && align == o.align &&
         protection == o.protection && num_fmt_text() == o.num_fmt_text();
}

// Small fields are packed into one word per group before mixing. For the font, bold is bit 0,
// italic bit 1, strike bit 2, underline starts at bit 8 and vert at bit 16.
size_t StyleHash::operator()(const Style& s) const noexcept {
  Hasher h;
  h.mix(std::hash<std::string>{}(s.font.name));
  // Equal floats must hash alike: +0 and -0 compare equal, so fold them.
  float size = s.font.size == 0.0f ? 0.0f : s.font.size;
  h.mix(std::bit_cast<uint32_t>(size));
  h.mix(uint64_t(s.font.bold) | uint64_t(s.font.italic) << 1 | uint64_t(s.font.strike) << 2 |
        uint64_t(s.font.underline) << 8 | uint64_t(s.font.vert) << 16);
  h.color(s.font.color);
  h.mix(uint64_t(s.fill.pattern));
  h.color(s.fill.fg);
  h.color(s.fill.bg);
  // The six border lines are mixed in a fixed order, so swapping two lines changes the hash.
  for (const BorderLine* b : {&s.borders.left, &s.borders.right, &s.borders.top, &s.borders.bottom,
                              &s.borders.diag_down, &s.borders.diag_up}) {
    h.line(*b);
  }
  // The rotation goes through uint16_t first so that a negative angle cannot sign-extend. For
  // example, -90 becomes 0xFFA6 in bits 32 to 47.
  h.mix(uint64_t(s.align.h) | uint64_t(s.align.v) << 8 | uint64_t(s.align.wrap) << 16 |
        uint64_t(s.align.shrink) << 17 | uint64_t(s.align.indent) << 24 |
        uint64_t(uint16_t(s.align.rotation)) << 32);
  // Hashing the format text rather than the pointer keeps the hash in step with operator==, where
  // a missing format and "General" are equal.
  h.mix(std::hash<std::string>{}(s.num_fmt_text()));
  h.mix(uint64_t(s.protection.locked) | uint64_t(s.protection.hidden) << 1);
  return h.h;
}

StyleTable StyleTable::make_default() { return make(Style{}); }

// The given style always sits at index 0 and is already in the lookup index.
StyleTable StyleTable::make(Style s) {
  StyleTable t;
  t.styles.push_back(s);
  t.index_.emplace(std::move(s), 0);
  return t;
}

uint32_t StyleTable::intern(Style s) {
  // A table whose styles were filled without going through intern has them indexed before the
  // first lookup.
  if (index_.empty() && !styles.empty()) rebuild_index();
  if (auto it = index_.find(s); it != index_.end()) return it->second;
  auto n = uint32_t(styles.size());
  index_.emplace(s, n);
  styles.push_back(std::move(s));
  return n;
}

const Style& StyleTable::style(uint32_t index) const noexcept {
  // An out-of-range index falls back to style 0. Only an empty table uses the built-in default.
  if (index < styles.size()) return styles[index];
  if (!styles.empty()) return styles[0];
  // Built once per process under the language's thread-safe static initialisation.
  static const Style* const kBuiltIn = new Style();
  return *kBuiltIn;
}

void StyleTable::rebuild_index() {
  index_.clear();
  // Because insert_or_assign is used, a later duplicate overwrites an earlier one. For styles [A,
  // B, A], A maps to index 2.
  for (size_t i = 0; i < styles.size(); ++i) index_.insert_or_assign(styles[i], uint32_t(i));
}

}  // namespace tabryn
