// View and page setup of a worksheet.
#include "tabryn/xlsx/sheet_view_read.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/text.h"
#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/styles_read.h"
#include "paper_sizes.h"

namespace tabryn::xlsx {

namespace {

// Caps applied while reading: fit-to page counts (small enough to fit in uint16), margins in the
// file's own units, and header/footer text length counted in code points rather than bytes.
constexpr uint32_t kMaxFitPages = 32767;
constexpr double kMaxMargin = 50.0;
constexpr size_t kMaxHeaderFooterChars = 255;

uint16_t clamp_zoom(uint32_t v) {
  // Used for both the view zoom and the print scale, so both land in [kMinZoom, kMaxZoom].
  return static_cast<uint16_t>(std::clamp<uint32_t>(v, kMinZoom, kMaxZoom));
}

// The number of a split, clamped to [0, max] and truncated.
uint32_t split_count(const XmlElement& pane, std::string_view name, uint32_t max) {
  // A missing or negative split gives 0 and fractions are dropped, so 2.7 gives 2 and -3 gives 0.
  const double v = pane.attr_f64(name).value_or(0.0);
  return static_cast<uint32_t>(std::trunc(std::clamp(v, 0.0, double(max))));
}

// Returns the prefix holding at most n code points, never cutting a UTF-8 sequence. If utf8_next
// does not advance, one byte is skipped so the loop always ends. For example, n = 2 on "éab" keeps
// the bytes of "éa".
std::string first_chars(std::string_view text, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < text.size(); ++k) {
    const size_t start = i;
    core::utf8_next(text, i);
    if (i == start) ++i;
  }
  return std::string(text.substr(0, i));
}

}  // namespace

bool read_sheet_pr(const XmlElement& sheet_pr, std::span<const uint32_t> palette, Sheet& sheet) {
  // The tab colour is resolved through the palette so indexed colours work.
  if (const XmlElement* tab = sheet_pr.child("tabColor")) sheet.tab_color = read_color(*tab, palette);
  const XmlElement* setup = sheet_pr.child("pageSetUpPr");
  // The returned fitToPage flag is not stored here. The caller passes it to read_page_setup, where
  // it decides whether fitToWidth/fitToHeight are read.
  return setup != nullptr && setup->attr_bool("fitToPage").value_or(false);
}

void read_sheet_view(const XmlElement& sheet_views, Sheet& sheet) {
  // Only the first sheetView is read, and a missing one leaves the sheet untouched.
  const XmlElement* view = sheet_views.child("sheetView");
  if (view == nullptr) return;
  // Gridlines, headings and zeros default to shown, and formulas and right-to-left default to off,
  // matching the file's defaults.
  sheet.show_gridlines = view->attr_bool("showGridLines").value_or(true);
  sheet.show_headings = view->attr_bool("showRowColHeaders").value_or(true);
  sheet.show_formulas = view->attr_bool("showFormulas").value_or(false);
  sheet.show_zeros = view->attr_bool("showZeros").value_or(true);
  sheet.right_to_left = view->attr_bool("rightToLeft").value_or(false);
  const auto kind = view->attr("view");
  // Any view value other than the two listed, including a missing one, means normal.
  sheet.view = kind == "pageBreakPreview" ? ViewMode::pageBreakPreview
               : kind == "pageLayout"     ? ViewMode::pageLayout
                                          : ViewMode::normal;
  if (const auto z = view->attr_u32("zoomScale")) sheet.zoom = clamp_zoom(*z);
  if (const auto tl = view->attr("topLeftCell")) {
    const auto p = core::parse_cell_prefix(*tl);
    // topLeftCell is taken only when the whole string is one cell reference with nothing left
    // over.
    if (p && p->rest.empty()) sheet.view_top_left = {p->row, p->col};
  }
  const XmlElement* pane = view->child("pane");
  if (pane != nullptr) {
    const auto state = pane->attr("state");
    // Only frozen panes are kept. A plain split pane is ignored.
    if (state == "frozen" || state == "frozenSplit") {
      const uint32_t cols = split_count(*pane, "xSplit", kLastCol);
      const uint32_t rows = split_count(*pane, "ySplit", kLastRow);
      if (cols != 0 || rows != 0) {
        // Stored as (rows, cols), the reverse of the xSplit/ySplit order. A pane that freezes
        // nothing is ignored. The pane's topLeftCell then overrides the view's own.
        sheet.freeze = std::pair{rows, cols};
        if (const auto tl = pane->attr("topLeftCell")) {
          if (const auto c = CellRef::parse(*tl)) sheet.view_top_left = *c;
        }
      }
    }
  }
  const XmlElement* chosen = nullptr;
  const XmlElement* last = nullptr;
  const auto active_pane = pane != nullptr ? pane->attr("activePane") : std::nullopt;
  // The chosen selection is the first whose pane matches activePane. Without an activePane, it is
  // the first selection with no pane attribute. If none matches, the last selection is used. For
  // example, with activePane bottomRight and selections for topRight and bottomRight, the
  // bottomRight one is used.
  for (const XmlElement& s : view->children) {
    if (s.name != "selection") continue;
    last = &s;
    if (chosen != nullptr) continue;
    const auto p = s.attr("pane");
    if (active_pane ? (p && *p == *active_pane) : !p) chosen = &s;
  }
  if (chosen == nullptr) chosen = last;
  if (chosen != nullptr) {
    if (const auto a = chosen->attr("activeCell")) {
      if (const auto c = CellRef::parse(*a)) sheet.view_active = *c;
    }
  }
}

