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

// A half-open range [start, end) in the units of the text searched, bytes or characters; start ==
// end for the zero-length matches made when there are no delimiters.
struct Match {
  size_t start = 0;
  size_t end = 0;
};

// One char32_t is produced for each scalar and lowercase_char maps one character to one, so the
// original and folded strings have equal lengths and one index serves both.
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
  // chars.size() is only a lower bound on the bytes needed.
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

// The searches run on UTF-8 bytes when case matters (a valid delimiter only matches at a character
// boundary) and on lower-cased characters when it does not; positions are then bytes or characters.

// The non-empty delimiters of a list, for the search on bytes.
std::vector<std::string_view> byte_delimiters(const std::vector<std::string>& list) {
  std::vector<std::string_view> out;
  for (const std::string& d : list) {
    // Empty texts are dropped here, so a list holding only empty texts searches with no delimiters
    // and every boundary matches.
    if (!d.empty()) out.push_back(d);
  }
  return out;
}

// The non-empty delimiters of a list lower-cased, for the search on characters; `storage` holds them.
std::vector<std::u32string_view> folded_delimiters(const std::vector<std::string>& list, std::vector<Chars>& storage) {
  // The views point into storage, so all of it is built before any view is taken; storage must
  // outlive the views and stay unchanged.
  storage.clear();
  for (const std::string& d : list) {
    if (!d.empty()) storage.push_back(to_chars(d, true));
  }
  return {storage.begin(), storage.end()};
}

