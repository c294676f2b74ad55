// Structured (table) references: reading the bracket content and writing it back.
#include <string>

#include "tabryn/core/text.h"
#include "tabryn/formula/parser.h"
#include "tabryn/formula/printer.h"
#include "tabryn/formula/reference.h"

namespace tabryn {

namespace {

std::string unexpected(std::string_view what) {
  std::string m = "unexpected `";
  m += what;
  m += "` in structured reference";
  return m;
}

// Indexed by the numeric value of TableItem: table_item casts the index back to the enum and
// item_text casts the enum to an index, so the entries must stay in the enumerators' order.
constexpr std::string_view kItemText[] = {"#All", "#Data", "#Headers", "#Totals", "#This Row"};

std::string_view item_text(TableItem it) { return kItemText[static_cast<size_t>(it)]; }

}  // namespace

namespace formula {

// Blanks at the ends are trimmed and ASCII case is ignored, so " #data " gives the item at index
// 1. Any other text, "@" included, gives nullopt.
std::optional<TableItem> table_item(std::string_view text) {
  std::string_view t = core::trim_white_space(text);
  for (size_t k = 0; k < std::size(kItemText); ++k) {
    if (core::ascii_iequals(t, kItemText[k])) return static_cast<TableItem>(k);
  }
  return std::nullopt;
}

// A "'" makes the next character literal, so "a'[b" gives "a[b" and "''" gives "'". A "'" that
// ends the part is dropped. An unescaped bracket fails, and the message quotes the whole part.
std::expected<std::string, std::string> unescape_column(std::string_view part) {
  std::string out;
  out.reserve(part.size());
  for (size_t i = 0; i < part.size(); ++i) {
    char c = part[i];
    if (c == '\'') {
      if (i + 1 < part.size()) out += part[++i];
      continue;
    }
    if (c == '[' || c == ']') return std::unexpected(unexpected(part));
    out += c;
  }
  return out;
}

// Content is the text between the outer brackets. It takes one of four shapes: empty, the "@"
// shorthand, a bare item or column, or a list of bracketed parts. Any error comes back as a
// message string.
std::expected<StructRef, std::string> parse_struct_ref(std::string_view table, std::string_view content) {
  StructRef r;
  r.table = std::string(table);
  std::string_view s = core::trim_white_space(content);
  std::vector<std::string> columns;

  // Empty content means the whole table, with no items and no columns. append_text writes that
  // back as "[]".
  if (s.empty()) return r;

  // "@" stands for the #This Row item. "@Price" and "@[Price]" both set first_column to "Price".
  // "@" alone and "@[]" give just the item.
  if (s[0] == '@') {
    r.items.push_back(TableItem::ThisRow);
    std::string_view rest = core::trim_white_space(s.substr(1));
    if (rest.empty() || rest == "[]") return r;
    // One pair of brackets is stripped, and only when both ends are present.
    if (rest.size() > 1 && rest.front() == '[' && rest.back() == ']') rest = rest.substr(1, rest.size() - 2);
    auto col = unescape_column(rest);
    if (!col) return std::unexpected(col.error());
    r.first_column = std::move(*col);
    return r;
  }

  // A bare text is read as one item name such as "#Totals" when it matches one. Otherwise it is
  // one column.
  if (s[0] != '[') {
    if (auto item = table_item(s)) {
      r.items.push_back(*item);
      return r;
    }
    auto col = unescape_column(content);
    if (!col) return std::unexpected(col.error());
    r.first_column = std::move(*col);
    return r;
  }

  // List form: bracketed parts separated by "," or ":".
  std::vector<std::string> parts;
  std::string part;
  std::string between;
  // Only brackets at depth 1 start and end parts. Deeper brackets are kept in the part text.
  size_t depth = 0;
  // Inside a part, a "'" and the character after it are copied raw, so an escaped "]" does not
  // close the part. unescape_column resolves the escape later.
  bool escape = false;
  for (char c : s) {
    if (depth > 0 && escape) {
      part += c;
      escape = false;
      continue;
    }
    if (depth > 0 && c == '\'') {
      part += c;
      escape = true;
      continue;
    }
    if (c == '[') {
      if (depth == 0) {
        std::string_view gap = core::trim_white_space(between);
        // Between parts only "," or ":" may appear. The separator is not recorded, so "[a]:[b]"
        // and "[a],[b]" both yield the same two columns.
        if (!gap.empty() && gap != "," && gap != ":") return std::unexpected(unexpected(gap));
        between.clear();
        part.clear();
        depth = 1;
      } else {
        part += c;
        ++depth;
      }
    } else if (c == ']') {
      if (depth == 1) {
        parts.push_back(std::move(part));
        part.clear();
        depth = 0;
      } else if (depth > 1) {
        part += c;
        --depth;
      } else {
        // A "]" at depth 0 has no opening bracket.
        return std::unexpected(unexpected("]"));
      }
    } else if (depth > 0) {
      part += c;
    } else {
      // After the loop this holds whatever text followed the last part.
      between += c;
    }
  }
  if (depth > 0) return std::unexpected(std::string("unclosed `[` in structured reference"));

  // Items and columns are sorted into separate lists. Their order relative to each other in the
  // text is not kept.
  for (const auto& p : parts) {
    if (auto item = table_item(p)) {
      r.items.push_back(*item);
    } else {
      auto col = unescape_column(p);
      if (!col) return std::unexpected(col.error());
      columns.push_back(std::move(*col));
    }
  }

  std::string_view trailing = core::trim_white_space(between);
  if (!trailing.empty()) {
    bool accepted = false;
    if (trailing[0] == ',') {
      std::string_view name = core::trim_white_space(trailing.substr(1));
      bool bare = !name.empty() && name.find_first_of("#',:[]") == std::string_view::npos;
      // The only tail allowed is ",name" after exactly "[#This Row]", with no list columns. The
      // name must hold none of "#',:[]". So "[#This Row],Price" gives first_column "Price".
      if (bare && r.items.size() == 1 && r.items[0] == TableItem::ThisRow && columns.empty()) {
        columns.emplace_back(name);
        accepted = true;
      }
    }
    if (!accepted) return std::unexpected(unexpected(trailing));
  }

  // One column sets first_column. Two make a span, so "[#Data],[A]:[B]" gives items {Data}, first
  // "A" and last "B".
  if (columns.size() > 2) return std::unexpected(std::string("a structured reference names at most two columns"));
  if (!columns.empty()) r.first_column = std::move(columns[0]);
  if (columns.size() == 2) r.last_column = std::move(columns[1]);
  return r;
}

}  // namespace formula

// This reverses unescape_column. "'" is doubled, and "[", "]" and "#" each get a "'" before them.
// So "it's" gives "it''s" and "a#b" gives "a'#b".
std::string formula::escape_column_name(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  for (char c : name) {
    if (c == '\'') {
      out += "''";
    } else {
      if (c == '[' || c == ']' || c == '#') out += '\'';
      out += c;
    }
  }
  return out;
}

namespace {

bool has_edge_white_space(std::string_view s) {
  return core::trim_white_space(s).size() != s.size();
}

// A lone column needs "[[name]]": blanks at its ends would be stripped, and an empty name or one
// starting with "@" would read back as something else.
bool lone_column_needs_brackets(std::string_view name) {
  return name.empty() || name[0] == '@' || has_edge_white_space(name);
}

// After "@" a column is bracketed when it holds characters the bare form cannot carry.
bool this_row_column_needs_brackets(std::string_view name) {
  // The blank in the set means any inner space forces brackets. For example, "Unit Price" is
  // written "[@[Unit Price]]".
  return name.find_first_of(" #',:[]") != std::string_view::npos || has_edge_white_space(name);
}

}  // namespace

// The text is picked so parse_struct_ref reads it back the same. A few common cases get short
// forms and everything else uses the general list. For items {ThisRow} and column "Price", the
// output is "Tbl[@Price]" with the shorthand and "Tbl[[#This Row],[Price]]" without it.
void StructRef::append_text(std::string& out, bool this_row_shorthand) const {
  out += table;
  bool lone_this_row = this_row_shorthand && items.size() == 1 && items[0] == TableItem::ThisRow;
  if (!last_column) {
    if (!first_column) {
      if (items.empty()) {
        out += "[]";
        return;
      }
      if (lone_this_row) {
        out += "[@]";
        return;
      }
      if (items.size() == 1) {
        out += '[';
        out += item_text(items[0]);
        out += ']';
        return;
      }
    } else if (items.empty()) {
      bool wrap = lone_column_needs_brackets(*first_column);
      out += wrap ? "[[" : "[";
      out += formula::escape_column_name(*first_column);
      out += wrap ? "]]" : "]";
      return;
    } else if (lone_this_row && !first_column->empty()) {
      bool wrap = this_row_column_needs_brackets(*first_column);
      out += wrap ? "[@[" : "[@";
      out += formula::escape_column_name(*first_column);
      out += wrap ? "]]" : "]";
      return;
    }
  }
  // General form: every item, then the column or column span, each in its own brackets.
  out += '[';
  bool sep = false;
  for (TableItem it : items) {
    if (sep) out += ',';
    out += '[';
    out += item_text(it);
    out += ']';
    sep = true;
  }
  if (first_column) {
    if (sep) out += ',';
    out += '[';
    out += formula::escape_column_name(*first_column);
    out += ']';
    if (last_column) {
      out += ":[";
      out += formula::escape_column_name(*last_column);
      out += ']';
    }
  }
  out += ']';
}

std::string StructRef::write_text(bool this_row_shorthand) const {
  std::string out;
  append_text(out, this_row_shorthand);
  return out;
}

}  // namespace tabryn
