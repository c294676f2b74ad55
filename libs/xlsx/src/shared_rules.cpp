// Name, id and style rules shared by the file readers and writers.
#include "tabryn/xlsx/shared_rules.h"

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

#include "tabryn/core/text.h"
#include "tabryn/model/names.h"
#include "tabryn/model/style.h"
#include "tabryn/xlsx/shared_lookups.h"
#include "utf8_util.h"

namespace tabryn::xlsx {

namespace {

// Decimal digits of the common scripts. Core has no Unicode "Numeric" property yet; this covers
// ASCII, the Latin-1 fractions and superscripts, and the main decimal digit blocks.
bool is_numeric(char32_t c) {
  if (c >= '0' && c <= '9') return true;
  if (c == 0xB2 || c == 0xB3 || c == 0xB9 || (c >= 0xBC && c <= 0xBE)) return true;
  // Each entry is the code point of a zero; it and the nine that follow it are accepted.
  static constexpr char32_t kDigitZeros[] = {0x660,  0x6F0,  0x7C0,  0x966,  0x9E6,  0xA66,  0xAE6,  0xB66,
                                             0xBE6,  0xC66,  0xCE6,  0xD66,  0xDE6,  0xE50,  0xED0,  0xF20,
                                             0x1040, 0x1090, 0x17E0, 0x1810, 0xFF10};
  for (char32_t z : kDigitZeros) {
    if (c >= z && c <= z + 9) return true;
  }
  return (c >= 0x2150 && c <= 0x2189) || (c >= 0x2460 && c <= 0x249B) || (c >= 0x3021 && c <= 0x3029);
}

bool ascii_iequals(std::string_view a, std::string_view b) { return core::ascii_iequals(a, b); }

}  // namespace

// Each code point that is not a letter, a numeric character, '.', or a backslash in first position
// becomes one '_', so "my table" becomes "my_table".
std::string sanitize_table_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  size_t i = 0, pos = 0;
  while (i < name.size()) {
    size_t start = i;
    char32_t c = xlsx_detail::utf8_decode_at(name, i);
    if (c == '.' || (c == '\\' && pos == 0) || core::is_alphabetic(c) || is_numeric(c)) {
      out.append(name.substr(start, i - start));
    } else {
      out += '_';
    }
    ++pos;
  }
  return out;
}

// k is the 1-based position within the range, so an unnamed or blank third column is called
// "Column3"; repeats compare Unicode case-insensitively and get a number appended with no space:
// "Name", "name", "Name" give "Name", "name2", "Name3".
std::vector<std::string> table_column_names(const Table& table, uint32_t first_col, uint32_t last_col) {
  std::vector<std::string> out;
  if (last_col < first_col) return out;
  std::unordered_set<std::string> seen;
  // The next suffix worth trying per lower-case base: every smaller one was taken when last
  // asked and names are never given back, so a run of equal names stays linear.
  std::unordered_map<std::string, uint64_t> next_suffix;
  for (uint64_t k = 1; k <= uint64_t(last_col) - first_col + 1; ++k) {
    std::string base;
    if (k <= table.columns.size() && !core::trim_white_space(table.columns[k - 1].name).empty()) {
      base = table.columns[k - 1].name;
    } else {
      base = fmt::format("Column{}", k);
    }
    std::string lower = core::unicode_lower(base);
    std::string name = base;
    if (seen.contains(lower)) {
      uint64_t& n = next_suffix.try_emplace(lower, 2).first->second;
      for (;; ++n) {
        name = fmt::format("{}{}", base, n);
        lower = core::unicode_lower(name);
        if (!seen.contains(lower)) break;
      }
      ++n;
    }
    seen.insert(std::move(lower));
    out.push_back(std::move(name));
  }
  return out;
}

