// Finding one text in another (FIND, SEARCH), replacing by content (SUBSTITUTE) or by position (REPLACE),
// and character codes in Windows-1252 (CHAR, CODE) and in Unicode (UNICHAR, UNICODE). Positions count
// Unicode scalar values; the B variants share their twins' implementations.
#include <array>
#include <cmath>
#include <string>

#include "families/common.h"
#include "families/conversion_rows.h"
#include "tabryn/core/text.h"
#include "tabryn/functions/criteria.h"
#include "tabryn/functions/families/text.h"

namespace tabryn::text {

namespace {

// The longest result SUBSTITUTE builds before it gives up, in bytes: four bytes for each of the 32,767
// characters a text may hold.
constexpr size_t kMaxSubstituteBytes = 131068;

std::expected<std::string, CellError> text_form(const Value& v) { return v.to_scalar().to_text(); }
// Numbers are taken with to_number_1900, and conversion errors are passed on.
std::expected<double, CellError> number_form(const Value& v) { return v.to_scalar().to_number_1900(); }

// The scalar index of a byte offset that starts a character.
size_t scalar_index(std::string_view s, size_t byte) { return core::utf8_scalar_count(s.substr(0, byte)); }

}  // namespace

// FIND and SEARCH both land here, with search choosing the case-insensitive wildcard search over a
// plain byte search.
Value find_position(std::span<const functions::Arg> args, bool search) {
  auto needle = text_form(args[0].value);
  if (!needle) return Value::error(needle.error());
  auto hay = text_form(args[1].value);
  if (!hay) return Value::error(hay.error());
  // start_num defaults to 1 and must lie in 1..character count of within_text, or be exactly 1
  // when that text is empty; NaN fails the >= test.
  double start = 1;
  if (args.size() > 2) {
    auto s = number_form(args[2].value);
    if (!s) return Value::error(s.error());
    start = *s;
  }
  const size_t len = core::utf8_scalar_count(*hay);
  const double bound = len == 0 ? 1.0 : static_cast<double>(len);
  // The bound is checked before truncation, so 2.5 on a two-character text is refused while 2.9 on
  // a three-character text becomes 2.
  if (!(start >= 1) || start > bound) return Value::error(CellError::Value);
  const double t = std::trunc(start);
  // An empty needle finds itself at the truncated start, even in an empty text, where that is 1.
  if (needle->empty()) return Value::number(t);
  const size_t s = static_cast<size_t>(t) - 1;
  if (search) {
    // find_chars_from takes and returns zero-based scalar positions, so the result only needs +1.
    auto at = find_chars_from(*needle, *hay, s);
    if (!at) return Value::error(CellError::Value);
    return Value::number(static_cast<double>(*at + 1));
  }
  // A valid needle starts with a lead byte, so a byte match always begins on a character boundary.
  const size_t from = core::utf8_offset_of_scalar(*hay, s);
  const size_t at = std::string_view(*hay).find(*needle, from);
  if (at == std::string_view::npos) return Value::error(CellError::Value);
  return Value::number(static_cast<double>(scalar_index(*hay, at) + 1));
}

}  // namespace tabryn::text

