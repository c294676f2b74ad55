// Cutting text at delimiters: TEXTBEFORE and TEXTAFTER take the part before or after the n-th delimiter,
// TEXTSPLIT cuts a text into a grid. One delimiter search serves all three: several delimiters at once, the
// longest that matches at a position winning, optionally case-insensitive.
#include <algorithm>
#include <string>

#include "families/common.h"
#include "families/conversion_rows.h"
#include "tabryn/core/text.h"
#include "tabryn/functions/criteria.h"
#include "tabryn/functions/families/text.h"
#include "tabryn/functions/registry.h"

namespace tabryn::text {

namespace {

using Chars = std::u32string;

struct Match {
  size_t start = 0;
  size_t end = 0;
};

Chars to_chars(std::string_view s, bool lower) {
  Chars out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const char32_t c = core::utf8_next(s, i);
    out.push_back(lower ? criteria::lowercase_char(c) : c);
  }
  return out;
}

std::string to_utf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) core::utf8_append(out, c);
  return out;
}

// The delimiter texts of an argument: an array's elements row-major, any other value alone; the first
// error among them is the result.
std::expected<std::vector<std::string>, CellError> delimiter_list(const Value& v) {
  std::vector<std::string> out;
  for (const Value& e : args::as_array(v).data) {
    auto t = e.to_scalar().to_text();
    if (!t) return std::unexpected(t.error());
    out.push_back(std::move(*t));
  }
  return out;
}

// The delimiters as characters, empty ones dropped, lower-cased when the search ignores case.
std::vector<Chars> search_delimiters(const std::vector<std::string>& list, bool fold) {
  std::vector<Chars> out;
  for (const std::string& d : list) {
    if (!d.empty()) out.push_back(to_chars(d, fold));
  }
  return out;
}

// The matches of the delimiters in `text` (both already folded when the search ignores case): at each
// position the longest delimiter that matches, scanning on after it. Without delimiters every position
// is a match of length zero.
std::vector<Match> find_delimiters(std::u32string_view text, const std::vector<Chars>& delims) {
  std::vector<Match> out;
  const size_t n = text.size();
  if (delims.empty()) {
    out.reserve(n + 1);
    for (size_t i = 0; i <= n; ++i) out.push_back({i, i});
    return out;
  }
  size_t i = 0;
  while (i < n) {
    size_t best = 0;
    for (const Chars& d : delims) {
      if (d.size() > best && d.size() <= n - i && text.compare(i, d.size(), d) == 0) best = d.size();
    }
    if (best == 0) {
      ++i;
      continue;
    }
    out.push_back({i, i + best});
    i += best;
  }
  return out;
}

// The pieces between consecutive matches, as [begin, end) character ranges; with no delimiter the whole
// text is the one piece.
std::vector<Match> split_at_delimiters(std::u32string_view text, const std::vector<Chars>& delims) {
  std::vector<Match> pieces;
  if (delims.empty()) {
    pieces.push_back({0, text.size()});
    return pieces;
  }
  size_t from = 0;
  for (const Match& m : find_delimiters(text, delims)) {
    pieces.push_back({from, m.start});
    from = m.end;
  }
  pieces.push_back({from, text.size()});
  return pieces;
}

}  // namespace

Value text_before_after(std::span<const functions::Arg> args, bool before) {
  auto text = args[0].value.to_scalar().to_text();
  if (!text) return Value::error(text.error());
  auto list = delimiter_list(args[1].value);
  if (!list) return Value::error(list.error());
  int64_t instance = 1;
  if (args.size() > 2) {
    auto k = args::int_arg(args, 2);
    if (!k) return Value::error(k.error());
    instance = *k;
  }
  int64_t mode = 0;
  if (args.size() > 3) {
    auto m = args::int_arg(args, 3);
    if (!m) return Value::error(m.error());
    mode = *m;
  }
  bool match_end = false;
  if (args.size() > 4) {
    auto b = args[4].value.to_scalar().to_bool();
    if (!b) return Value::error(b.error());
    match_end = *b;
  }
  const Chars original = to_chars(*text, false);
  const uint64_t bound = std::max<uint64_t>(original.size(), 1);
  const uint64_t magnitude = instance < 0 ? 0 - static_cast<uint64_t>(instance) : static_cast<uint64_t>(instance);
  if (instance == 0 || (mode != 0 && mode != 1) || magnitude > bound) return Value::error(CellError::Value);
  const bool fold = mode == 1;
  const std::vector<Chars> delims = search_delimiters(*list, fold);
  std::vector<Match> matches = fold ? find_delimiters(to_chars(*text, true), delims)
                                    : find_delimiters(original, delims);
  const size_t n = original.size();
  if (match_end) {
    if (instance > 0 && (matches.empty() || matches.back().start != n)) matches.push_back({n, n});
    if (instance < 0 && (matches.empty() || matches.front().start != 0)) matches.insert(matches.begin(), {0, 0});
  }
  if (magnitude > matches.size()) {
    if (args.size() > 5) return args[5].value.to_scalar();
    return Value::error(CellError::NA);
  }
  const Match& m = instance > 0 ? matches[magnitude - 1] : matches[matches.size() - magnitude];
  const std::u32string_view all(original);
  return Value::text(before ? to_utf8(all.substr(0, m.start)) : to_utf8(all.substr(m.end)));
}

