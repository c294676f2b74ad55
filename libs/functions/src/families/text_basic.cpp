// Joining, slicing, measuring, case changes, cleaning, REPT, EXACT, T and the pass-through width functions.
// A character is one Unicode scalar value throughout; the B variants count exactly as their twins.
#include <cmath>
#include <string>

#include "families/common.h"
#include "tabryn/core/text.h"
#include "tabryn/functions/families/text.h"

namespace tabryn::text {

// A scalar count never exceeds the byte count, so the code counts scalars only when the byte size
// already passes the limit. Over kMaxTextChars characters the result is #VALUE!.
Value text_result(std::string_view s) {
  if (s.size() > kMaxTextChars && core::utf8_scalar_count(s) > kMaxTextChars) return Value::error(CellError::Value);
  return Value::text(s);
}

// Skips `skip` scalars, then advances up to `take` scalars and stops early at the end of the text.
// A take beyond the length returns just the rest.
std::string substring_chars(std::string_view s, size_t skip, size_t take) {
  const size_t begin = core::utf8_offset_of_scalar(s, skip);
  size_t end = begin;
  for (size_t n = 0; n < take && end < s.size(); ++n) core::utf8_next(s, end);
  return std::string(s.substr(begin, end - begin));
}

// Drops every code point below 0x20 and copies all others byte for byte; DEL (0x7F) and above are
// kept. Example: "a\tb" becomes "ab".
std::string remove_control_chars(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    const char32_t cp = core::utf8_next(s, i);
    if (cp >= 0x20) out.append(s.substr(start, i - start));
  }
  return out;
}

}  // namespace tabryn::text

namespace tabryn::functions::fam {

namespace {

using text::kMaxJoinBytes;
using text::kMaxTextChars;

// The text form of an argument: its scalar converted to text (an error value fails with that error).
std::expected<std::string, CellError> text_form(const Value& v) { return v.to_scalar().to_text(); }
std::expected<double, CellError> number_form(const Value& v) { return v.to_scalar().to_number_1900(); }

// Appends the elements of a value (an array row-major, anything else itself) as text; false with `error` set
// when an element fails or the text passes the join limit.
bool append_elements(const Value& v, std::string& out, CellError& error) {
  const args::ArrayView view = args::as_array(v);
  for (const Value& e : view.data) {
    auto t = e.to_scalar().to_text();
    if (!t) {
      error = t.error();
      return false;
    }
    out += *t;
    if (out.size() > kMaxJoinBytes) {
      error = CellError::Value;
      return false;
    }
  }
  return true;
}

// Each argument contributes only its scalar's text. A range argument therefore gives one value,
// unlike CONCAT, which takes every cell.
Value concatenate_impl(std::span<const Arg> args, FunctionEnv&) {
  std::string out;
  for (const Arg& a : args) {
    auto t = text_form(a.value);
    if (!t) return err(t.error());
    out += *t;
    if (out.size() > kMaxJoinBytes) return err(CellError::Value);
  }
  return text::text_result(out);
}

// Flattens each argument row-major and stops at the first element error or at the join limit.
Value concat_impl(std::span<const Arg> args, FunctionEnv&) {
  std::string out;
  CellError error{};
  for (const Arg& a : args) {
    if (!append_elements(a.value, out, error)) return err(error);
  }
  return text::text_result(out);
}

// The delimiter argument may be an array, and its items cycle. The delimiter placed before item
// number kept+1 is delimiters[(kept−1) % count]. Example: delimiters {"-","+"} with items a, b, c,
// d give "a-b+c-d". Items from the third argument on are flattened row-major.
Value textjoin_impl(std::span<const Arg> args, FunctionEnv&) {
  std::vector<std::string> delimiters;
  for (const Value& e : args::as_array(args[0].value).data) {
    auto t = e.to_scalar().to_text();
    if (!t) return err(t.error());
    delimiters.push_back(std::move(*t));
  }
  auto ignore_empty = args[1].value.to_scalar().to_bool();
  if (!ignore_empty) return err(ignore_empty.error());
  std::string out;
  size_t kept = 0;
  for (size_t i = 2; i < args.size(); ++i) {
    for (const Value& e : args::as_array(args[i].value).data) {
      auto t = e.to_scalar().to_text();
      if (!t) return err(t.error());
      // A skipped empty item does not advance kept, so the delimiter cycle follows only the items
      // actually joined.
      if (*ignore_empty && t->empty()) continue;
      if (kept > 0 && !delimiters.empty()) {
        out += delimiters[(kept - 1) % delimiters.size()];
        if (out.size() > kMaxJoinBytes) return err(CellError::Value);
      }
      out += *t;
      ++kept;
      if (out.size() > kMaxJoinBytes) return err(CellError::Value);
    }
  }
  return text::text_result(out);
}

// A count argument (LEFT, RIGHT): `fallback` when absent; negative gives #VALUE!; then truncated.
std::expected<size_t, CellError> count_arg(std::span<const Arg> args, size_t i, double fallback) {
  double x = fallback;
  if (i < args.size()) {
    auto n = number_form(args[i].value);
    if (!n) return std::unexpected(n.error());
    x = *n;
  }
  if (x < 0 || std::isnan(x)) return std::unexpected(CellError::Value);
  const double t = std::trunc(x);
  // Anything beyond every text's length takes the whole text.
  return t >= 4294967296.0 ? size_t{4294967296ull} : static_cast<size_t>(t);
}

Value left_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = text_form(args[0].value);
  if (!t) return err(t.error());
  // An absent count means one character.
  auto n = count_arg(args, 1, 1);
  if (!n) return err(n.error());
  return Value::text(text::substring_chars(*t, 0, *n));
}

Value right_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = text_form(args[0].value);
  if (!t) return err(t.error());
  auto n = count_arg(args, 1, 1);
  if (!n) return err(n.error());
  const size_t len = core::utf8_scalar_count(*t);
  // A count at or beyond the length returns the whole text.
  if (*n >= len) return Value::text(*t);
  // Skips len−n characters and takes the last n.
  return Value::text(text::substring_chars(*t, len - *n, *n));
}

