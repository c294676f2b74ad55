// The operations every file reader shares; none of them fails.
#include "tabryn/xlsx/reader_ops.h"

#include <memory>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/model/sheet_name.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/read_context.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn::xlsx {

namespace {

// Characters of a sheet name kept before the " (k)" suffix of a repeated name.
constexpr size_t kUniqueStemChars = 25;

// ASCII case-insensitive only; the size check lets texts of different lengths fail without
// comparing.
bool names_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && core::ascii_iequals(a, b);
}

bool name_taken(const Workbook& book, std::string_view name) {
  for (const auto& s : book.sheets) {
    if (names_equal(s->name, name)) return true;
  }
  return false;
}

// The first `n` characters (Unicode scalar values) of the text.
std::string_view first_chars(std::string_view text, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < text.size(); ++k) {
    const size_t start = i;
    core::utf8_next(text, i);
    // A step that does not advance is forced one byte forward so the loop always ends, even on
    // malformed bytes.
    if (i == start) ++i;
  }
  return text.substr(0, i);
}

bool only_white_space(std::string_view text) {
  return core::trim_white_space(text).empty();
}

// Trimmed, everything up to the last "!" dropped, every "$" removed.
std::string bare_reference(std::string_view piece) {
  // E.g. " 'My Sheet'!$A$1:$B$2 " becomes "A1:B2".
  piece = core::trim_white_space(piece);
  if (const size_t bang = piece.rfind('!'); bang != std::string_view::npos) piece.remove_prefix(bang + 1);
  std::string out;
  for (char c : piece) {
    if (c != '$') out += c;
  }
  return out;
}

// Digits only after an optional '+'; it fails once the value passes 0xFFFFFFFF, so no uint32_t
// overflow occurs.
std::optional<uint32_t> row_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return uint32_t(v);
}

// Letters in bijective base 26 of up to three letters, case-insensitive: "AB" is 1 * 26 + 2 = 28,
// "a" is 1.
std::optional<uint32_t> column_number(std::string_view s) {
  if (s.empty() || s.size() > 3) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    const char u = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    if (u < 'A' || u > 'Z') return std::nullopt;
    v = v * 26 + uint32_t(u - 'A' + 1);
  }
  return v;
}

}  // namespace

void warnings_push_str(ImportWarnings& warnings, std::string_view sentence) {
  warnings_push(warnings, std::string(sentence));
}

// A blank sanitized name becomes "Sheet" plus the 1-based position; a taken name gets " (k)" from
// k = 2 on the first 25 characters, so "Data" then becomes "Data (2)", then "Data (3)".
std::string unique_sheet_name(std::string_view written, const Workbook& book, size_t position) {
  std::string name = sanitize_sheet_name(written, kMaxSheetNameChars);
  if (only_white_space(name)) name = fmt::format("Sheet{}", position + 1);
  if (!name_taken(book, name)) return name;
  const std::string_view stem = first_chars(name, kUniqueStemChars);
  // Each candidate that is free ends the loop, and the book holds only finitely many names, so the
  // search ends.
  for (uint64_t k = 2;; ++k) {
    std::string candidate = fmt::format("{} ({})", stem, k);
    if (!name_taken(book, candidate)) return candidate;
  }
}

bool sheet_name_unused(std::span<const SheetRef> sheets, std::string_view candidate) {
  // Both names are cut to the maximum sheet name length before comparing, so names equal in that
  // prefix count as the same; empty sheet refs are skipped.
  const std::string_view cut = first_chars(candidate, kMaxSheetNameChars);
  for (const SheetRef& s : sheets) {
    if (s && names_equal(first_chars(s->name, kMaxSheetNameChars), cut)) return false;
  }
  return true;
}

std::optional<RangeRef> parse_print_area(std::string_view text) {
  // Only the first comma-separated area is used.
  if (const size_t comma = text.find(','); comma != std::string_view::npos) text = text.substr(0, comma);
  return RangeRef::parse(bare_reference(text));
}

PrintTitles parse_print_titles(std::string_view text) {
  PrintTitles out;
  size_t start = 0;
  // The <= lets the piece after a trailing comma be visited; empty pieces have no colon and are
  // skipped.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string piece = bare_reference(text.substr(start, comma - start));
    start = comma + 1;
    const size_t colon = piece.find(':');
    if (colon == std::string::npos) continue;
    const std::string_view a = std::string_view(piece).substr(0, colon);
    const std::string_view b = std::string_view(piece).substr(colon + 1);
    const auto ra = row_number(a);
    const auto rb = row_number(b);
    // The row form is tried first, so "1:3" sets rows {0, 2}; "A:C" sets cols {0, 2}. A later
    // piece of the same kind replaces an earlier one, and out-of-range or reversed pairs are
    // ignored.
    if (ra && rb) {
      if (*ra >= 1 && *ra <= *rb && *rb <= kMaxRows) out.rows = std::pair{*ra - 1, *rb - 1};
      continue;
    }
    const auto ca = column_number(a);
    const auto cb = column_number(b);
    if (ca && cb && *ca >= 1 && *ca <= kMaxCols && *cb <= kMaxCols && *ca <= *cb) {
      out.cols = std::pair{*ca - 1, *cb - 1};
    }
  }
  return out;
}

// Copies the style at index, or style 0, or the default style when the table is empty, gives it
// the format code and returns the interned index.
uint32_t style_with_num_fmt(StyleTable& table, uint32_t index, std::string_view code) {
  Style s = index < table.styles.size() ? table.styles[index]
            : table.styles.empty()       ? Style::make_default()
                                         : table.styles[0];
  s.num_fmt = std::make_shared<const std::string>(code);
  return table.intern(std::move(s));
}

// Pieces are split at any Unicode white space; runs of spaces give empty pieces, which flush
// skips, and pieces that do not parse are dropped, so "A1  B2:C3 x" gives two ranges.
std::vector<RangeRef> parse_sqref(std::string_view text) {
  std::vector<RangeRef> out;
  size_t i = 0;
  size_t piece = 0;
  auto flush = [&](size_t end) {
    if (end > piece) {
      if (const auto r = RangeRef::parse(text.substr(piece, end - piece))) out.push_back(*r);
    }
  };
  while (i < text.size()) {
    const size_t start = i;
    const char32_t c = core::utf8_next(text, i);
    if (i == start) ++i;
    if (core::is_white_space(c)) {
      flush(start);
      piece = i;
    }
  }
  flush(text.size());
  return out;
}

XlsxError xls_error(std::string_view message) { return XlsxError::not_spreadsheet(fmt::format("XLS: {}", message)); }

// Only a too-large error fails the whole read; other errors and a missing part become warnings and
// an empty result, so both cases reach the caller as an empty optional.
std::expected<std::optional<XmlElement>, XlsxError> require_part(XlsxReadContext& context, std::string_view path) {
  auto root = package::read_xml_part(context.package, path);
  if (!root) {
    if (root.error().kind == XlsxError::Kind::TooLarge) return std::unexpected(std::move(root.error()));
    warnings_push(context.warnings, fmt::format("skipped {}: {}", path, root.error().fmt()));
    return std::nullopt;
  }
  if (!*root) warnings_push(context.warnings, fmt::format("missing part {}", path));
  return std::move(*root);
}

}  // namespace tabryn::xlsx
