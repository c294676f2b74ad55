// The tab-text and HTML-table readers of foreign clipboard contents. The HTML side is a tokenizer,
// not a parser: it finds tags by "<" and ">", keeps the few that shape a table and drops the rest,
// so malformed markup degrades to fewer cells rather than to an error.
#include "tabryn/engine/ops/clipboard_reader.h"

#include <algorithm>
#include <cmath>

#include "tabryn/core/input.h"
#include "tabryn/core/text.h"

namespace tabryn::clipboard {

// A tab ends a field and a newline ends a row; a carriage return outside quotes is dropped. A
// quote opens quoting only at the start of a field. Inside quotes, a doubled quote is one literal
// quote, and tabs and newlines are kept. Example: a, tab, "b<tab>c", newline gives one row ["a",
// "b<tab>c"]. A final newline adds no empty row. A last line with no newline is still added when
// it holds a field or earlier fields.
TextGrid parse_tab_text(std::string_view text) {
  TextGrid rows;
  std::vector<std::string> row;
  std::string field;
  bool in_quotes = false;
  bool at_start = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (in_quotes) {
      if (ch != '"') {
        field.push_back(ch);
        continue;
      }
      // A quote as the last character ends reading; the final flush below keeps whatever the field
      // holds.
      if (i + 1 == text.size()) break;
      if (text[i + 1] == '"') {
        field.push_back('"');
        ++i;
        continue;
      }
      // The quote closes the field's quoted part; the next character is read as unquoted.
      in_quotes = false;
      // The 243 check guarantees a next character. at_start is already false here, so a further
      // quote is taken literally.
      ch = text[++i];
    }
    switch (ch) {
      case '\r':
        break;
      case '\t':
        row.push_back(std::move(field));
        field.clear();
        at_start = true;
        break;
      case '\n':
        row.push_back(std::move(field));
        field.clear();
        rows.push_back(std::move(row));
        row.clear();
        at_start = true;
        break;
      case '"':
        if (at_start) {
          in_quotes = true;
        } else {
          field.push_back(ch);
        }
        at_start = false;
        break;
      default:
        field.push_back(ch);
        at_start = false;
        break;
    }
  }
  if (!field.empty() || !row.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Lowers only A-Z and leaves every other byte as it is.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The recorded number of an attribute value: a finite decimal after trimming.
std::optional<double> read_recorded_number(std::string_view v) {
  auto x = core::read_decimal(core::trim_white_space(v));
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return *x;
}

// A missing or empty value, a non-digit character, overflow, or zero each gives 1. One leading '+'
// is allowed, and the result is capped at kMaxColspan. Example: " +3 " gives 3, and "3px" gives 1.
uint64_t read_colspan(std::optional<std::string_view> attr) {
  if (!attr) return 1;
  std::string_view v = core::trim_white_space(*attr);
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return 1;
  uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return 1;
    const uint64_t d = uint64_t(c - '0');
    // Stops before n * 10 + d could pass UINT64_MAX.
    if (n > (UINT64_MAX - d) / 10) return 1;
    n = n * 10 + d;
  }
  if (n == 0) return 1;
  return std::min(n, kMaxColspan);
}

// The code point of a numeric reference body ("#65", "#x41", "#+65", "#x+41"), when it is a scalar.
std::optional<char32_t> numeric_reference(std::string_view name) {
  // The size check leaves at least one character after '#', so name[0] below is in bounds.
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  name.remove_prefix(1);
  int base = 10;
  if (name[0] == 'x' || name[0] == 'X') {
    base = 16;
    name.remove_prefix(1);
  }
  if (name.starts_with('+')) name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : name) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    n = n * uint64_t(base) + uint64_t(d);
    // Stopping once n passes 32 bits keeps the next multiply by 16 from wrapping 64 bits.
    if (n > 0xFFFFFFFFu) return std::nullopt;
  }
  // Values above U+10FFFF and surrogates are not scalars, so the reference is left undecoded.
  if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
  return char32_t(n);
}

// Only these six names are known, matched with case. "nbsp" gives the UTF-8 bytes of U+00A0.
std::optional<std::string_view> named_reference(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "amp") return "&";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  if (name == "nbsp") return "\xC2\xA0";
  return std::nullopt;
}

}  // namespace

