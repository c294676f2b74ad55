// The delimited-text reader. The text is decoded once into UTF-8; the parser then walks it. When the
// separator and the quote are both ASCII it walks bytes (no byte of a multi-byte UTF-8 sequence is
// ASCII, so no character can be mistaken for them); otherwise it walks decoded characters.
#include "tabryn/xlsx/delimited.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/text_decode.h"
#include "utf8_util.h"

namespace tabryn::csv {

namespace {

// One character of the decoded text: its code and its length in bytes.
struct Unit {
  char32_t c;
  size_t len;
};

template <bool kAscii>
Unit unit_at(std::string_view s, size_t i) noexcept {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  if (kAscii || b < 0x80) return {b, 1};
  size_t j = i;
  const char32_t c = core::utf8_next(s, j);
  return {c, j > i ? j - i : 1};
}

// Groups the digits of a count by threes with commas: 951424 gives "951,424".
std::string grouped_count(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// Fields past the last column and records past the last row are not kept: the parser only notes
// whether they held anything, so a huge record or file costs no memory beyond the sheet's limits.
template <bool kAscii>
void parse(std::string_view text, char32_t sep, char32_t quote, ImportState& state) {
  std::vector<std::string> record;  // fields, reused between records
  size_t count = 0;                 // fields of the current record, kept or not
  std::string field;
  bool in_quotes = false;
  bool opened = false;
  bool has_chars = false;   // the current field has characters, kept or not
  bool record_data = false;  // a dropped field of the current record held characters
  bool keep = state.row < kMaxRecords;  // the current field is stored

  auto add = [&](size_t at, size_t len) {
    if (keep) field.append(text, at, len);
    has_chars = true;
  };
  auto push_field = [&] {
    if (keep) {
      if (count == record.size()) record.emplace_back();
      record[count].swap(field);
      field.clear();
    } else if (has_chars) {
      record_data = true;
      if (state.row < kMaxRecords) {
        state.columns_dropped = std::max<uint64_t>(state.columns_dropped, count + 1 - kMaxFields);
      }
    }
    ++count;
    opened = false;
    has_chars = false;
    keep = state.row < kMaxRecords && count < kMaxFields;
  };
  auto end_record = [&] {
    push_field();
    if (state.row < kMaxRecords) {
      store_record(std::span<const std::string>(record.data(), std::min<size_t>(count, kMaxFields)), state);
    } else {
      ++state.records_past;
      if (record_data) state.rows_dropped = state.records_past;
    }
    count = 0;
    record_data = false;
    keep = state.row < kMaxRecords;
  };

  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const Unit u = unit_at<kAscii>(text, i);
    if (in_quotes) {
      if (u.c == quote) {
        const size_t next = i + u.len;
        if (next < n && unit_at<kAscii>(text, next).c == quote) {
          add(i, u.len);
          i = next + u.len;
        } else {
          in_quotes = false;  // the next character is read as outside the quotes
          i = next;
        }
        continue;
      }
      add(i, u.len);
      i += u.len;
      continue;
    }
    if (u.c == quote && !has_chars && !opened) {
      in_quotes = true;
      opened = true;
    } else if (u.c == sep) {
      push_field();
    } else if (u.c == U'\n') {
      end_record();
    } else if (u.c == U'\r') {
      end_record();
      if (i + 1 < n && text[i + 1] == '\n') ++i;
    } else {
      add(i, u.len);
    }
    i += u.len;
  }
  // The end of the text ends the last record, unless nothing at all was started (a final line end).
  if (has_chars || count > 0 || opened) end_record();
}

}  // namespace

std::string decode_text(std::string_view bytes) {
  const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  if (bytes.size() >= 3 && starts("\xEF\xBB\xBF")) {
    std::string out;
    out.reserve(bytes.size() - 3);
    xlsx_detail::utf8_append_lossy(out, bytes.substr(3));
    return out;
  }
  if (bytes.size() >= 2 && starts("\xFF\xFE")) return text::decode_utf16_bytes(bytes.substr(2), false);
  if (bytes.size() >= 2 && starts("\xFE\xFF")) return text::decode_utf16_bytes(bytes.substr(2), true);
  if (core::utf8_valid(bytes)) return std::string(bytes);
  return text::decode_windows_1252(bytes);
}

char32_t detect_delimiter(std::string_view text, char32_t quote) {
  constexpr char32_t kCandidates[] = {U',', U';', U'\t'};
  char32_t best = 0;
  uint64_t best_min = 0, best_sum = 0;
  for (char32_t cand : kCandidates) {
    bool in_quotes = false;
    bool line_blank = true;  // only carriage returns so far
    uint64_t line_count = 0;
    uint64_t min = UINT64_MAX, sum = 0;
    size_t lines = 0, chars = 0;
    auto close_line = [&] {
      if (!line_blank) {
        min = std::min(min, line_count);
        sum += line_count;
        ++lines;
      }
      line_blank = true;
      line_count = 0;
    };
    size_t i = 0;
    while (i < text.size() && chars < kDetectMaxChars && lines < kDetectMaxLines) {
      const char32_t c = core::utf8_next(text, i);
      ++chars;
      if (c == quote) {
        in_quotes = !in_quotes;
        line_blank = false;
      } else if (c == U'\n' && !in_quotes) {
        close_line();
      } else {
        if (c != U'\r') line_blank = false;
        if (c == cand && !in_quotes) ++line_count;
      }
    }
    if (lines < kDetectMaxLines) close_line();  // a partial line at the end of the scan
    if (lines == 0 || min == 0) continue;
    if (best == 0 || min > best_min || (min == best_min && sum > best_sum)) {
      best = cand;
      best_min = min;
      best_sum = sum;
    }
  }
  return best == 0 ? U',' : best;
}

bool store_record(std::span<const std::string> fields, ImportState& state) {
  if (state.row >= kMaxRecords) return false;
  const uint32_t row = state.row;
  const size_t n = std::min<size_t>(fields.size(), kMaxFields);
  std::vector<CellSlot>& cells = state.row_cells;
  cells.clear();
  for (size_t col = 0; col < n; ++col) {
    const std::string& f = fields[col];
    if (f.empty()) continue;
    Cell cell;
    if (state.convert) {
      core::ParsedInput in = core::parse_input(f, state.date_system);
      cell.value = std::move(in.value);
      if (in.format) {
        auto it = state.format_styles.find(*in.format);
        if (it == state.format_styles.end()) {
          Style s;
          s.num_fmt = std::make_shared<const std::string>(*in.format);
          const uint32_t index = state.styles->intern(std::move(s));
          it = state.format_styles.emplace(std::move(*in.format), index).first;
        }
        cell.style = it->second;
      }
    } else {
      cell.value = Value::text(f);
    }
    if (!cell.is_empty()) cells.emplace_back(static_cast<uint32_t>(col), std::move(cell));
  }
  state.sheet->cells.set_row(row, cells);
  ++state.row;
  return true;
}

std::expected<Workbook, XlsxError> read_delimited(std::string_view bytes, const CsvOptions& options) {
  ImportWarnings ignored;
  return read_delimited(bytes, options, ignored);
}

std::expected<Workbook, XlsxError> read_delimited(std::string_view bytes, const CsvOptions& options,
                                                  ImportWarnings& warnings) {
  // Valid UTF-8 without a byte-order mark is read where it lies (most files), without a copy.
  std::string decoded;
  std::string_view text = bytes;
  if (bytes.starts_with("\xEF\xBB\xBF") || !core::utf8_valid(bytes)) {
    decoded = decode_text(bytes);
    text = decoded;
  }
  const char32_t quote = options.quote == 0 ? U'"' : char32_t{options.quote};
  const char32_t sep = options.delimiter != 0 ? char32_t{options.delimiter} : detect_delimiter(text, quote);
  if (sep == quote) return std::unexpected(XlsxError::not_spreadsheet("the delimiter and quote character must differ"));

  Workbook wb = Workbook::make();
  wb.date_system = options.date_system == 1 ? DateSystem::D1904 : DateSystem::D1900;
  Sheet sheet = Sheet::make("Sheet1");
  ImportState state;
  state.sheet = &sheet;
  state.styles = &wb.styles;
  state.date_system = wb.date_system;
  state.convert = options.convert_values;
  if (sep < 0x80 && quote < 0x80) {
    parse<true>(text, sep, quote, state);
  } else {
    parse<false>(text, sep, quote, state);
  }
  if (state.rows_dropped > 0) {
    xlsx::warnings_push(warnings, fmt::format("rows past {} were not read: {}", grouped_count(kMaxRecords),
                                              grouped_count(state.rows_dropped)));
  }
  if (state.columns_dropped > 0) {
    xlsx::warnings_push(warnings, fmt::format("columns past {} were not read: {}", grouped_count(kMaxFields),
                                              grouped_count(state.columns_dropped)));
  }
  wb.sheets.clear();
  wb.push_sheet(std::move(sheet));
  wb.active_sheet = 0;
  wb.csv_delimiter = static_cast<uint8_t>(sep);
  return wb;
}

}  // namespace tabryn::csv