namespace tabryn::functions::fam {

namespace {

std::expected<std::string, CellError> text_form(const Value& v) { return v.to_scalar().to_text(); }
std::expected<double, CellError> number_form(const Value& v) { return v.to_scalar().to_number_1900(); }

Value find_impl(std::span<const Arg> args, FunctionEnv&) { return text::find_position(args, false); }
Value search_impl(std::span<const Arg> args, FunctionEnv&) { return text::find_position(args, true); }

// Arguments are read as text, old_text, new_text; an empty old_text leaves the text unchanged
// without reading instance_num.
Value substitute_impl(std::span<const Arg> args, FunctionEnv&) {
  auto text = text_form(args[0].value);
  if (!text) return err(text.error());
  auto old_text = text_form(args[1].value);
  if (!old_text) return err(old_text.error());
  auto new_text = text_form(args[2].value);
  if (!new_text) return err(new_text.error());
  if (old_text->empty()) return Value::text(*text);
  const std::string_view s = *text;
  const std::string_view o = *old_text;
  if (given(args, 3)) {
    auto inst = number_form(args[3].value);
    if (!inst) return err(inst.error());
    // instance_num below 1 or NaN gives #VALUE!; it is then truncated, so 2.7 picks the second
    // occurrence.
    if (!(*inst >= 1)) return err(CellError::Value);
    const double n = std::trunc(*inst);
    double seen = 0;
    // Occurrences do not overlap: each search resumes after the previous hit, so "aa" occurs twice
    // in "aaaa", at bytes 0 and 2.
    for (size_t at = s.find(o); at != std::string_view::npos; at = s.find(o, at + o.size())) {
      if (++seen == n) {
        std::string out;
        out.reserve(s.size() - o.size() + new_text->size());
        out.append(s.substr(0, at)).append(*new_text).append(s.substr(at + o.size()));
        return text::text_result(out);
      }
    }
    // An instance past the last occurrence returns the text unchanged.
    return Value::text(s);
  }
  // Replacing every occurrence first counts them, so the size check needs no partial result.
  size_t count = 0;
  for (size_t at = s.find(o); at != std::string_view::npos; at = s.find(o, at + o.size())) ++count;
  if (count == 0) return Value::text(s);
  if (new_text->size() > o.size()) {
    // Counted first, so an oversized result is refused before it is built.
    const size_t grow = new_text->size() - o.size();
    // The division catches count * grow overflowing before the sum is compared; with grow 3 any
    // count above 43,689 is refused at once. A new_text no longer than old_text cannot lengthen
    // the text and skips the check.
    if (count > (text::kMaxSubstituteBytes) / grow || s.size() + count * grow > text::kMaxSubstituteBytes) {
      return err(CellError::Value);
    }
  }
  std::string out;
  // The reserve is an upper bound on the final size.
  out.reserve(s.size() + count * new_text->size());
  size_t from = 0;
  for (size_t at = s.find(o); at != std::string_view::npos; at = s.find(o, at + o.size())) {
    out.append(s.substr(from, at - from)).append(*new_text);
    from = at + o.size();
  }
  out.append(s.substr(from));
  return text::text_result(out);
}

// Arguments are read as old_text, start_num, num_chars, new_text; start_num below 1, num_chars
// below 0, and NaN in either give #VALUE!.
Value replace_impl(std::span<const Arg> args, FunctionEnv&) {
  auto old_text = text_form(args[0].value);
  if (!old_text) return err(old_text.error());
  const double len = static_cast<double>(core::utf8_scalar_count(*old_text));
  auto start = number_form(args[1].value);
  if (!start) return err(start.error());
  if (!(*start >= 1)) return err(CellError::Value);
  auto count = number_form(args[2].value);
  if (!count) return err(count.error());
  if (!(*count >= 0)) return err(CellError::Value);
  auto new_text = text_form(args[3].value);
  if (!new_text) return err(new_text.error());
  // Positions are clamped to the text: for "abcdef" with start 3 and count 2, p = 2 and e = 4,
  // giving "ab" + new_text + "ef"; a start of 10 gives p = e = 6, so new_text is appended.
  const double p = std::min(len, std::trunc(*start) - 1);
  const double e = std::min(len, p + std::trunc(*count));
  const std::string_view s = *old_text;
  // Character positions become byte offsets only here, so splitting never cuts a multi-byte
  // character.
  const size_t pb = core::utf8_offset_of_scalar(s, static_cast<size_t>(p));
  const size_t eb = core::utf8_offset_of_scalar(s, static_cast<size_t>(e));
  std::string out;
  out.reserve(s.size() + new_text->size());
  out.append(s.substr(0, pb)).append(*new_text).append(s.substr(eb));
  return text::text_result(out);
}

// The characters Windows-1252 places at codes 128 to 159; its five unassigned codes keep the C1 controls
// of the same number.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The number is truncated and must be 1 to 255; codes 128 to 159 go through the table and every
// other code is the Unicode code point of the same number.
Value char_impl(std::span<const Arg> args, FunctionEnv&) {
  auto x = number_form(args[0].value);
  if (!x) return err(x.error());
  const double n = std::trunc(*x);
  if (!(n >= 1 && n <= 255)) return err(CellError::Value);
  const auto code = static_cast<char32_t>(n);
  std::string out;
  core::utf8_append(out, code >= 128 && code < 160 ? kCp1252High[code - 128] : code);
  return Value::text(out);
}

// Only the first character of the text is read, and an empty text gives #VALUE!.
Value code_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = text_form(args[0].value);
  if (!t) return err(t.error());
  if (t->empty()) return err(CellError::Value);
  size_t i = 0;
  const char32_t c = core::utf8_next(*t, i);
  // Below 0x80 and from 0xA0 to 0xFF the Windows-1252 code equals the code point.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return Value::number(static_cast<double>(c));
  // Other characters are looked up in the table, so a table entry at index k gives 128 + k,
  // including the C1 controls it keeps.
  for (size_t k = 0; k < kCp1252High.size(); ++k) {
    if (kCp1252High[k] == c) return Value::number(static_cast<double>(128 + k));
  }
  // A character with no Windows-1252 code gives 63.
  return Value::number(63);
}

Value unichar_impl(std::span<const Arg> args, FunctionEnv&) {
  auto x = number_form(args[0].value);
  if (!x) return err(x.error());
  const double n = std::trunc(*x);
  // The truncated number must be a code point from 1 to 1114111, the highest Unicode code point;
  // out of range gives #VALUE!.
  if (!(n >= 1 && n <= 1114111)) return err(CellError::Value);
  const auto cp = static_cast<char32_t>(n);
  // Surrogate code points are in range but cannot be encoded, and give #N/A instead.
  if (cp >= 0xD800 && cp <= 0xDFFF) return err(CellError::NA);
  std::string out;
  core::utf8_append(out, cp);
  return Value::text(out);
}

Value unicode_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = text_form(args[0].value);
  if (!t) return err(t.error());
  if (t->empty()) return err(CellError::Value);
  size_t i = 0;
  // The code point of the first character, decoded by utf8_next from byte 0.
  return Value::number(static_cast<double>(core::utf8_next(*t, i)));
}

