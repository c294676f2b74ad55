// A sheet as delimited text. Rows are walked through the cell store so that empty stretches cost
// only their delimiters; spilled values are looked up only when the sheet has any.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/files/export.h"

namespace tabryn::io {

namespace {

constexpr uint64_t kMiB = 1048576;

// a * b, or the largest number when the product overflows.
uint64_t mul_sat(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
  return a * b;
}
uint64_t add_sat(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

std::string too_big(std::string_view size_text, uint64_t limit) {
  return fmt::format("the CSV would be {}, over the limit of {} MiB; export a smaller range", size_text,
                     limit / kMiB);
}

// The shortest digits that read back as the same double, positional, never with an exponent.
void append_plain_number(std::string& out, double x) {
  char buf[400];  // the longest fixed form of a double is 1 + 309 digits, or "0." and 324 digits
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

bool is_general(const Style& st) { return core::ascii_iequals(st.num_fmt_text(), "General"); }

void append_field(std::string& out, std::string_view text, std::string_view delim) {
  const bool quote = text.find_first_of("\"\r\n") != std::string_view::npos ||
                     (!delim.empty() && text.find(delim) != std::string_view::npos);
  if (!quote) {
    out.append(text);
    return;
  }
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace

std::expected<std::string, std::string> write_delimited(const Sheet& sheet, uint8_t delimiter, uint64_t limit,
                                                        const Workbook& book) {
  const auto used = sheet.used_range();
  if (!used) return std::string();
  std::string delim;
  core::utf8_append(delim, delimiter == 0 ? U',' : char32_t{delimiter});

  const uint64_t rows = uint64_t{used->end.row} - used->start.row + 1;
  const uint64_t cols = uint64_t{used->end.col} - used->start.col + 1;
  const uint64_t smallest = mul_sat(rows, add_sat(mul_sat(cols - 1, delim.size()), 2));
  if (smallest > limit) {
    return std::unexpected(
        too_big(fmt::format("at least {} MiB ({} rows by {} columns)", smallest / kMiB, rows, cols), limit));
  }

  std::string out;
  out.reserve(static_cast<size_t>(std::min<uint64_t>(smallest, limit)));
  std::string text;
  const bool spills = !sheet.spill_values.empty();
  for (uint32_t row = used->start.row; row <= used->end.row; ++row) {
    const auto stored = sheet.cells.row_range(row, used->start.col, used->end.col);
    size_t next = 0;
    for (uint32_t col = used->start.col; col <= used->end.col; ++col) {
      if (col != used->start.col) out.append(delim);
      const bool here = next < stored.size() && stored[next].col == col;
      if (here) ++next;
      if (!here && !(spills && sheet.spill_values.count(CellRef{row, col}))) continue;
      const Value v = sheet.cell_value(row, col);
      const Style& st = book.styles.style(sheet.effective_style(row, col));
      if (is_general(st)) {
        if (v.is_number() && std::isfinite(v.as_number())) {
          append_plain_number(out, v.as_number());
          continue;
        }
        // General shows a text as it is.
        if (v.is_text()) {
          append_field(out, v.as_text(), delim);
          continue;
        }
      }
      text = display::cell_display_text(book, sheet, row, col);
      append_field(out, text, delim);
    }
    out.append("\r\n");
    if (out.size() > limit) {
      return std::unexpected(too_big(fmt::format("more than {} MiB (stopped at row {})", limit / kMiB, row + 1), limit));
    }
  }
  return out;
}

std::expected<std::string, CmdError> delimited_text(const Workbook& book, const Sheet& sheet, uint8_t delimiter) {
  auto out = write_delimited(sheet, delimiter, kMaxDelimitedBytes, book);
  if (!out) return std::unexpected(CmdError::message(std::move(out.error())));
  return std::move(*out);
}

}  // namespace tabryn::io