// counter is advanced before each id, so it must persist across calls for ids to stay distinct;
// only its low 48 bits are printed, as 12 hex digits after a as 8.
std::vector<std::string> threaded_comment_ids(uint32_t a, uint64_t& counter, size_t count) {
  std::vector<std::string> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    ++counter;
    out.push_back(fmt::format("{{{:08X}-0000-4000-8001-{:012X}}}", a, counter & 0xFFFFFFFFFFFFull));
  }
  return out;
}

std::vector<uint32_t> intern_reader_styles(std::span<const Style> styles, StyleTable& table) {
  std::vector<uint32_t> out;
  out.reserve(styles.size());
  // Index 0 always maps to style 0 without interning; every other style is interned.
  for (size_t i = 0; i < styles.size(); ++i) out.push_back(i == 0 ? 0 : table.intern(styles[i]));
  return out;
}

std::vector<uint32_t> styles_for_number_formats(std::span<const uint16_t> ids,
                                                const std::unordered_map<uint32_t, std::string>& custom,
                                                StyleTable& table) {
  std::vector<uint32_t> out;
  out.reserve(ids.size());
  for (uint16_t id : ids) {
    std::string code;
    // Custom formats take precedence over built-in ones, and an id found in neither counts as
    // General.
    if (auto it = custom.find(id); it != custom.end()) {
      code = it->second;
    } else if (auto b = builtin_number_format(id)) {
      code = std::string(*b);
    } else {
      code = "General";
    }
    // General, in any ASCII case, maps to style 0 instead of a new style.
    if (ascii_iequals(code, "General")) {
      out.push_back(0);
      continue;
    }
    Style s = Style::make_default();
    s.num_fmt = std::make_shared<const std::string>(std::move(code));
    out.push_back(table.intern(std::move(s)));
  }
  return out;
}

std::vector<std::string> quarter_item_names(int64_t first, int64_t last) {
  std::vector<std::string> out;
  // Capped at a million names, and the INT64_MAX check stops before ++n would overflow.
  for (int64_t n = first; n <= last && out.size() < 1000000; ++n) {
    out.push_back(fmt::format("Qtr{}", n));
    if (n == INT64_MAX) break;
  }
  return out;
}

// Each entry is true when that name, lowercased, matches none of the others lowercased.
std::vector<bool> names_missing_from(std::span<const std::string> names, std::span<const std::string> others) {
  std::unordered_set<std::string> lowered;
  for (const auto& o : others) lowered.insert(core::unicode_lower(o));
  std::vector<bool> out;
  out.reserve(names.size());
  for (const auto& n : names) out.push_back(!lowered.contains(core::unicode_lower(n)));
  return out;
}

// The first ext with a dataField child carrying pivotShowAs gives the result.
std::optional<std::string> data_field_show_as(const XmlElement* ext_list) {
  if (!ext_list) return std::nullopt;
  for (const auto& ext : ext_list->children) {
    if (ext.name != "ext") continue;
    const XmlElement* field = ext.child("dataField");
    if (!field) continue;
    if (auto v = field->attr("pivotShowAs")) return std::string(*v);
  }
  return std::nullopt;
}

std::vector<std::optional<uint32_t>> cell_rich_value_index(std::span<const XmlElement> cells) {
  constexpr std::string_view kUri = "{3E2802C4-A4D2-4D8B-9148-E3BE6C30E623}";
  std::vector<std::optional<uint32_t>> out;
  out.reserve(cells.size());
  for (const auto& cell : cells) {
    std::optional<uint32_t> result;
    if (const XmlElement* list = cell.child("extLst")) {
      for (const auto& ext : list->children) {
        if (ext.name != "ext") continue;
        auto uri = ext.attr("uri");
        // The first ext with a matching uri ends the search for that cell, even when it has no rvb
        // child or no readable i.
        if (!uri || !ascii_iequals(*uri, kUri)) continue;
        if (const XmlElement* rvb = ext.child("rvb")) result = rvb->attr_u32("i");
        break;
      }
    }
    out.push_back(result);
  }
  return out;
}

}  // namespace tabryn::xlsx