Value text_split(std::span<const functions::Arg> args) {
  auto text = args[0].value.to_scalar().to_text();
  if (!text) return Value::error(text.error());
  auto listed = [&](size_t i) -> std::expected<std::vector<std::string>, CellError> {
    if (i >= args.size() || (args[i].value.is_empty() && !args[i].from_ref)) return std::vector<std::string>{};
    return delimiter_list(args[i].value);
  };
  auto cols = listed(1);
  if (!cols) return Value::error(cols.error());
  auto rows = listed(2);
  if (!rows) return Value::error(rows.error());
  auto non_empty = [](const std::vector<std::string>& l) {
    return std::ranges::any_of(l, [](const std::string& d) { return !d.empty(); });
  };
  if (!non_empty(*cols) && !non_empty(*rows)) return Value::error(CellError::Value);
  bool ignore_empty = false;
  if (args.size() > 3) {
    auto b = args[3].value.to_scalar().to_bool();
    if (!b) return Value::error(b.error());
    ignore_empty = *b;
  }
  int64_t mode = 0;
  if (args.size() > 4) {
    auto m = args::int_arg(args, 4);
    if (!m) return Value::error(m.error());
    mode = *m;
  }
  if (mode != 0 && mode != 1) return Value::error(CellError::Value);
  Value pad = Value::error(CellError::NA);
  if (args.size() > 5 && !(args[5].value.is_empty() && !args[5].from_ref)) pad = args[5].value.to_scalar();

  const bool fold = mode == 1;
  const Chars original = to_chars(*text, false);
  const Chars folded = fold ? to_chars(*text, true) : Chars();
  const std::u32string_view all(original);
  const std::u32string_view search = fold ? std::u32string_view(folded) : all;
  const std::vector<Chars> row_delims = search_delimiters(*rows, fold);
  const std::vector<Chars> col_delims = search_delimiters(*cols, fold);

  std::vector<std::vector<Match>> grid;
  size_t width = 1;
  for (const Match& row : split_at_delimiters(search, row_delims)) {
    if (ignore_empty && row.start == row.end) continue;
    std::vector<Match> cells;
    for (const Match& c : split_at_delimiters(search.substr(row.start, row.end - row.start), col_delims)) {
      if (ignore_empty && c.start == c.end) continue;
      cells.push_back({row.start + c.start, row.start + c.end});
    }
    if (cells.empty()) continue;
    width = std::max(width, cells.size());
    grid.push_back(std::move(cells));
  }
  if (grid.empty()) return Value::error(CellError::Calc);
  if (grid.size() > functions::kMaxArrayCells / width) return Value::error(CellError::Num);
  std::vector<Value> values;
  values.reserve(grid.size() * width);
  for (const std::vector<Match>& cells : grid) {
    for (const Match& c : cells) values.push_back(Value::text(to_utf8(all.substr(c.start, c.end - c.start))));
    for (size_t k = cells.size(); k < width; ++k) values.push_back(pad);
  }
  auto array = functions::make_array(grid.size(), width, std::move(values));
  if (!array) return Value::error(array.error());
  return std::move(*array);
}

}  // namespace tabryn::text

namespace tabryn::functions::fam {

namespace {

Value textbefore_impl(std::span<const Arg> args, FunctionEnv&) { return text::text_before_after(args, true); }
Value textafter_impl(std::span<const Arg> args, FunctionEnv&) { return text::text_before_after(args, false); }
Value textsplit_impl(std::span<const Arg> args, FunctionEnv&) { return text::text_split(args); }

constexpr ArgKind kBeforeAfter[] = {ArgKind::Scalar, ArgKind::Whole, ArgKind::Scalar,
                                    ArgKind::Scalar, ArgKind::Scalar, ArgKind::Whole};
constexpr ArgKind kSplit[] = {ArgKind::Scalar, ArgKind::Whole,  ArgKind::Whole,
                              ArgKind::Scalar, ArgKind::Scalar, ArgKind::Whole};
constexpr auto T = Category::Text;

constexpr FunctionDef kRows[] = {
    {"TEXTBEFORE", kBeforeAfter,
     "TEXTBEFORE(text, delimiter, [instance_num], [match_mode], [match_end], [if_not_found])",
     "Returns the text that comes before a delimiter.", 2, 6, &textbefore_impl, T, false},
    {"TEXTAFTER", kBeforeAfter,
     "TEXTAFTER(text, delimiter, [instance_num], [match_mode], [match_end], [if_not_found])",
     "Returns the text that comes after a delimiter.", 2, 6, &textafter_impl, T, false},
    {"TEXTSPLIT", kSplit, "TEXTSPLIT(text, col_delimiter, [row_delimiter], [ignore_empty], [match_mode], [pad_with])",
     "Splits text into a grid of columns and rows at the given delimiters.", 2, 6, &textsplit_impl, T, false},
};

}  // namespace

std::span<const FunctionDef> text_split_rows() { return kRows; }

}  // namespace tabryn::functions::fam
