// A1 text of cells and ranges.
#include "tabryn/core/cell_ref.h"

#include <algorithm>
#include <charconv>

#include "tabryn/core/text.h"

namespace tabryn {

namespace {
inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 1-7 digits, leading zeros allowed, value 1..kMaxRows; returns the 0-based row.
std::optional<uint32_t> read_row_digits(std::string_view s) {
  // Seven digits at most keep v below 10^7, so the sum cannot overflow before the range check;
  // "007" gives row 6 and "0" fails.
  if (s.empty() || s.size() > 7) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    v = v * 10 + uint32_t(c - '0');
  }
  if (v < 1 || v > kMaxRows) return std::nullopt;
  return v - 1;
}

std::string_view strip_dollars(std::string_view s) {
  while (!s.empty() && s.front() == '$') s.remove_prefix(1);
  return s;
}
}  // namespace

namespace core {

// Bijective base 26 with no zero digit: n = col + 1 in 64 bits, and each step emits letter
// (n-1)%26 and keeps (n-1)/26, last letter first. Col 26 gives n = 27, letter A, then n = 1,
// letter A: "AA".
std::string column_letters(uint32_t col) {
  uint64_t n = uint64_t(col) + 1;
  char buf[16];
  int len = 0;
  while (n > 0) {
    buf[len++] = char('A' + (n - 1) % 26);
    n = (n - 1) / 26;
  }
  std::string out(len, ' ');
  for (int i = 0; i < len; ++i) out[i] = buf[len - 1 - i];
  return out;
}

std::optional<uint32_t> parse_column_letters(std::string_view letters) {
  // Three letters bound v at 18278 before the kMaxCols check, and c | 0x20 folds case, so "aa" and
  // "AA" both give 26.
  if (letters.empty() || letters.size() > 3) return std::nullopt;
  uint32_t v = 0;
  for (char c : letters) {
    if (!is_letter(c)) return std::nullopt;
    v = v * 26 + uint32_t((c | 0x20) - 'a' + 1);
  }
  if (v < 1 || v > kMaxCols) return std::nullopt;
  return v - 1;
}

// Greedy runs of letters and digits, each with an optional '$' before it, set the absolute flags
// and leave the remainder in rest: "$A$1:B2" gives col 0, row 0, both absolute, rest ":B2".
std::optional<CellPrefix> parse_cell_prefix(std::string_view text) {
  CellPrefix p;
  size_t i = 0;
  if (i < text.size() && text[i] == '$') {
    p.col_abs = true;
    ++i;
  }
  size_t letters_start = i;
  while (i < text.size() && is_letter(text[i])) ++i;
  auto col = parse_column_letters(text.substr(letters_start, i - letters_start));
  if (!col) return std::nullopt;
  p.col = *col;
  if (i < text.size() && text[i] == '$') {
    p.row_abs = true;
    ++i;
  }
  size_t digits_start = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  auto row = read_row_digits(text.substr(digits_start, i - digits_start));
  if (!row) return std::nullopt;
  p.row = *row;
  p.rest = text.substr(i);
  return p;
}

}  // namespace core

std::optional<CellRef> CellRef::parse(std::string_view text) {
  auto p = core::parse_cell_prefix(text);
  // Trailing text fails, and the absolute markers are dropped.
  if (!p || !p->rest.empty()) return std::nullopt;
  return CellRef{p->row, p->col};
}

std::string CellRef::fmt_a1() const { return core::column_letters(col) + std::to_string(uint64_t(row) + 1); }

std::optional<RangeRef> RangeRef::parse(std::string_view text) {
  text = core::trim_white_space(text);
  // Only the first colon splits, so "A1:B2:C3" fails every form below.
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    auto c = CellRef::parse(text);
    if (!c) return std::nullopt;
    return RangeRef{*c, *c};
  }
  std::string_view left = text.substr(0, colon), right = text.substr(colon + 1);
  // Cell pairs are tried first and normalised per axis: "B1:A5" becomes A1:B5.
  if (auto a = CellRef::parse(left)) {
    if (auto b = CellRef::parse(right)) {
      return RangeRef{{std::min(a->row, b->row), std::min(a->col, b->col)},
                      {std::max(a->row, b->row), std::max(a->col, b->col)}};
    }
  }
  {
    // Whole columns such as "$C:A" span rows 0 to kLastRow.
    auto a = core::parse_column_letters(strip_dollars(left));
    auto b = core::parse_column_letters(strip_dollars(right));
    if (a && b) return RangeRef{{0, std::min(*a, *b)}, {kLastRow, std::max(*a, *b)}};
  }
  {
    // Whole rows: '$' and one '+' may come before the digits. from_chars fails on uint32_t
    // overflow and the end check rejects leftovers, so "1:3" gives rows 0 to 2.
    auto read = [](std::string_view s) -> std::optional<uint32_t> {
      s = strip_dollars(s);
      if (!s.empty() && s.front() == '+') s.remove_prefix(1);
      if (s.empty()) return std::nullopt;
      uint32_t v = 0;
      auto r = std::from_chars(s.data(), s.data() + s.size(), v);
      if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
      if (v < 1 || v > kMaxRows) return std::nullopt;
      return v;
    };
    auto a = read(left), b = read(right);
    if (a && b) return RangeRef{{std::min(*a, *b) - 1, 0}, {std::max(*a, *b) - 1, kLastCol}};
  }
  return std::nullopt;
}

std::string RangeRef::fmt_a1() const {
  // A range covering every row and every column matches neither whole form, so it prints as a cell
  // pair.
  bool whole_cols = start.row == 0 && end.row == kLastRow;
  bool whole_rows = start.col == 0 && end.col == kLastCol;
  if (whole_rows && !whole_cols) return std::to_string(uint64_t(start.row) + 1) + ":" + std::to_string(uint64_t(end.row) + 1);
  if (whole_cols && !whole_rows) return core::column_letters(start.col) + ":" + core::column_letters(end.col);
  if (start == end) return start.fmt_a1();
  return start.fmt_a1() + ":" + end.fmt_a1();
}

}  // namespace tabryn