void read_page_setup(const XmlElement& page_setup, bool fit_to_page, Sheet& sheet) {
  PrintSettings& p = sheet.print;
  // Only landscape is set. Any other orientation leaves the existing value.
  if (page_setup.attr("orientation") == "landscape") p.orientation = Orientation::Landscape;
  if (const auto code = page_setup.attr_u32("paperSize")) {
    // Every matching entry is assigned, so if codes repeat the last match wins. An unknown code
    // leaves the paper unchanged.
    for (const PaperSize& paper : kPaperSizes) {
      if (paper.code == *code) p.paper = std::string(paper.name);
    }
  }
  if (const auto s = page_setup.attr_u32("scale")) p.scale = clamp_zoom(*s);
  if (fit_to_page) {
    // A missing count means 1, and counts are capped at 32767 so the uint16 cast cannot wrap. A 0
    // is kept as 0.
    const uint32_t w = std::min(page_setup.attr_u32("fitToWidth").value_or(1), kMaxFitPages);
    const uint32_t h = std::min(page_setup.attr_u32("fitToHeight").value_or(1), kMaxFitPages);
    p.fit_to = std::pair{static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
  }
}

void read_page_margins(const XmlElement& margins, Sheet& sheet) {
  Margins& m = sheet.print.margins;
  const std::array<std::pair<std::string_view, float*>, 6> fields = {{
      {"left", &m.left},
      {"right", &m.right},
      {"top", &m.top},
      {"bottom", &m.bottom},
      {"header", &m.header},
      {"footer", &m.footer},
  }};
  for (const auto& [name, field] : fields) {
    // Only present attributes are written, each clamped to [0, 50]. For example, -1 becomes 0 and
    // 80 becomes 50. Absent ones keep their prior value.
    if (const auto v = margins.attr_f64(name)) *field = static_cast<float>(std::clamp(*v, 0.0, kMaxMargin));
  }
}

void read_print_options(const XmlElement& options, Sheet& sheet) {
  PrintSettings& p = sheet.print;
  // Unlike margins, a missing attribute here resets the setting to off.
  p.gridlines = options.attr_bool("gridLines").value_or(false);
  p.headings = options.attr_bool("headings").value_or(false);
  p.center_h = options.attr_bool("horizontalCentered").value_or(false);
  p.center_v = options.attr_bool("verticalCentered").value_or(false);
}

void read_header_footer(const XmlElement& header_footer, Sheet& sheet) {
  PrintSettings& p = sheet.print;
  // A missing child yields an empty string, so every header and footer field is overwritten each
  // call.
  auto text = [&](std::string_view name) {
    const XmlElement* e = header_footer.child(name);
    return e != nullptr ? first_chars(e->text, kMaxHeaderFooterChars) : std::string();
  };
  p.header = text("oddHeader");
  p.footer = text("oddFooter");
  p.even_header = text("evenHeader");
  p.even_footer = text("evenFooter");
  p.first_header = text("firstHeader");
  p.first_footer = text("firstFooter");
  p.different_first = header_footer.attr_bool("differentFirst").value_or(false);
  p.different_odd_even = header_footer.attr_bool("differentOddEven").value_or(false);
  // Scaling and margin alignment default to on.
  p.hf_scale_with_doc = header_footer.attr_bool("scaleWithDoc").value_or(true);
  p.hf_align_with_margins = header_footer.attr_bool("alignWithMargins").value_or(true);
}

std::vector<uint32_t> collect_breaks(const XmlElement& breaks, uint32_t max_id) {
  std::vector<uint32_t> out;
  for (const XmlElement& b : breaks.children) {
    if (b.name != "brk") continue;
    const auto id = b.attr_u32("id");
    // Ids outside [1, max_id] are dropped, including 0. Document order and duplicates are kept.
    if (id && *id >= 1 && *id <= max_id) out.push_back(*id);
  }
  return out;
}

}  // namespace tabryn::xlsx