// Calls `each` with the matches of the delimiters in `text`: at each position the longest delimiter that
// matches, scanning on after it. Without delimiters every position (character boundary) is a match of
// length zero.
template <class C, class F>
void each_delimiter(std::basic_string_view<C> text, std::span<const std::basic_string_view<C>> delims, F&& each) {
  const size_t n = text.size();
  if (delims.empty()) {
    for (size_t i = 0; i <= n; ++i) {
      // On bytes, only character boundaries count as positions.
      if constexpr (sizeof(C) == 1) {
        // Bytes of the form 10xxxxxx continue a character; position n, the end of the text, is
        // always kept.
        if (i < n && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
      }
      each(Match{i, i});
    }
    return;
  }
  if (delims.size() == 1) {
    const std::basic_string_view<C> d = delims[0];
    // With one delimiter a plain find suffices, resuming after each hit so matches never overlap.
    for (size_t at = text.find(d); at != std::basic_string_view<C>::npos; at = text.find(d, at + d.size())) {
      each(Match{at, at + d.size()});
    }
    return;
  }
  // With several delimiters each position tries them all and the longest wins: for "," and ",," in
  // "a,,b", a single match [1, 3) is made, not two commas.
  size_t i = 0;
  while (i < n) {
    size_t best = 0;
    for (std::basic_string_view<C> d : delims) {
      // The length test comes first so compare never reads past the text's end.
      if (d.size() > best && d.size() <= n - i && text.compare(i, d.size(), d) == 0) best = d.size();
    }
    if (best == 0) {
      // With no delimiter at this position the scan moves on by one unit.
      ++i;
      continue;
    }
    each(Match{i, i + best});
    i += best;
  }
}

template <class C>
std::vector<Match> find_delimiters(std::basic_string_view<C> text, std::span<const std::basic_string_view<C>> delims) {
  std::vector<Match> out;
  each_delimiter(text, delims, [&](Match m) { out.push_back(m); });
  return out;
}

template <class C>
Value text_before_after_in(std::basic_string_view<C> search, std::span<const std::basic_string_view<C>> delims,
                           int64_t instance, uint64_t magnitude, bool match_end, std::span<const functions::Arg> args,
                           bool before, auto piece) {
  // With match_end, the end of the text counts as an extra last match for a positive instance, or
  // the start as an extra first match for a negative one, unless a match is already there.
  // TEXTBEFORE("a-b", "-", 2, 0, TRUE) thus finds [3, 3) and returns "a-b".
  std::vector<Match> matches = find_delimiters(search, delims);
  const size_t n = search.size();
  if (match_end) {
    if (instance > 0 && (matches.empty() || matches.back().start != n)) matches.push_back({n, n});
    if (instance < 0 && (matches.empty() || matches.front().start != 0)) matches.insert(matches.begin(), {0, 0});
  }
  // Too few matches give the if_not_found argument as a scalar when it is given, otherwise #N/A.
  if (magnitude > matches.size()) {
    if (args.size() > 5) return args[5].value.to_scalar();
    return Value::error(CellError::NA);
  }
  // Positive instances count from the first match and negative from the last, so -1 picks
  // matches.back().
  const Match& m = instance > 0 ? matches[magnitude - 1] : matches[matches.size() - magnitude];
  return Value::text(before ? piece(0, m.start) : piece(m.end, n));
}

template <class C>
Value split_grid(std::basic_string_view<C> search, std::span<const std::basic_string_view<C>> row_delims,
                 std::span<const std::basic_string_view<C>> col_delims, bool ignore_empty, const Value& pad,
                 auto piece) {
  // row_ends holds, for each kept row, the index in kept just past its last cell, so row r spans
  // kept[row_ends[r-1] .. row_ends[r]).
  std::vector<Match> kept;  // the cells of every kept row, row after row
  std::vector<size_t> row_ends;
  size_t width = 1;
  auto take_row = [&](size_t start, size_t end) {
    // With ignore_empty an empty row is skipped whole and every empty cell is dropped.
    if (ignore_empty && start == end) return;
    const size_t before = kept.size();
    auto take_cell = [&](size_t b, size_t e) {
      if (!(ignore_empty && b == e)) kept.push_back({b, e});
    };
    if (col_delims.empty()) {
      take_cell(start, end);
    } else {
      size_t from = start;
      // Column delimiters are searched in the row alone, so match positions are relative and start
      // is added back.
      each_delimiter(search.substr(start, end - start), col_delims, [&](Match m) {
        take_cell(from, start + m.start);
        from = start + m.end;
      });
      take_cell(from, end);
    }
    // A row whose cells were all dropped is not kept and does not affect the width.
    if (kept.size() == before) return;
    width = std::max(width, kept.size() - before);
    row_ends.push_back(kept.size());
  };
  if (row_delims.empty()) {
    take_row(0, search.size());
  } else {
    size_t from = 0;
    each_delimiter(search, row_delims, [&](Match m) {
      take_row(from, m.start);
      from = m.end;
    });
    take_row(from, search.size());
  }
  // A text that leaves no row at all gives #CALC!.
  if (row_ends.empty()) return Value::error(CellError::Calc);
  // The division tests rows * width against kMaxArrayCells without overflowing; too large gives
  // #NUM!.
  if (row_ends.size() > functions::kMaxArrayCells / width) return Value::error(CellError::Num);
  std::vector<Value> values;
  values.reserve(row_ends.size() * width);
  size_t from = 0;
  for (size_t end : row_ends) {
    for (size_t k = from; k < end; ++k) values.push_back(Value::text(piece(kept[k].start, kept[k].end)));
    // Short rows are filled with pad up to the widest row: rows of 3 and 1 cells give width 3 and
    // two pad cells in the second row.
    for (size_t k = end - from; k < width; ++k) values.push_back(pad);
    from = end;
  }
  auto array = functions::make_array(row_ends.size(), width, std::move(values));
  if (!array) return Value::error(array.error());
  return std::move(*array);
}

}  // namespace

