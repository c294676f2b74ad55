// REGEXTEST, REGEXEXTRACT and REGEXREPLACE: a regular expression given as text applied to a text. The
// dialect, the compiled-pattern cache and the match rules live in regex_dialect.cpp.
#include <string>

#include "families/common.h"
#include "families/conversion_rows.h"
#include "regex_dialect.h"
#include "tabryn/functions/families/text.h"

namespace tabryn::functions::fam {

namespace {

// REGEXEXTRACT lists at most this many matches.
constexpr size_t kMaxExtractMatches = 1'000'000;

// Converts any argument to a scalar and then to text; a conversion error comes back as the
// unexpected value and each caller returns it as the cell result.
std::expected<std::string, CellError> text_form(const Value& v) { return v.to_scalar().to_text(); }

// The case argument at position i: 0 (case-sensitive) when absent, 1 for case-insensitive.
std::expected<bool, CellError> case_arg(std::span<const Arg> args, size_t i) {
  // An absent argument means case-sensitive; an explicit 0 or 1 is accepted and any other integer,
  // such as 2 or -1, gives #VALUE!.
  if (i >= args.size()) return false;
  auto c = args::int_arg(args, i);
  if (!c) return std::unexpected(c.error());
  if (*c != 0 && *c != 1) return std::unexpected(CellError::Value);
  return *c == 1;
}

// A missing optional integer reads as 0; a present one goes through args::int_arg, whose error is
// passed on unchanged.
std::expected<int64_t, CellError> int_or_zero(std::span<const Arg> args, size_t i) {
  if (i >= args.size()) return 0;
  return args::int_arg(args, i);
}

// A group that took no part in the match has begin == npos and yields empty text; otherwise begin
// and end are byte offsets, so a span of 2 to 5 gives the 3 bytes from offset 2.
std::string_view span_text(std::string_view text, const text::RegexMatch::Span& s) {
  if (s.begin == text::RegexMatch::npos) return {};
  return text.substr(s.begin, s.end - s.begin);
}

// Arguments are read in the order text, pattern, case, then compiled, so the first of them to fail
// decides the error; the result is TRUE or FALSE from regex_found.
Value regextest_impl(std::span<const Arg> args, FunctionEnv&) {
  auto text = text_form(args[0].value);
  if (!text) return err(text.error());
  auto pattern = text_form(args[1].value);
  if (!pattern) return err(pattern.error());
  auto ci = case_arg(args, 2);
  if (!ci) return err(ci.error());
  auto re = text::compile_regex(*pattern, *ci);
  if (!re) return err(re.error());
  return Value::boolean(text::regex_found(**re, *text));
}

// The return mode is read before the pattern, so a bad mode argument's conversion error wins over
// a bad pattern's; an unknown mode value is only refused after compiling succeeds.
Value regexextract_impl(std::span<const Arg> args, FunctionEnv&) {
  auto text = text_form(args[0].value);
  if (!text) return err(text.error());
  auto mode = int_or_zero(args, 2);
  if (!mode) return err(mode.error());
  auto pattern = text_form(args[1].value);
  if (!pattern) return err(pattern.error());
  auto ci = case_arg(args, 3);
  if (!ci) return err(ci.error());
  auto re = text::compile_regex(*pattern, *ci);
  if (!re) return err(re.error());
  const std::string_view s = *text;
  switch (*mode) {
    case 0:
    case 2: {
      std::optional<text::RegexMatch> first;
      // The callback keeps the first match and returns false so the scan stops there; the flag is
      // true only in mode 2, the one mode that reads capture groups.
      text::for_each_match(**re, s, *mode == 2, [&](const text::RegexMatch& m) {
        first = m;
        return false;
      });
      if (!first) return err(CellError::NA);
      // groups[0] is the whole match, so a pattern such as (a)(b) gives three spans and two
      // capture groups.
      const size_t groups = first->groups.size() - 1;
      // Mode 0, and mode 2 on a pattern without capture groups, both return the whole first match
      // as text.
      if (*mode == 0 || groups == 0) return Value::text(span_text(s, first->groups[0]));
      std::vector<Value> cells;
      cells.reserve(groups);
      for (size_t g = 1; g <= groups; ++g) cells.push_back(Value::text(span_text(s, first->groups[g])));
      // Mode 2 returns one row with a cell per capture group; a failure from make_array becomes
      // the cell error.
      auto row = make_array(1, groups, std::move(cells));
      if (!row) return err(row.error());
      return std::move(*row);
    }
    case 1: {
      std::vector<Value> found;
      // Mode 1 keeps the whole-match text of each match and stops asking for more once
      // kMaxExtractMatches are held.
      text::for_each_match(**re, s, false, [&](const text::RegexMatch& m) {
        found.push_back(Value::text(span_text(s, m.groups[0])));
        return found.size() < kMaxExtractMatches;
      });
      // No match at all gives #N/A in every mode.
      if (found.empty()) return err(CellError::NA);
      const size_t n = found.size();
      // All matches form a single column, n rows by one column.
      auto column = make_array(n, 1, std::move(found));
      if (!column) return err(column.error());
      return std::move(*column);
    }
    // Any mode other than 0, 1 or 2 gives #VALUE!.
    default: return err(CellError::Value);
  }
}

// Arguments are read as text, replacement, occurrence, pattern, case; the replacement is rewritten
// once into the dialect's form before any matching.
Value regexreplace_impl(std::span<const Arg> args, FunctionEnv&) {
  auto text = text_form(args[0].value);
  if (!text) return err(text.error());
  auto replacement = text_form(args[2].value);
  if (!replacement) return err(replacement.error());
  const std::string rewritten = text::rewrite_replacement(*replacement);
  auto occurrence = int_or_zero(args, 3);
  if (!occurrence) return err(occurrence.error());
  auto pattern = text_form(args[1].value);
  if (!pattern) return err(pattern.error());
  auto ci = case_arg(args, 4);
  if (!ci) return err(ci.error());
  auto re = text::compile_regex(*pattern, *ci);
  if (!re) return err(re.error());
  const std::string_view s = *text;
  // Whether the rewritten replacement refers to groups is passed to the replace-all scan.
  const bool groups = text::uses_groups(rewritten);
  std::string out;
  // Occurrence 0 replaces every match: the text between the previous match's end and this match's
  // start is copied, then the expanded replacement.
  if (*occurrence == 0) {
    size_t from = 0;
    bool too_long = false;
    text::for_each_match(**re, s, groups, [&](const text::RegexMatch& m) {
      out.append(s.substr(from, m.begin() - from));
      text::expand_replacement(**re, rewritten, s, m, out);
      from = m.end();
      // Beyond this many bytes the result certainly holds too many characters: stop building it.
      too_long = out.size() > text::kMaxJoinBytes;
      return !too_long;
    });
    // A result grown beyond kMaxJoinBytes is refused with #VALUE! rather than truncated.
    if (too_long) return err(CellError::Value);
    // The tail after the last match is copied; with no match at all, out is the unchanged text.
    out.append(s.substr(from));
    return text::text_result(out);
  }
  // For one chosen occurrence only match starts are collected; the chosen one is matched again
  // with match_at to get its spans.
  std::vector<size_t> starts;
  text::for_each_match(**re, s, false, [&](const text::RegexMatch& m) {
    starts.push_back(m.begin());
    return true;
  });
  const auto m = static_cast<int64_t>(starts.size());
  // A negative occurrence counts from the end: with m = 4 matches, -1 gives k = 4 and -4 gives k =
  // 1, while -5 gives k = 0.
  const int64_t k = *occurrence > 0 ? *occurrence : m + *occurrence + 1;
  // An occurrence outside 1..m, including no matches at all, returns the text unchanged rather
  // than an error.
  if (k < 1 || k > m) return Value::text(s);
  const text::RegexMatch chosen = text::match_at(**re, s, starts[static_cast<size_t>(k - 1)]);
  out.append(s.substr(0, chosen.begin()));
  text::expand_replacement(**re, rewritten, s, chosen, out);
  out.append(s.substr(chosen.end()));
  return text::text_result(out);
}

constexpr auto T = Category::Text;

// In each row the two numbers are the fewest and most arguments the signature allows, followed by
// the implementation and the category.
constexpr FunctionDef kRows[] = {
    {"REGEXTEST", kScalarKinds, "REGEXTEST(text, pattern, [case_sensitivity])",
     "TRUE when a regular expression matches somewhere in the text.", 2, 3, &regextest_impl, T, false},
    {"REGEXEXTRACT", kScalarKinds, "REGEXEXTRACT(text, pattern, [return_mode], [case_sensitivity])",
     "Extracts the first match, all matches or the capture groups of a regular expression.", 2, 4,
     &regexextract_impl, T, false},
    {"REGEXREPLACE", kScalarKinds, "REGEXREPLACE(text, pattern, replacement, [occurrence], [case_sensitivity])",
     "Replaces matches of a regular expression, all of them or a chosen occurrence.", 3, 5, &regexreplace_impl, T,
     false},
};

}  // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const FunctionDef> regex_rows() { return kRows; }

}  // namespace tabryn::functions::fam
