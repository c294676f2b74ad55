// HTML from the workbook model: a sheet as a small web page, and a copied range as a table
// fragment for the rich clipboard flavour. Both share the cell styling and the cell text.
#include <fmt/format.h>

#include "tabryn/engine/display.h"
#include "tabryn/engine/files/export.h"

namespace tabryn::html {

namespace {

// The page head is split in two, so the escaped sheet name can go between the parts as the page
// title.
constexpr std::string_view kPageHead1 = "<!doctype html><html><head><meta charset=\"utf-8\"><title>";
constexpr std::string_view kPageHead2 =
    "</title><style>table{border-collapse:collapse;font-family:Calibri,Carlito,Arial,sans-serif;font-size:11pt}"
    "td{border:1px solid #d4d4d4;padding:2px 4px;white-space:nowrap}</style></head><body><table>";
constexpr std::string_view kPageTail = "</table></body></html>";
constexpr std::string_view kFragmentHead =
    "<table style=\"border-collapse:collapse;font-family:Calibri,Carlito,Arial,sans-serif;font-size:11pt\">";
// The attribute is left open: cell_css and a closing quote are appended after it. The fragment
// styles every element inline, with no style sheet.
constexpr std::string_view kFragmentCell = "<td style=\"border:1px solid #d4d4d4;padding:2px 4px;white-space:pre-wrap;";

// A colour that does not resolve against the theme adds no CSS property, so the browser default
// applies. Red 255, green 0 and blue 0 give "#FF0000".
std::optional<std::string> css_color(const Color& c, const Theme& theme) {
  const auto rgb = c.resolve(theme);
  if (!rgb) return std::nullopt;
  return fmt::format("#{:02X}{:02X}{:02X}", rgb->r, rgb->g, rgb->b);
}

// What a cell shows on the page and in the fragment.
std::string cell_text(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col) {
  return display::cell_shown_text(book, sheet, row, col);
}

// Appends `piece` when the fragment stays within its size; false once it would not.
bool put(std::string& out, std::string_view piece) {
  // The size is checked before appending, so the fragment never exceeds kMaxFragmentBytes. Once
  // this returns false, range_table gives up on the whole fragment.
  if (out.size() + piece.size() > kMaxFragmentBytes) return false;
  out.append(piece);
  return true;
}

}  // namespace

// Replaces only these four characters. Multi-byte UTF-8 passes through unchanged, because none of
// its bytes equals one of them.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string cell_css(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col) {
  const Style& st = book.styles.style(sheet.effective_style(row, col));
  std::string css;
  if (st.font.bold) css += "font-weight:bold;";
  if (st.font.italic) css += "font-style:italic;";
  if (auto c = css_color(st.font.color, book.theme)) css += fmt::format("color:{};", *c);
  // The background comes from the fill's foreground colour, and only when a pattern is set.
  if (st.fill.pattern != PatternType::None) {
    if (auto c = css_color(st.fill.fg, book.theme)) css += fmt::format("background:{};", *c);
  }
  std::string_view align;
  switch (st.align.h) {
    case HAlign::Left: align = "left"; break;
    case HAlign::Center: align = "center"; break;
    case HAlign::Right: align = "right"; break;
    case HAlign::General:
    case HAlign::Fill:
    case HAlign::Justify:
    case HAlign::CenterAcross:
    // Every other alignment falls back to what a cell shows by default: numbers to the right,
    // anything else to the left.
    case HAlign::Distributed: align = sheet.cell_value(row, col).is_number() ? "right" : "left"; break;
  }
  css += fmt::format("text-align:{};", align);
  return css;
}

