// Header and footer codes: the conversions between field names and codes, sections, and the expansion
// of a text for one printed page. Codes are ASCII, so the scans work on bytes and copy every other
// byte of the UTF-8 text unchanged.
#include "tabryn/engine/print/header_footer.h"

#include <algorithm>
#include <charconv>

#include "tabryn/core/text.h"

namespace tabryn::print {

namespace {

// Digits of a page offset after "&P+" or "&P-".
constexpr size_t kMaxPageOffsetDigits = 6;
// Digits of a size code.
constexpr size_t kMaxSizeDigits = 3;
// Characters of a colour code after "&K".
constexpr size_t kColorCodeChars = 6;

// Pairs a one-letter code with the field name that stands for it. header_footer_codes maps names
// to codes, and header_footer_field_names maps codes back to names.
struct Field {
  char code;
  std::string_view name;
};
// In the order field names are tried: "&[Page]" before "&[Pages]" is safe, as the closing bracket
// must follow "Page".
constexpr Field kFields[] = {{'P', "&[Page]"}, {'N', "&[Pages]"}, {'D', "&[Date]"}, {'T', "&[Time]"},
                             {'Z', "&[Path]"}, {'F', "&[File]"},  {'A', "&[Tab]"},  {'G', "&[Picture]"}};

// Cuts `s` to its first n UTF-8 scalars, using the byte offset of the n-th scalar.
std::string_view first_chars(std::string_view s, size_t n) { return s.substr(0, core::utf8_offset_of_scalar(s, n)); }

// Upper-cases ASCII only, so codes match in either case and the bytes of multi-byte characters are
// left alone.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The section codes L, C and R, in either case, select sections 0, 1 and 2.
std::optional<size_t> section_of(char c) {
  switch (upper(c)) {
    case 'L': return 0;
    case 'C': return 1;
    case 'R': return 2;
    default: return std::nullopt;
  }
}

// Appends the decimal form of v; 24 bytes hold any int64 together with its sign.
void append_int(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

// Rewrites field names into codes, copies '&&' as it is, and copies an '&' that starts no name on
// its own. Example: 'Page &[Page] of &[Pages]' becomes 'Page &P of &N'.
std::string header_footer_codes(std::string_view text) {
  text = first_chars(text, kMaxHeaderFooterInput);
  std::string out;
  out.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '&') {
      out += "&&";
      i += 2;
      continue;
    }
    const std::string_view rest = text.substr(i);
    const auto* f = std::find_if(std::begin(kFields), std::end(kFields),
                                 [&](const Field& fd) { return rest.starts_with(fd.name); });
    if (f != std::end(kFields)) {
      out += '&';
      out += f->code;
      i += f->name.size();
    } else if (i + 1 == text.size()) {
      // A lone final ampersand would swallow whatever is appended later; doubling keeps it literal.
      out += "&&";
      ++i;
    } else {
      out += '&';
      ++i;
    }
  }
  return out;
}

// Every code whose letter, in either case, names a field becomes that field's name; other codes,
// '&&' included, are copied as two bytes, and a final lone '&' is dropped. Example: '&p/&N'
// becomes '&[Page]/&[Pages]'.
std::string header_footer_field_names(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    if (i + 1 == text.size()) break;
    const char c = upper(text[i + 1]);
    const auto* f =
        std::find_if(std::begin(kFields), std::end(kFields), [&](const Field& fd) { return fd.code == c; });
    if (f != std::end(kFields)) out += f->name;
    else out += text.substr(i, 2);
    i += 2;
  }
  return out;
}

// Splits the text into left, centre and right, starting in the centre. Section codes are removed.
// A quoted font code is copied whole, up to its closing quote or the end of the text, so letters
// inside it are never read as section codes. Example: 'x&Ly&Rz' gives 'y', 'x' and 'z'.
std::array<std::string, 3> split_header_footer(std::string_view text) {
  text = first_chars(text, kMaxHeaderFooterInput);
  std::array<std::string, 3> s;
  size_t cur = 1;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '&') {
      s[cur] += text[i++];
      continue;
    }
    if (i + 1 == text.size()) break;
    const char c = text[i + 1];
    if (auto sec = section_of(c)) {
      cur = *sec;
      i += 2;
    } else if (c == '"') {
      const size_t close = text.find('"', i + 2);
      const size_t end = close == std::string_view::npos ? text.size() : close + 1;
      s[cur] += text.substr(i, end - i);
      i = end;
    } else {
      s[cur] += text.substr(i, 2);
      i += 2;
    }
  }
  return s;
}