Value mid_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = text_form(args[0].value);
  if (!t) return err(t.error());
  auto start = number_form(args[1].value);
  if (!start) return err(start.error());
  // The negated comparison also rejects NaN. Example: MID("abcdef", 2.7, 3) truncates the start to
  // 2, skips one character and gives "bcd".
  if (!(*start >= 1)) return err(CellError::Value);
  auto n = count_arg(args, 2, 0);
  if (!n) return err(n.error());
  const double s = std::trunc(*start);
  const size_t len = core::utf8_scalar_count(*t);
  // Comparing as doubles before the cast keeps a huge start from overflowing size_t; a start past
  // the end gives "".
  if (s - 1 >= static_cast<double>(len)) return Value::text("");
  return Value::text(text::substring_chars(*t, static_cast<size_t>(s) - 1, *n));
}

Value len_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = text_form(args[0].value);
  if (!t) return err(t.error());
  // Counts scalar values, not bytes, for LENB as well.
  return num(static_cast<double>(core::utf8_scalar_count(*t)));
}

Value lower_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = text_form(args[0].value);
  if (!t) return err(t.error());
  return Value::text(core::unicode_lower(*t));
}

Value upper_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = text_form(args[0].value);
  if (!t) return err(t.error());
  return Value::text(core::unicode_upper(*t));
}

// A word is a run of alphabetic code points. Its first letter is upper-cased from its bytes, and
// each later letter is lower-cased by full mapping, which may yield up to three scalars. Any
// non-alphabetic code point ends the word. So "o'neil" gives "O'Neil" and "2nd" gives "2Nd".
Value proper_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = text_form(args[0].value);
  if (!t) return err(t.error());
  std::string out;
  out.reserve(t->size());
  bool in_word = false;
  const std::string_view s = *t;
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    const char32_t cp = core::utf8_next(s, i);
    if (!core::is_alphabetic(cp)) {
      out.append(s.substr(start, i - start));
      in_word = false;
      continue;
    }
    if (in_word) {
      char32_t lowered[3];
      const int n = core::lower_full(cp, lowered);
      for (int k = 0; k < n; ++k) core::utf8_append(out, lowered[k]);
    } else {
      out += core::unicode_upper(s.substr(start, i - start));
    }
    in_word = true;
  }
  return Value::text(out);
}

// Only U+0020 counts as a space, so tabs and other white space stay. Each run of non-spaces is
// kept, and the runs are joined with exactly one space.
Value trim_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = text_form(args[0].value);
  if (!t) return err(t.error());
  std::string out;
  out.reserve(t->size());
  const std::string_view s = *t;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    const size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) {
      if (!out.empty()) out += ' ';
      out.append(s.substr(start, i - start));
    }
  }
  return Value::text(out);
}

Value clean_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = text_form(args[0].value);
  if (!t) return err(t.error());
  return Value::text(text::remove_control_chars(*t));
}

Value rept_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = text_form(args[0].value);
  if (!t) return err(t.error());
  auto n = number_form(args[1].value);
  if (!n) return err(n.error());
  // The negated sign test and the NaN test together refuse any count that is not a non-negative
  // number.
  if (*n < 0 || std::isnan(*n)) return err(CellError::Value);
  const double times = std::trunc(*n);
  const double chars = static_cast<double>(core::utf8_scalar_count(*t));
  // The size is checked in characters before anything is built. The cast to size_t therefore only
  // ever sees a count within the text limit.
  if (chars * times > static_cast<double>(kMaxTextChars)) return err(CellError::Value);
  // An empty text repeats to empty however large the count, so no loop runs for it.
  const size_t k = static_cast<size_t>(chars == 0 ? 0 : times);
  std::string out;
  out.reserve(t->size() * k);
  for (size_t i = 0; i < k; ++i) out += *t;
  return Value::text(out);
}