std::expected<std::string, CmdError> export_sheet(const Workbook& book, size_t sheet_index) {
  const Sheet* sheet = book.sheet(sheet_index);
  // A sheet index with no sheet gives empty text, not an error.
  if (!sheet) return std::string();
  std::string out;
  out.append(kPageHead1).append(escape(sheet->name)).append(kPageHead2);
  // A sheet with no used range still gets the head and the tail around an empty table.
  if (const auto r = sheet->used_range()) {
    // A sheet that is too tall is refused before any row is built.
    if (r->rows() > kMaxPageRows) {
      return std::unexpected(CmdError::message(
          fmt::format("the sheet is too tall for a web page ({} rows, at most {}). Save as .xlsx or CSV instead.",
                      r->rows(), kMaxPageRows)));
    }
    for (uint32_t row = r->start.row; row <= r->end.row; ++row) {
      if (sheet->row_hidden(row)) continue;
      out.append("<tr>");
      for (uint32_t col = r->start.col; col <= r->end.col; ++col) {
        std::string span;
        if (const auto m = sheet->merge_at(row, col)) {
          // A cell inside a merge, other than the merge's top-left cell, gets no td. The top-left
          // cell spans the whole merge.
          if (m->start.row != row || m->start.col != col) continue;
          span = fmt::format(" rowspan=\"{}\" colspan=\"{}\"", m->rows(), m->cols());
        }
        out.append("<td style=\"").append(cell_css(book, *sheet, row, col)).append("\"").append(span).append(">");
        out.append(escape(cell_text(book, *sheet, row, col))).append("</td>");
      }
      out.append("</tr>");
    }
  }
  out.append(kPageTail);
  return out;
}

std::optional<std::string> range_table(const Workbook& book, size_t sheet_index, const RangeRef& rect,
                                       size_t plain_text_len) {
  const Sheet* sheet = book.sheet(sheet_index);
  // Refused early when the range has too many cells, or when the plain text alone already exceeds
  // the byte limit. Nothing returned means no HTML flavour.
  if (!sheet || rect.rows() * rect.cols() > kMaxFragmentCells || plain_text_len > kMaxFragmentBytes) {
    return std::nullopt;
  }
  std::string out;
  if (!put(out, kFragmentHead)) return std::nullopt;
  std::string text;
  for (uint32_t row = rect.start.row; row <= rect.end.row; ++row) {
    if (sheet->row_hidden(row)) continue;
    if (!put(out, "<tr>")) return std::nullopt;
    for (uint32_t col = rect.start.col; col <= rect.end.col; ++col) {
      std::string span;
      if (const auto m = sheet->merge_at(row, col)) {
        // The merged range clipped to what was copied; its first visible row carries the span.
        const RangeRef clip{{std::max(m->start.row, rect.start.row), std::max(m->start.col, rect.start.col)},
                            {std::min(m->end.row, rect.end.row), std::min(m->end.col, rect.end.col)}};
        // For example, merge B2:D5 copied as C3:E4 clips to C3:D4. Only C3 emits a td, with
        // rowspan 2 and colspan 2, and D3, C4 and D4 are skipped.
        if (col != clip.start.col) continue;
        uint32_t first_visible = clip.start.row;
        while (first_visible <= clip.end.row && sheet->row_hidden(first_visible)) ++first_visible;
        if (row != first_visible) continue;
        uint64_t visible = 0;
        // The rowspan counts only visible rows, because hidden rows emit no tr.
        for (uint32_t r = row; r <= clip.end.row; ++r) visible += sheet->row_hidden(r) ? 0 : 1;
        span = fmt::format(" rowspan=\"{}\" colspan=\"{}\"", visible, uint64_t{clip.end.col} - col + 1);
      }
      if (!put(out, kFragmentCell) || !put(out, cell_css(book, *sheet, row, col)) || !put(out, "\"") ||
          !put(out, span) || !put(out, ">")) {
        return std::nullopt;
      }
      text.clear();
      const std::string shown = cell_text(book, *sheet, row, col);
      // Unlike escape(), this turns line breaks into <br> so they show in the table. A "\r\n" pair
      // counts as one break.
      for (size_t i = 0; i < shown.size(); ++i) {
        const char c = shown[i];
        if (c == '\r') {
          if (i + 1 < shown.size() && shown[i + 1] == '\n') ++i;
          text += "<br>";
        } else if (c == '\n') {
          text += "<br>";
        } else if (c == '"') {
          text += "&quot;";
        } else if (c == '&') {
          text += "&amp;";
        } else if (c == '<') {
          text += "&lt;";
        } else if (c == '>') {
          text += "&gt;";
        } else {
          text.push_back(c);
        }
      }
      if (!put(out, text) || !put(out, "</td>")) return std::nullopt;
    }
    if (!put(out, "</tr>")) return std::nullopt;
  }
  if (!put(out, "</table>")) return std::nullopt;
  // The HTML stays within kMaxFragmentBytes, because every piece went through put.
  return out;
}

}  // namespace tabryn::html
