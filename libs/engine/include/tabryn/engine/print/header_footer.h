// The code language of printed headers and footers: "&L", "&C", "&R" choose the left, centre or right
// section, "&P", "&N", "&D", "&T", "&Z", "&F", "&A" and "&G" insert fields, "&B", "&I", font codes
// ("&\"Arial,Bold\"") and size codes ("&12") style a section, "&&" is an ampersand. Users see field
// names ("&[Page]") where the stored text holds codes ("&P"). Malformed codes never fail: expansion
// ignores what it does not know, the conversions copy it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tabryn {

struct Workbook;

namespace print {

// Characters of a header or footer text that codes, splitting and expansion read; the rest is ignored.
inline constexpr size_t kMaxHeaderFooterInput = 10'000;
// Font sizes a size code can set, in points.
inline constexpr float kMinHeaderFooterSize = 1;
inline constexpr float kMaxHeaderFooterSize = 409;

// What a page's expansion inserts for the fields.
struct HeaderFooterContext {
  std::string sheet_name;
  std::string file_name;
  std::string path;
  std::string date_text;
  std::string time_text;
  int64_t page_number = 1;  // page offsets can make it zero or negative
  uint64_t page_count = 1;
};

// One expanded section. The flags apply to the whole section; the last toggle wins.
struct HeaderFooterSection {
  std::string text;
  std::optional<float> size;  // points; none when the text sets no size
  bool bold = false;
  bool italic = false;
  bool operator==(const HeaderFooterSection&) const = default;
};

// Field names to codes ("Page &[Page] of &[Pages]" → "Page &P of &N"), matched exactly and
// case-sensitively; "&&" stays; a final lone "&" becomes "&&"; codes already stored pass through.
std::string header_footer_codes(std::string_view text);

// Codes to field names ("&p" → "&[Page]"); other codes are copied; a final lone "&" is dropped.
std::string header_footer_field_names(std::string_view text);

// The left, centre and right sections (text before any section code is the centre's); section codes
// are dropped, other codes kept, a font code copied whole.
std::array<std::string, 3> split_header_footer(std::string_view text);

// "&L" left, "&C" centre, "&R" right, each only when not empty; empty when all are.
std::string join_header_footer(std::string_view left, std::string_view centre, std::string_view right);

// The left, centre and right sections of `text` printed on one page.
std::array<HeaderFooterSection, 3> expand_header_footer(std::string_view text, const HeaderFooterContext& ctx);

// The date ("m/d/yyyy") and time ("h:mm AM/PM") texts of the date and time fields, from the clock in
// local time as NOW() reads it, in the workbook's date system.
std::pair<std::string, std::string> header_footer_date(const Workbook& wb);
// The same for a given serial date and time in the 1900 date system.
std::pair<std::string, std::string> header_footer_date_at(const Workbook& wb, double serial);

}  // namespace print
}  // namespace tabryn
