// A sheet as delimited text. Rows are walked through the cell store so that empty stretches cost
// only their delimiters; spilled values are looked up only when the sheet has any.
//
// A file written here is often read back, so a number never loses its value on the way: a
// formatted number is written as shown only when that text reads back as the same number (to the
// fifteen digits the program shows), dates are shown with four-digit years, and anything else falls
// back to text that does read back.
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "tabryn/core/input.h"
#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/files/export.h"
#include "tabryn/numfmt/format_value.h"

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

// The shortest digits that read back as the same double, with an exponent: 6.02214076E+23.
void append_exponent_number(std::string& out, double x) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  for (const char* p = buf; p != r.ptr; ++p) out.push_back(*p == 'e' ? 'E' : *p);
}

// How the numbers of one number format are written.
struct NumberWriting {
  numfmt::NumberFormatPtr shown;  // the format, with four-digit years where it showed two
  bool dated = false;             // a section shows a date or a time
  bool scientific = false;        // the first section shows an exponent
  bool percent = false;           // the first section shows a percentage
};

NumberWriting number_writing(std::string_view code) {
  NumberWriting w;
  w.shown = display::format_cache_get(code);
  for (const numfmt::FormatSection& sec : w.shown->sections) w.dated = w.dated || sec.kind == numfmt::SectionKind::DateTime;
  w.scientific = !w.shown->sections.empty() && w.shown->sections.front().scientific;
  w.percent = !w.shown->sections.empty() && w.shown->sections.front().percent_count == 1;
  if (!w.dated) return w;
  // A two-digit year reads back in the wrong century (15-Jan-1925 shown as 15-Jan-25 reads as 2025).
  auto wide = std::make_shared<numfmt::NumberFormat>(*w.shown);
  bool changed = false;
  for (numfmt::FormatSection& sec : wide->sections) {
    for (numfmt::FormatToken& t : sec.tokens) {
      if (t.tag == numfmt::TokenTag::DateTime && t.part.kind == numfmt::DatePartKind::Year && t.part.count < 3) {
        t.part.count = 4;
        changed = true;
      }
    }
  }
  if (changed) w.shown = std::move(wide);
  return w;
}

// The number as the format shows it, or when that text would read back as another value, a text
// that reads back: a date as yyyy-mm-dd (with the time of day when it has one), a percentage with
// the shortest digits of its hundredfold, any other number with its shortest digits (with an
// exponent under a scientific format).
void append_formatted_number(std::string& out, double x, const NumberWriting& w, DateSystem ds,
                             std::string_view delim) {
  numfmt::Rendered r = numfmt::format_value(Value::number(x), *w.shown, ds);
  if (r.fill && r.fill->pos <= r.text.size() &&
      (r.fill->pos == r.text.size() || (static_cast<unsigned char>(r.text[r.fill->pos]) & 0xC0) != 0x80)) {
    r.text.insert(r.fill->pos, 1, ' ');  // as the cell shows it: the fill character as one space
  }
  const core::ParsedInput back = core::parse_input(r.text, ds);
  if (back.value.is_number()) {
    const double y = back.value.as_number();
    // Dates keep the day (a time shown to the minute is what the format asks); numbers their digits.
    const bool same = w.dated ? std::floor(y) == std::floor(x) : (y == x || y == core::round_sig15(x));
    if (same) {
      append_field(out, r.text, delim);
      return;
    }
  }
  if (w.dated) {
    if (const auto p = core::serial_to_datetime(ds, x)) {
      std::string text = fmt::format("{:04}-{:02}-{:02}", p->year, p->month, p->day);
      if (x != std::floor(x)) text += fmt::format(" {:02}:{:02}:{:02}", p->hour, p->minute, p->second);
      const core::ParsedInput iso = core::parse_input(text, ds);
      if (iso.value.is_number() && std::floor(iso.value.as_number()) == std::floor(x)) {
        out += text;
        return;
      }
    }
  }
  if (w.percent) {
    // 12.345% rather than 0.12345, when the hundredfold digits read back exactly.
    std::string text;
    append_plain_number(text, x * 100);
    text += '%';
    const core::ParsedInput pct = core::parse_input(text, ds);
    if (pct.value.is_number() && pct.value.as_number() == x) {
      out += text;
      return;
    }
  }
  if (w.scientific) {
    append_exponent_number(out, x);
  } else {
    append_plain_number(out, x);
  }
}

bool is_general(const Style& st) { return core::ascii_iequals(st.num_fmt_text(), "General"); }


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
  std::unordered_map<std::string_view, NumberWriting> writings;  // by format code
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
      if (v.is_number() && std::isfinite(v.as_number())) {
        const std::string_view code = st.num_fmt_text();
        auto it = writings.find(code);
        if (it == writings.end()) it = writings.emplace(code, number_writing(code)).first;
        append_formatted_number(out, v.as_number(), it->second, book.date_system, delim);
        continue;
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