Value exact_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = text_form(args[0].value);
  if (!a) return err(a.error());
  auto b = text_form(args[1].value);
  if (!b) return err(b.error());
  // A byte comparison of the two texts, so case and every other difference count.
  return Value::boolean(*a == *b);
}

Value t_impl(std::span<const Arg> args, FunctionEnv&) {
  const Value v = args[0].value.to_scalar();
  // Text and error values are returned as they are; numbers, logicals and empties give "".
  if (v.is_text() || v.is_error()) return v;
  return Value::text("");
}

// Returns the argument's text form unchanged; ASC, DBCS, JIS and PHONETIC all share it.
Value pass_through_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = text_form(args[0].value);
  if (!t) return err(t.error());
  return Value::text(*t);
}

constexpr ArgKind kS[] = {ArgKind::Scalar};
constexpr ArgKind kW[] = {ArgKind::Whole};
constexpr ArgKind kWSW[] = {ArgKind::Whole, ArgKind::Scalar, ArgKind::Whole};
constexpr auto T = Category::Text;

// Each B variant points at the same handler as its twin. MID and MIDB require exactly three
// arguments, so count_arg's fallback of 0 never applies to them.
constexpr FunctionDef kRows[] = {
    {"CONCATENATE", kS, "CONCATENATE(text1, [text2], ...)", "Joins several text values into one.", 1,
     kUnboundedArgs, &concatenate_impl, T, false},
    {"CONCAT", kW, "CONCAT(text1, [text2], ...)",
     "Joins text from values and every cell of ranges, without a separator.", 1, kUnboundedArgs, &concat_impl, T,
     false},
    {"TEXTJOIN", kWSW, "TEXTJOIN(delimiter, ignore_empty, text1, [text2], ...)",
     "Joins text from values and ranges with a delimiter, optionally skipping empty items.", 3, kUnboundedArgs,
     &textjoin_impl, T, false},
    {"LEFT", kS, "LEFT(text, [num_chars])", "Returns the first characters of a text.", 1, 2, &left_impl, T, false},
    {"LEFTB", kS, "LEFTB(text, [num_bytes])", "Byte version of LEFT (same as LEFT for single-byte text).", 1, 2,
     &left_impl, T, false},
    {"RIGHT", kS, "RIGHT(text, [num_chars])", "Returns the last characters of a text.", 1, 2, &right_impl, T,
     false},
    {"RIGHTB", kS, "RIGHTB(text, [num_bytes])", "Byte version of RIGHT (same as RIGHT for single-byte text).", 1, 2,
     &right_impl, T, false},
    {"MID", kS, "MID(text, start_num, num_chars)", "Returns characters from the middle of a text.", 3, 3, &mid_impl,
     T, false},
    {"MIDB", kS, "MIDB(text, start_num, num_bytes)", "Byte version of MID (same as MID for single-byte text).", 3, 3,
     &mid_impl, T, false},
    {"LEN", kS, "LEN(text)", "Counts the characters in a text.", 1, 1, &len_impl, T, false},
    {"LENB", kS, "LENB(text)", "Byte version of LEN (same as LEN for single-byte text).", 1, 1, &len_impl, T,
     false},
    {"LOWER", kS, "LOWER(text)", "Converts text to lower case.", 1, 1, &lower_impl, T, false},
    {"UPPER", kS, "UPPER(text)", "Converts text to upper case.", 1, 1, &upper_impl, T, false},
    {"PROPER", kS, "PROPER(text)", "Capitalises the first letter of each word and lower-cases the rest.", 1, 1,
     &proper_impl, T, false},
    {"TRIM", kS, "TRIM(text)", "Removes leading and trailing spaces and collapses runs of spaces to one.", 1, 1,
     &trim_impl, T, false},
    {"CLEAN", kS, "CLEAN(text)", "Removes non-printable control characters from text.", 1, 1, &clean_impl, T,
     false},
    {"REPT", kS, "REPT(text, number_times)", "Repeats a text a given number of times.", 2, 2, &rept_impl, T, false},
    {"EXACT", kS, "EXACT(text1, text2)", "TRUE when two texts are identical, including case.", 2, 2, &exact_impl, T,
     false},
    {"T", kS, "T(value)", "Returns the value if it is text, otherwise empty text.", 1, 1, &t_impl, T, false},
    {"ASC", kS, "ASC(text)", "Converts full-width characters to half-width (no change for single-byte text).", 1, 1,
     &pass_through_impl, T, false},
    {"DBCS", kS, "DBCS(text)", "Converts half-width characters to full-width (no change in this locale).", 1, 1,
     &pass_through_impl, T, false},
    {"JIS", kS, "JIS(text)", "Converts half-width characters to full-width (no change in this locale).", 1, 1,
     &pass_through_impl, T, false},
    {"PHONETIC", kS, "PHONETIC(reference)", "Returns the phonetic (furigana) text; here the text itself.", 1, 1,
     &pass_through_impl, T, false},
};

}  // namespace

std::span<const FunctionDef> text_basic_rows() { return kRows; }

}  // namespace tabryn::functions::fam