// Empty sections are left out: 'x', '' and 'z' give '&Lx&Rz'.
std::string join_header_footer(std::string_view left, std::string_view centre, std::string_view right) {
  std::string out;
  if (!left.empty()) (out += "&L") += left;
  if (!centre.empty()) (out += "&C") += centre;
  if (!right.empty()) (out += "&R") += right;
  return out;
}

std::array<HeaderFooterSection, 3> expand_header_footer(std::string_view text, const HeaderFooterContext& ctx) {
  text = first_chars(text, kMaxHeaderFooterInput);
  std::array<HeaderFooterSection, 3> s;
  size_t cur = 1;
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    if (text[i] != '&') {
      s[cur].text += text[i++];
      continue;
    }
    if (i + 1 == n) break;
    const char c = text[i + 1];
    i += 2;
    HeaderFooterSection& sec = s[cur];
    if (auto which = section_of(c)) {
      cur = *which;
      continue;
    }
    if (is_digit(c)) {
      int size = c - '0';
      // Up to three digits are read. Example: '&1234' sets size 123, and the '4' stays as text.
      for (size_t k = 1; k < kMaxSizeDigits && i < n && is_digit(text[i]); ++k) size = size * 10 + (text[i++] - '0');
      sec.size = std::clamp(static_cast<float>(size), kMinHeaderFooterSize, kMaxHeaderFooterSize);
      continue;
    }
    switch (upper(c)) {
      case 'A': sec.text += ctx.sheet_name; break;
      case 'F': sec.text += ctx.file_name; break;
      case 'Z': sec.text += ctx.path; break;
      case 'D': sec.text += ctx.date_text; break;
      case 'T': sec.text += ctx.time_text; break;
      case 'N': append_int(sec.text, static_cast<int64_t>(std::min<uint64_t>(ctx.page_count, INT64_MAX))); break;
      case 'P': {
        int64_t page = ctx.page_number;
        // Only a sign followed by a digit is an offset, and at most six digits are read. Example:
        // '&P+3' on page 5 gives 8.
        if (i + 1 < n && (text[i] == '+' || text[i] == '-') && is_digit(text[i + 1])) {
          const bool minus = text[i] == '-';
          int64_t offset = 0;
          size_t k = i + 1;
          for (size_t d = 0; d < kMaxPageOffsetDigits && k < n && is_digit(text[k]); ++d) offset = offset * 10 + (text[k++] - '0');
          int64_t r = 0;
          // Saturate rather than overflow for page numbers at the ends of the range.
          if (minus ? __builtin_sub_overflow(page, offset, &r) : __builtin_add_overflow(page, offset, &r))
            r = minus ? INT64_MIN : INT64_MAX;
          page = r;
          i = k;
        }
        append_int(sec.text, page);
        break;
      }
      case 'B': sec.bold = !sec.bold; break;
      case 'I': sec.italic = !sec.italic; break;
      case '&': sec.text += '&'; break;
      // A quoted font name only sets styles: 'bold' sets bold, and 'italic' or 'oblique' sets
      // italic. The family is ignored, and neither flag is toggled off here.
      case '"': {
        const size_t close = text.find('"', i);
        const size_t end = close == std::string_view::npos ? n : close;
        const std::string name = core::ascii_lower(text.substr(i, end - i));
        if (name.find("bold") != std::string::npos) sec.bold = true;
        if (name.find("italic") != std::string::npos || name.find("oblique") != std::string::npos) sec.italic = true;
        i = close == std::string_view::npos ? n : close + 1;
        break;
      }
      // The colour is ignored: up to six characters after &K are consumed, fewer at the end of the
      // text.
      case 'K':
        for (size_t k = 0; k < kColorCodeChars && i < n; ++k) core::utf8_next(text, i);
        break;
      default: break;  // underline, strikethrough, the picture field and unknown codes add nothing
    }
  }
  return s;
}

}  // namespace tabryn::print