// A ';' must come within kCharRefReach bytes after '&'. A name that is unknown, empty or
// unterminated leaves '&' in place, and reading resumes right after it. Decoding is a single pass:
// "a&amp;b" becomes "a&b", and "&amp;lt;" becomes "&lt;", not "<".
std::string decode_char_refs(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  size_t i = 0;
  while (i < raw.size()) {
    const size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, amp - i));
    const std::string_view reach = raw.substr(amp + 1, kCharRefReach);
    const size_t semi = reach.find(';');
    if (semi != std::string_view::npos && semi > 0) {
      const std::string_view name = reach.substr(0, semi);
      if (auto text = named_reference(name)) {
        out.append(*text);
        i = amp + 1 + semi + 1;
        continue;
      }
      if (auto cp = numeric_reference(name)) {
        core::utf8_append(out, *cp);
        i = amp + 1 + semi + 1;
        continue;
      }
    }
    out.push_back('&');
    i = amp + 1;
  }
  return out;
}

// Works like normalize_spaces, except that U+00A0 counts as content. A decoded &nbsp; therefore
// survives, while runs of other white space collapse to one space and the ends are trimmed.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending = false;
  size_t i = 0;
  while (i < text.size()) {
    const size_t from = i;
    const char32_t cp = core::utf8_next(text, i);
    if (cp != 0xA0 && core::is_white_space(cp)) {
      pending = true;
      continue;
    }
    if (pending && !out.empty()) out.push_back(' ');
    pending = false;
    // The bytes as they were: an invalid sequence is kept rather than replaced.
    out.append(text.substr(from, i - from));
  }
  return out;
}

// Scans name or name=value pairs. A quoted value ends at the matching quote or at the end of the
// text; an unquoted value ends at white space. The first name that matches without ASCII case
// wins. A matching attribute with no '=' returns an empty optional, the same as an absent one.
std::optional<std::string_view> html_attribute(std::string_view a, std::string_view name) {
  size_t i = 0;
  while (i < a.size()) {
    while (i < a.size() && (is_ascii_space(a[i]) || a[i] == '/')) ++i;
    if (i >= a.size()) break;
    const size_t name_start = i;
    while (i < a.size() && !is_ascii_space(a[i]) && a[i] != '/' && a[i] != '=') ++i;
    const std::string_view attr = a.substr(name_start, i - name_start);
    size_t j = i;
    while (j < a.size() && is_ascii_space(a[j])) ++j;
    std::optional<std::string_view> value;
    if (j < a.size() && a[j] == '=') {
      ++j;
      while (j < a.size() && is_ascii_space(a[j])) ++j;
      if (j < a.size() && (a[j] == '"' || a[j] == '\'')) {
        const char q = a[j++];
        const size_t end = std::min(a.find(q, j), a.size());
        value = a.substr(j, end - j);
        i = end < a.size() ? end + 1 : end;
      } else {
        const size_t start = j;
        while (j < a.size() && !is_ascii_space(a[j])) ++j;
        value = a.substr(start, j - start);
        i = j;
      }
    }
    // An empty name (a stray "=") still advances: i moved past the "=" and its value.
    if (attr.empty() && !value) ++i;
    // The first match returns even when later text would repeat the name.
    if (!attr.empty() && core::ascii_iequals(attr, name)) return value;
  }
  return std::nullopt;
}

// Appends the open cell to the last row, creating a row if the grid has none. Its text has
// references decoded, then white space collapsed. colspan - 1 empty cells follow. They are bounded
// by kMaxColspan per row and kMaxHtmlCells in total, with `cells` as the running count. Example:
// colspan 3 adds the cell and two empty cells.
void finish_html_cell(HtmlGrid& grid, std::optional<OpenHtmlCell>& open, size_t& cells) {
  if (!open) return;
  HtmlCell cell{open->number, collapse_white_space(decode_char_refs(open->raw))};
  if (grid.empty()) grid.emplace_back();
  std::vector<HtmlCell>& row = grid.back();
  row.push_back(std::move(cell));
  ++cells;
  // The cell itself is always added; only the fill is bounded. The check keeps both subtractions
  // below from going negative.
  if (row.size() < kMaxColspan && cells < kMaxHtmlCells) {
    const uint64_t fill = std::min({open->colspan - 1, kMaxColspan - row.size(), kMaxHtmlCells - cells});
    row.resize(row.size() + fill);
    cells += fill;
  }
  open.reset();
}

namespace {

// The reader's running state; `cells` keeps the grid's cell count so that colspan filling can be
// bounded without walking the grid.
class HtmlTableReader {
 public:
  explicit HtmlTableReader(std::string_view html) : h_(html) {}

  // Steps until reading ends, then closes a still-open cell, so a cell cut off by the end of input
  // is kept.
  HtmlGrid read() {
    while (step()) {
    }
    finish_cell();
    return std::move(grid_);
  }

 private:
  void finish_cell() { finish_html_cell(grid_, open_, cells_); }

  // Text outside an open cell, including text between tags of the table, is dropped.
  void add_text(std::string_view t) {
    if (open_) open_->raw.append(t);
  }