constexpr auto T = Category::Text;

// Each B variant points at the same implementation as its twin, so it counts characters, not
// bytes.
constexpr FunctionDef kRows[] = {
    {"SUBSTITUTE", kScalarKinds, "SUBSTITUTE(text, old_text, new_text, [instance_num])",
     "Replaces occurrences of one text with another, optionally only a given occurrence.", 3, 4, &substitute_impl,
     T, false},
    {"REPLACE", kScalarKinds, "REPLACE(old_text, start_num, num_chars, new_text)",
     "Replaces part of a text by position.", 4, 4, &replace_impl, T, false},
    {"REPLACEB", kScalarKinds, "REPLACEB(old_text, start_num, num_bytes, new_text)", "Byte version of REPLACE.", 4,
     4, &replace_impl, T, false},
    {"FIND", kScalarKinds, "FIND(find_text, within_text, [start_num])",
     "Finds the position of one text in another (case-sensitive).", 2, 3, &find_impl, T, false},
    {"FINDB", kScalarKinds, "FINDB(find_text, within_text, [start_num])", "Byte version of FIND.", 2, 3, &find_impl,
     T, false},
    {"SEARCH", kScalarKinds, "SEARCH(find_text, within_text, [start_num])",
     "Finds the position of one text in another, ignoring case and allowing wildcards.", 2, 3, &search_impl, T,
     false},
    {"SEARCHB", kScalarKinds, "SEARCHB(find_text, within_text, [start_num])", "Byte version of SEARCH.", 2, 3,
     &search_impl, T, false},
    {"CHAR", kScalarKinds, "CHAR(number)", "Returns the character for a code from the Windows-1252 character set.",
     1, 1, &char_impl, T, false},
    {"CODE", kScalarKinds, "CODE(text)", "Returns the Windows-1252 code of the first character of a text.", 1, 1,
     &code_impl, T, false},
    {"UNICHAR", kScalarKinds, "UNICHAR(number)", "Returns the character for a Unicode code point.", 1, 1,
     &unichar_impl, T, false},
    {"UNICODE", kScalarKinds, "UNICODE(text)", "Returns the Unicode code point of the first character of a text.",
     1, 1, &unicode_impl, T, false},
};

}  // namespace

std::span<const FunctionDef> text_search_rows() { return kRows; }

}  // namespace tabryn::functions::fam
