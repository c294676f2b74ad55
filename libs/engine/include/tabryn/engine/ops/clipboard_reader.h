// Readers of what another program put on the system clipboard: tab-separated text into a grid of
// fields, and the first HTML table into a grid of cells with the numbers the source recorded. Both
// take outside bytes; neither fails, allocates beyond what its input justifies, or recurses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabryn::clipboard {

// The largest HTML flavour a paste reads; a longer one is ignored.
inline constexpr size_t kMaxHtmlBytes = 16777216;
// A colspan counts at most this many columns, and colspan filling never makes a row longer.
inline constexpr uint64_t kMaxColspan = 16384;
// Cells the HTML grid may hold in all; colspan filling stops adding empty cells there. Filling is
// the one way a short input makes many cells (a few bytes ask for 16,384), so it is bounded by a
// budget of one cell per 16 bytes of the largest HTML (about 50 MB of cells); cells written out
// cost their own bytes.
inline constexpr size_t kMaxHtmlCells = kMaxHtmlBytes / 16;
// Bytes after "&" searched for the ";" that closes a character reference.
inline constexpr size_t kCharRefReach = 11;

using TextGrid = std::vector<std::vector<std::string>>;

struct HtmlCell {
  std::optional<double> number;  // the finite number recorded in "x:num" or "sdval"
  std::string text;              // entity-decoded, whitespace collapsed
};
using HtmlGrid = std::vector<std::vector<HtmlCell>>;

// A cell being read: its recorded number, its raw text so far and its colspan.
struct OpenHtmlCell {
  std::optional<double> number;
  std::string raw;
  uint64_t colspan = 1;
};

// Tab-separated text: fields end at tabs, rows at line feeds, carriage returns are dropped; a field
// that starts with a double quote is quoted (doubled quotes inside stand for one, tabs and line feeds
// are kept). A final line feed adds no empty row.
TextGrid parse_tab_text(std::string_view text);

// The first table of an HTML text, read by a tolerant tokenizer: rows from "tr", cells from "td" and
// "th" (colspan filled with empty cells), text outside cells dropped, comments, "style" and "script"
// skipped, a second or nested table ending the reading. Nothing is fetched or run.
HtmlGrid parse_html_table(std::string_view html);

// Closes the open cell into the last row of the grid (character references decoded, whitespace
// collapsed, colspan filled); nothing when no cell is open. `cells` is the grid's cell count, kept
// by the caller so that the bound on filling costs nothing.
void finish_html_cell(HtmlGrid& grid, std::optional<OpenHtmlCell>& open, size_t& cells);

// The value of the attribute `name` (ASCII case ignored) in a tag's attribute text: the first
// attribute of that name decides; one without "=" has no value.
std::optional<std::string_view> html_attribute(std::string_view attributes, std::string_view name);

// Character references decoded: the five XML entities, "nbsp", and decimal or hexadecimal numeric
// references to Unicode scalar values; anything else keeps its "&".
std::string decode_char_refs(std::string_view raw);

// Runs of Unicode white space except U+00A0 become one space; leading and trailing ones go.
std::string collapse_white_space(std::string_view text);

}  // namespace tabryn::clipboard