// Arguments are read in order, defaulting to instance 1, match_mode 0 and match_end FALSE;
// if_not_found is read only when matches fall short.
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
  // |instance| may not exceed the character count, or 1 for an empty text: "abc" with instance 4
  // gives #VALUE! before any search.
  const uint64_t bound = std::max<uint64_t>(core::utf8_scalar_count(*text), 1);
  // The magnitude is taken in unsigned arithmetic, so the most negative int64_t does not overflow
  // on negation.
  const uint64_t magnitude = instance < 0 ? 0 - static_cast<uint64_t>(instance) : static_cast<uint64_t>(instance);
  if (instance == 0 || (mode != 0 && mode != 1) || magnitude > bound) return Value::error(CellError::Value);
  // Mode 0 searches UTF-8 bytes with case; mode 1 searches lower-cased characters.
  if (mode == 0) {
    const std::string_view s = *text;
    const std::vector<std::string_view> delims = byte_delimiters(*list);
    return text_before_after_in<char>(s, delims, instance, magnitude, match_end, args, before,
                                      [&](size_t b, size_t e) { return std::string(s.substr(b, e - b)); });
  }
  // The folded text is searched but the original is sliced at the same indices, so the result
  // keeps its case.
  const Chars original = to_chars(*text, false);
  const Chars folded = to_chars(*text, true);
  std::vector<Chars> storage;
  const std::vector<std::u32string_view> delims = folded_delimiters(*list, storage);
  return text_before_after_in<char32_t>(folded, delims, instance, magnitude, match_end, args, before,
                                        [&](size_t b, size_t e) {
                                          return to_utf8(std::u32string_view(original).substr(b, e - b));
                                        });
}

Value text_split(std::span<const functions::Arg> args) {
  auto text = args[0].value.to_scalar().to_text();
  if (!text) return Value::error(text.error());
  auto listed = [&](size_t i) -> std::expected<std::vector<std::string>, CellError> {
    // An omitted delimiter, or an empty value not read from a reference, gives an empty list; a
    // referenced empty cell still goes through delimiter_list.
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
  // At least one non-empty delimiter is needed across both lists, or the result is #VALUE!.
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
  // pad_with defaults to #N/A and is replaced only by a given value, or by a referenced cell even
  // when empty.
  Value pad = Value::error(CellError::NA);
  if (args.size() > 5 && !(args[5].value.is_empty() && !args[5].from_ref)) pad = args[5].value.to_scalar();

  if (mode == 0) {
    const std::string_view s = *text;
    // Rows are cut first and each row is then cut into columns.
    const std::vector<std::string_view> row_delims = byte_delimiters(*rows);
    const std::vector<std::string_view> col_delims = byte_delimiters(*cols);
    return split_grid<char>(s, row_delims, col_delims, ignore_empty, pad,
                            [&](size_t b, size_t e) { return s.substr(b, e - b); });
  }
  const Chars original = to_chars(*text, false);
  const Chars folded = to_chars(*text, true);
  std::vector<Chars> row_storage;
  std::vector<Chars> col_storage;
  const std::vector<std::u32string_view> row_delims = folded_delimiters(*rows, row_storage);
  const std::vector<std::u32string_view> col_delims = folded_delimiters(*cols, col_storage);
  return split_grid<char32_t>(folded, row_delims, col_delims, ignore_empty, pad, [&](size_t b, size_t e) {
    return to_utf8(std::u32string_view(original).substr(b, e - b));
  });
}

}  // namespace tabryn::text

namespace tabryn::functions::fam {

namespace {

Value textbefore_impl(std::span<const Arg> args, FunctionEnv&) { return text::text_before_after(args, true); }
Value textafter_impl(std::span<const Arg> args, FunctionEnv&) { return text::text_before_after(args, false); }
Value textsplit_impl(std::span<const Arg> args, FunctionEnv&) { return text::text_split(args); }

// The delimiter argument and the last argument are ArgKind::Whole; the delimiter argument is read
// as an array by delimiter_list.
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

// Exposes the three rows of the static table.
std::span<const FunctionDef> text_split_rows() { return kRows; }

}  // namespace tabryn::functions::fam
