// Sheet-qualified reference texts shared by the pivot engine, the solver and the sheet commands.
#include "tabryn/engine/pivot.h"

#include <limits>

#include "tabryn/core/text.h"
#include "tabryn/engine/ops/sheet_region.h"
#include "tabryn/formula/printer.h"

namespace tabryn {

// Delegates to the formula printer, so a sheet name quoted here reads back as a sheet in the same
// way the printer's own output does.
std::string quote_sheet_name(std::string_view name) {
  // The formula printer's rule: besides the usual quoting it also quotes names that read as a cell
  // or a keyword ("Q1", "TRUE"), which would otherwise not read back as a sheet.
  return formula::quote_sheet_name(name);
}

// Copies the text and replaces every occurrence of ch with the escape text. For example, with ch
// '"' and escape "\"\"" (as quote_text_literal passes), a"b becomes a""b.
std::string escape_quote_char(std::string_view text, char ch, std::string_view escape) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ch) out += escape;
    else out += c;
  }
  return out;
}

// Collapses each doubled apostrophe to one by copying the first and skipping its twin, so it''s
// becomes it's. A lone apostrophe, including one at the very end, is kept as it is.
std::string unescape_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') ++i;
  }
  return out;
}

// Splits the text at its last '!' into a sheet name and the rest, both trimmed; a leading
// bracketed prefix such as "[Book]" is dropped first. A name wrapped in apostrophes is unwrapped
// and unescaped. Returns nothing when there is no '!' or when either side comes out empty.
std::optional<std::pair<std::string, std::string>> split_sheet_reference(std::string_view text) {
  std::string_view s = core::trim_white_space(text);
  if (!s.empty() && s.front() == '[') {
    s.remove_prefix(1);
    if (auto close = s.find(']'); close != std::string_view::npos) s.remove_prefix(close + 1);
  }
  auto bang = s.rfind('!');
  if (bang == std::string_view::npos) return std::nullopt;
  std::string_view part = core::trim_white_space(s.substr(0, bang));
  std::string name;
  if (part.size() >= 2 && part.front() == '\'' && part.back() == '\'') {
    name = unescape_quotes(part.substr(1, part.size() - 2));
  } else {
    name = std::string(part);
  }
  std::string rest(core::trim_white_space(s.substr(bang + 1)));
  if (name.empty() || rest.empty()) return std::nullopt;
  return std::pair{std::move(name), std::move(rest)};
}

// Rows are stored zero-based and printed one-based; each row is widened to 64 bits before the +1,
// so the last row cannot wrap to zero.
std::string format_absolute_range(std::string_view sheet, const RangeRef& r) {
  std::string out = quote_sheet_name(sheet);
  out += "!$" + core::column_letters(r.start.col) + "$" + std::to_string(uint64_t(r.start.row) + 1);
  out += ":$" + core::column_letters(r.end.col) + "$" + std::to_string(uint64_t(r.end.row) + 1);
  return out;
}

// Builds a reference to the single column first_col + col_offset at the rows first_row + each
// offset, merging runs of consecutive offsets into one area. For example, offsets {0,1,2,5} with
// first_row 3 give the areas $4:$6 and $9, printed as "(area,area)". Returns nothing for empty
// offsets or for any column or row past the 32-bit limit.
std::optional<std::string> format_sheet_reference(std::string_view sheet, uint32_t first_row, uint32_t first_col,
                                                  uint32_t col_offset, std::span<const uint32_t> row_offsets) {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  uint64_t col = uint64_t(first_col) + col_offset;
  if (col > kMax || row_offsets.empty()) return std::nullopt;
  const std::string prefix = quote_sheet_name(sheet) + "!$" + core::column_letters(uint32_t(col)) + "$";
  std::vector<std::string> areas;
  size_t i = 0;
  while (i < row_offsets.size()) {
    size_t j = i;
    // The check against the maximum keeps row_offsets[j] + 1 from wrapping to 0, which would
    // otherwise join a maximal offset with a following 0.
    while (j + 1 < row_offsets.size() && row_offsets[j] != std::numeric_limits<uint32_t>::max() &&
           row_offsets[j + 1] == row_offsets[j] + 1)
      ++j;
    uint64_t top = uint64_t(first_row) + row_offsets[i];
    uint64_t bottom = uint64_t(first_row) + row_offsets[j];
    if (top > kMax || bottom > kMax) return std::nullopt;
    std::string area = prefix + std::to_string(top + 1);
    if (j > i) area += ":$" + core::column_letters(uint32_t(col)) + "$" + std::to_string(bottom + 1);
    areas.push_back(std::move(area));
    i = j + 1;
  }
  // A single area is returned bare; several areas are wrapped in parentheses and separated by
  // commas.
  if (areas.size() == 1) return areas.front();
  std::string out = "(";
  for (size_t k = 0; k < areas.size(); ++k) {
    if (k) out += ',';
    out += areas[k];
  }
  out += ')';
  return out;
}

std::string format_range_list(std::span<const RangeRef> ranges) { return join_a1(ranges); }

namespace pivot {

std::string quote_text_literal(std::string_view text) {
  return "\"" + escape_quote_char(text, '"', "\"\"") + "\"";
}

}  // namespace pivot
}  // namespace tabryn