  // One piece of text and one tag; false when reading is over.
  bool step() {
    const size_t lt = h_.find('<', pos_);
    if (lt == std::string_view::npos) {
      add_text(h_.substr(pos_));
      return false;
    }
    add_text(h_.substr(pos_, lt - pos_));
    // Comments are skipped whole; an unterminated comment ends reading.
    if (h_.substr(lt).starts_with("<!--")) {
      const size_t end = h_.find("-->", lt + 4);
      if (end == std::string_view::npos) return false;
      pos_ = end + 3;
      return true;
    }
    // Quoted attribute values are jumped over, so a '>' inside quotes does not end the tag. An
    // unmatched quote, or a missing '>', ends reading.
    size_t gt = lt + 1;
    while (gt < h_.size() && h_[gt] != '>') {
      if (h_[gt] == '"' || h_[gt] == '\'') {
        const size_t close = h_.find(h_[gt], gt + 1);
        if (close == std::string_view::npos) return false;
        gt = close;
      }
      ++gt;
    }
    if (gt >= h_.size()) return false;
    std::string_view inside = h_.substr(lt + 1, gt - lt - 1);
    pos_ = gt + 1;
    // Leading slashes are stripped, and the name runs up to white space or '/', lowercased.
    // Example: "<TD colspan=2>" gives "td" with attributes " colspan=2", and "<br/>" gives "br"
    // with "/".
    const bool closing = inside.starts_with('/');
    while (inside.starts_with('/')) inside.remove_prefix(1);
    size_t n = 0;
    while (n < inside.size() && !is_ascii_space(inside[n]) && inside[n] != '/') ++n;
    std::string name(inside.substr(0, n));
    for (char& c : name) c = ascii_lower(c);
    const std::string_view attrs = inside.substr(n);
    return closing ? close_tag(name) : open_tag(name, attrs);
  }

  bool close_tag(std::string_view name) {
    // Closing a row also closes its cell, so a later td starts fresh within the next row.
    if (name == "td" || name == "th" || name == "tr") {
      finish_cell();
    } else if (name == "table") {
      finish_cell();
      // Reading stops after the first table that gave any row. An empty table only clears
      // in_table_, so a later table can still be read.
      if (!grid_.empty()) return false;
      in_table_ = false;
    } else if (name == "br") {
      add_text(" ");
    }
    return true;
  }

  // A table opened inside another ends reading. tr, td and th count only inside a table; a new td
  // or th closes any cell still open.
  bool open_tag(std::string_view name, std::string_view attrs) {
    if (name == "table") {
      if (in_table_) return false;
      in_table_ = true;
    } else if (name == "tr") {
      if (in_table_) {
        finish_cell();
        grid_.emplace_back();
      }
    } else if (name == "td" || name == "th") {
      if (in_table_) {
        finish_cell();
        if (grid_.empty()) grid_.emplace_back();
        OpenHtmlCell cell;
        // x:num is read first, and sdval only when x:num is absent or has no value. An unreadable
        // value leaves the number empty.
        if (auto v = html_attribute(attrs, "x:num")) {
          cell.number = read_recorded_number(*v);
        } else if (auto sd = html_attribute(attrs, "sdval")) {
          cell.number = read_recorded_number(*sd);
        }
        cell.colspan = read_colspan(html_attribute(attrs, "colspan"));
        open_ = std::move(cell);
      }
    } else if (name == "br") {
      add_text(" ");
    } else if (name == "style" || name == "script") {
      // Raw text up to the matching closing tag, compared without ASCII case.
      const size_t close = find_closing(name);
      if (close == std::string_view::npos) return false;
      // pos_ is set to the closing tag's "</", and the next step reads that tag, which close_tag
      // ignores.
      pos_ = close;
    }
    return true;
  }

  // Matches the first "</" whose following text starts with the name, without ASCII case.
  size_t find_closing(std::string_view name) const {
    for (size_t at = h_.find("</", pos_); at != std::string_view::npos; at = h_.find("</", at + 2)) {
      if (core::ascii_istarts_with(h_.substr(at + 2), name)) return at;
    }
    return std::string_view::npos;
  }

  std::string_view h_;
  // The next unread byte of h_.
  size_t pos_ = 0;
  HtmlGrid grid_;
  std::optional<OpenHtmlCell> open_;
  size_t cells_ = 0;
  // Set by an opening table tag; tr, td and th are ignored while it is false.
  bool in_table_ = false;
};

}  // namespace

// Any tag other than table, tr, td, th, br, style and script is dropped, and its text is kept only
// inside a cell.
HtmlGrid parse_html_table(std::string_view html) { return HtmlTableReader(html).read(); }

}  // namespace tabryn::clipboard
