// The page layout commands of the view family: orientation, paper, margins, print area and titles,
// scaling, page breaks, headers and footers, and the document theme.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cmd/view_commands.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/format.h"
#include "tabryn/engine/params.h"
#include "tabryn/engine/print/header_footer.h"

namespace tabryn {

namespace print {

namespace {

// The first `n` characters (Unicode scalars) of `s`.
std::string_view first_chars(std::string_view s, size_t n) { return s.substr(0, core::utf8_offset_of_scalar(s, n)); }

}  // namespace

// The stored forms read at most kMaxHeaderFooterRead characters; the codes themselves are the
// printing side's, so what is stored is what prints.
std::string header_footer_text(std::string_view text) {
  // Input is cut to kMaxHeaderFooterRead scalars before the codes are converted.
  return header_footer_codes(first_chars(text, kMaxHeaderFooterRead));
}

// Returns left, center and right sections in that order; `header_footer` uses indexes 0, 1 and 2
// that way.
std::array<std::string, 3> split_header_footer_sections(std::string_view text) {
  return split_header_footer(first_chars(text, kMaxHeaderFooterRead));
}

std::string join_header_footer_sections(const std::array<std::string, 3>& s) {
  return join_header_footer(s[0], s[1], s[2]);
}

}  // namespace print

namespace cmd::view::page_layout {

namespace {

// Margins in inches are kept within this.
constexpr double kMaxMarginInches = 20;
// Pages wide or tall of a fit are capped here.
constexpr uint32_t kMaxFitPages = 32767;
// Limits for `scale_to_fit`: a NaN scale becomes the minimum, and other values are clamped into
// this span.
constexpr double kMinPrintScale = 10;
constexpr double kMaxPrintScale = 400;

// Runs `edit` on the print settings of the sheet at `sheet` (the active one when none) in one commit.
template <class F>
std::expected<void, CmdError> edit_print(Engine& engine, std::optional<size_t> sheet, F&& edit) {
  // Without an active document this fails before any commit is opened.
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    // A failure to get the sheet ends the commit with that error, and `edit` then never runs.
    auto s = tx.sheet_mut(sheet.value_or(tx.book.active_sheet));
    if (!s) return std::unexpected(std::move(s.error()));
    edit((*s)->print);
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

// Turns a void result into the JSON null reply the commands return on success.
RunResult null_or(std::expected<void, CmdError> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return nlohmann::json(nullptr);
}

// Like print::first_chars but returns an owned string, cut at a scalar boundary so no UTF-8
// sequence is split.
std::string first_chars(std::string_view s, size_t n) {
  return std::string(s.substr(0, core::utf8_offset_of_scalar(s, n)));
}

// A named palette of 12 colours, the same length as the book theme's colours.
struct BuiltinTheme {
  std::string_view name;
  std::array<uint32_t, 12> colors;
};

// Searched case-insensitively by `theme`; "Weft" is the name used when none is given.
constexpr BuiltinTheme kBuiltinThemes[] = {
    {"Weft", {0xFFFFFF, 0x000000, 0xE8E8E8, 0x0E2841, 0x156082, 0xE97132, 0x196B24, 0x0F9ED5, 0xA02B93, 0x4EA72E,
              0x467886, 0x96607D}},
    {"Slate", {0xFFFFFF, 0x1F2328, 0xEEF1F4, 0x3B4652, 0x4F6D8A, 0x8AA1B8, 0xC27C4C, 0x6F9A72, 0x9D6C9B, 0xD3B25A,
               0x2F6FB0, 0x7A5C8F}},
    {"Meadow", {0xFFFFFF, 0x16241A, 0xEEF4EA, 0x2E4A33, 0x4D8B3F, 0x9BC53D, 0xE4B33A, 0x2E8C83, 0xC4643C, 0x7B6A9E,
                0x2B7A57, 0x6E7F3A}},
    {"Ember", {0xFFFFFF, 0x2A1A14, 0xF6EEE8, 0x5A2E1E, 0xD9532B, 0xF2994A, 0xF2C94C, 0x8C3B2E, 0x4A6FA5, 0x6F8F4E,
               0xB5472A, 0x8C6A5A}},
    {"Ocean", {0xFFFFFF, 0x0B1E2D, 0xE8F1F7, 0x123A5A, 0x1F78B4, 0x33A6CC, 0x52C7B8, 0x3B5BA5, 0xF2A65A, 0x8E6CB8,
               0x1A6FA8, 0x6A7FB0}},
    {"Orchid", {0xFFFFFF, 0x24152B, 0xF3EDF6, 0x4B2C5E, 0x8E44AD, 0xC56CF0, 0xF78FB3, 0x3DC1D3, 0xF5CD79, 0x63CDDA,
                0x7E3FA0, 0xB066B0}},
    {"Graphite", {0xFFFFFF, 0x111111, 0xEDEDED, 0x333333, 0x595959, 0x7F7F7F, 0xA5A5A5, 0x3C78D8, 0xCC4125, 0x6AA84F,
                  0x3C78D8, 0x8E7CC3}},
};

}  // namespace

RunResult orientation(Engine& e, const CommandDef&, const nlohmann::json& p) {
  // Any value other than "landscape", including a missing one, sets portrait.
  const bool landscape = params::get_str(p, "orientation") == std::optional<std::string>("landscape");
  return null_or(edit_print(e, std::nullopt, [&](PrintSettings& ps) {
    ps.orientation = landscape ? Orientation::Landscape : Orientation::Portrait;
  }));
}

RunResult size(Engine& e, const CommandDef&, const nlohmann::json& p) {
  // A missing paper becomes "Letter"; any other string is stored as given.
  const std::string paper = params::get_str(p, "paper").value_or("Letter");
  return null_or(edit_print(e, std::nullopt, [&](PrintSettings& ps) { ps.paper = paper; }));
}

RunResult margins(Engine& e, const CommandDef&, const nlohmann::json& p) {
  std::optional<Margins> preset;
  const std::optional<std::string> name = params::get_str(p, "preset");
  // An unknown or missing preset leaves the current margins as they are.
  if (name == "normal") preset = Margins{0.7f, 0.7f, 0.75f, 0.75f, 0.3f, 0.3f};
  if (name == "wide") preset = Margins{1, 1, 1, 1, 0.5f, 0.5f};
  if (name == "narrow") preset = Margins{0.25f, 0.25f, 0.75f, 0.75f, 0.3f, 0.3f};
  // The preset is applied first, so individual keys override it. With "wide" and left 2, left
  // becomes 2 and the rest 1.
  return null_or(edit_print(e, std::nullopt, [&](PrintSettings& ps) {
    if (preset) ps.margins = *preset;
    auto set = [&](std::string_view key, float& field) {
      if (auto v = params::get_number(p, key)) {
        // NaN becomes 0, and other values are clamped to 0..20 inches, so -3 gives 0 and 25 gives
        // 20.
        field = float(std::isnan(*v) ? 0.0 : std::clamp(*v, 0.0, kMaxMarginInches));
      }
    };
    set("left", ps.margins.left);
    set("right", ps.margins.right);
    set("top", ps.margins.top);
    set("bottom", ps.margins.bottom);
    set("header", ps.margins.header);
    set("footer", ps.margins.footer);
  }));
}

RunResult print_area(Engine& e, const CommandDef&, const nlohmann::json& p) {
  const bool clear = params::get_bool(p, "clear").value_or(false);
  // The range is resolved even when clearing, so a bad range fails the clear too.
  auto ranges = params::resolve_range(e, p);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  // Only the first range is kept, and an empty list falls back to the first cell.
  const RangeRef area = ranges->empty() ? RangeRef::cell({0, 0}) : ranges->front();
  return null_or(edit_print(e, std::nullopt, [&](PrintSettings& ps) {
    ps.print_area = clear ? std::nullopt : std::optional(area);
  }));
}

RunResult print_titles(Engine& e, const CommandDef&, const nlohmann::json& p) {
  // A missing or unparseable string gives nothing. Both title spans are always rewritten, so an
  // omitted key clears that span.
  auto parsed = [&](std::string_view key) -> std::optional<RangeRef> {
    auto t = params::get_str(p, key);
    return t ? RangeRef::parse(*t) : std::nullopt;
  };
  const std::optional<RangeRef> rows = parsed("rows"), cols = parsed("cols");
  return null_or(edit_print(e, std::nullopt, [&](PrintSettings& ps) {
    // Only the row span of `rows` and the column span of `cols` are kept.
    ps.title_rows = rows ? std::optional(std::pair{rows->start.row, rows->end.row}) : std::nullopt;
    ps.title_cols = cols ? std::optional(std::pair{cols->start.col, cols->end.col}) : std::nullopt;
  }));
}

RunResult scale_to_fit(Engine& e, const CommandDef&, const nlohmann::json& p) {
  const std::optional<double> scale = params::get_number(p, "scale");
  // The mere presence of width or height turns on fit-to-pages.
  const bool fit = params::get(p, "width") || params::get(p, "height");
  auto pages = [&](std::string_view key) {
    // A missing count becomes 0. The cap keeps the value within uint16, so 40000 gives 32767.
    return uint16_t(std::min(params::get_u32(p, key).value_or(0), kMaxFitPages));
  };
  return null_or(edit_print(e, std::nullopt, [&](PrintSettings& ps) {
    if (scale) {
      // Converting to uint16 drops any fraction, so 150.7 gives 150.
      const double v = std::isnan(*scale) ? kMinPrintScale : std::clamp(*scale, kMinPrintScale, kMaxPrintScale);
      ps.scale = uint16_t(v);
      // A scale drops any fit. Given both, the fit below is set afterwards and stays alongside the
      // stored scale.
      ps.fit_to.reset();
    }
    if (fit) ps.fit_to = std::pair{pages("width"), pages("height")};
  }));
}

RunResult breaks(Engine& e, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = e.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  auto cell = params::resolve_cell_on_active_sheet(e, p, "cell");
  if (!cell) return std::unexpected(std::move(cell.error()));
  // Without a `cell`, the selection's active cell is used.
  const CellRef at = cell->value_or(doc->selection.active);
  const bool reset = params::get_bool(p, "reset").value_or(false);
  const bool insert = params::get_bool(p, "insert").value_or(false);
  const bool remove = params::get_bool(p, "remove").value_or(false);
  return null_or(edit_print(e, std::nullopt, [&](PrintSettings& ps) {
    // Reset clears both lists and ignores insert and remove.
    if (reset) {
      ps.row_breaks.clear();
      ps.col_breaks.clear();
      return;
    }
    // Keeps each list sorted without duplicates; a break at 0 is ignored.
    auto add = [](std::vector<uint32_t>& list, uint32_t v) {
      if (v == 0) return;
      const auto it = std::lower_bound(list.begin(), list.end(), v);
      if (it == list.end() || *it != v) list.insert(it, v);
    };
    // Insert is the default and wins over remove. Every edit touches both the row and the column
    // of the cell.
    if (insert || !remove) {
      add(ps.row_breaks, at.row);
      add(ps.col_breaks, at.col);
    } else {
      std::erase(ps.row_breaks, at.row);
      std::erase(ps.col_breaks, at.col);
    }
  }));
}

// Two kinds of edit can share one call. Whole-field keys replace stored strings, and
// `part`/`section`/`page`/`text` replace a single section. The reply is the resulting settings.
RunResult header_footer(Engine& e, const CommandDef&, const nlohmann::json& p) {
  auto sheet = params::resolve_sheet(e, p);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  constexpr std::string_view kId = "pageLayout.headerFooter";
  const std::optional<std::string> part = params::get_str(p, "part"), section = params::get_str(p, "section");
  struct SectionEdit {
    bool footer = false;
    size_t index = 1;
    int page = 0;  // 0 odd, 1 even, 2 first
    std::string text;
  };
  std::optional<SectionEdit> edit;
  // A section edit needs `part` or `section`; the other defaults to header or center.
  if (part || section) {
    SectionEdit s;
    const std::string pt = part.value_or("header");
    if (pt != "header" && pt != "footer") {
      return std::unexpected(CmdError::invalid_params_with(kId, fmt::format("`part` must be header or footer, not `{}`", pt)));
    }
    s.footer = pt == "footer";
    const std::string sc = section.value_or("center");
    if (sc == "left") {
      s.index = 0;
    } else if (sc == "center" || sc == "centre") {
      s.index = 1;
    } else if (sc == "right") {
      s.index = 2;
    } else {
      return std::unexpected(
          CmdError::invalid_params_with(kId, fmt::format("`section` must be left, center or right, not `{}`", sc)));
    }
    // Missing, "odd" and "all" all select the odd/default pair, page 0.
    if (auto pg = params::get_str(p, "page")) {
      if (*pg == "even") {
        s.page = 1;
      } else if (*pg == "first") {
        s.page = 2;
      } else if (*pg != "odd" && *pg != "all") {
        return std::unexpected(
            CmdError::invalid_params_with(kId, fmt::format("`page` must be odd, even or first, not `{}`", *pg)));
      }
    }
    // A missing text is empty, which clears that section.
    s.text = print::header_footer_text(params::get_str(p, "text").value_or(""));
    edit = std::move(s);
  }
  nlohmann::json answer;
  auto done = edit_print(e, *sheet, [&](PrintSettings& ps) {
    // Whole fields are cut to kMaxHeaderFooterChars scalars.
    auto whole = [&](std::string_view key, std::string& field) {
      if (auto t = params::get_str(p, key)) field = first_chars(*t, print::kMaxHeaderFooterChars);
    };
    whole("header", ps.header);
    whole("footer", ps.footer);
    whole("firstHeader", ps.first_header);
    whole("firstFooter", ps.first_footer);
    whole("evenHeader", ps.even_header);
    whole("evenFooter", ps.even_footer);
    if (auto b = params::get_bool(p, "differentFirst")) ps.different_first = *b;
    if (auto b = params::get_bool(p, "differentOddEven")) ps.different_odd_even = *b;
    // Runs after the whole-field keys, so it edits the field as just set. The rows of `fields`
    // follow `page` (0 odd, 1 even, 2 first), and the columns are header and footer.
    if (edit) {
      std::string* fields[3][2] = {{&ps.header, &ps.footer}, {&ps.even_header, &ps.even_footer},
                                   {&ps.first_header, &ps.first_footer}};
      std::string& field = *fields[edit->page][edit->footer ? 1 : 0];
      auto sections = print::split_header_footer_sections(field);
      sections[edit->index] = edit->text;
      // The rejoined text is cut again, since the new section can push the field past the limit.
      field = first_chars(print::join_header_footer_sections(sections), print::kMaxHeaderFooterChars);
    }
    // Built inside the commit from the edited values, so the reply shows the stored result.
    answer = nlohmann::json{{"header", ps.header},           {"footer", ps.footer},
                            {"differentFirst", ps.different_first}, {"differentOddEven", ps.different_odd_even},
                            {"firstHeader", ps.first_header}, {"firstFooter", ps.first_footer},
                            {"evenHeader", ps.even_header},   {"evenFooter", ps.even_footer}};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return answer;
}

RunResult theme(Engine& e, const CommandDef&, const nlohmann::json& p) {
  if (!e.active_document()) return std::unexpected(CmdError::no_workbook());
  const std::string name = params::get_str(p, "name").value_or("Weft");
  std::optional<std::array<uint32_t, 12>> colors;
  // Custom colours count only when exactly 12 entries parse. Unparseable ones are skipped, so 12
  // good plus one bad is accepted. A 13th good entry stops the loop and falls back to the named
  // theme.
  if (const nlohmann::json* arr = params::get(p, "colors"); arr && arr->is_array()) {
    std::vector<uint32_t> got;
    for (const nlohmann::json& v : *arr) {
      if (auto c = cmd::format::theme_hex_color(v)) got.push_back(*c);
      if (got.size() > 12) break;
    }
    if (got.size() == 12) {
      colors.emplace();
      std::copy(got.begin(), got.end(), colors->begin());
    }
  }
  // Only without accepted custom colours must the name match a built-in; with them, any name is
  // stored.
  if (!colors) {
    const auto* t = std::find_if(std::begin(kBuiltinThemes), std::end(kBuiltinThemes), [&](const BuiltinTheme& b) {
      return core::ascii_lower(b.name) == core::ascii_lower(name);
    });
    if (t == std::end(kBuiltinThemes)) {
      return std::unexpected(CmdError::invalid_params_with("pageLayout.theme", fmt::format("unknown theme `{}`", name)));
    }
    colors = t->colors;
  }
  // An absent font leaves the theme's current font in place.
  const std::optional<std::string> major = params::get_str(p, "majorFont"), minor = params::get_str(p, "minorFont");
  auto done = e.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    // The name is stored as given, not in the built-in's spelling.
    tx.book.theme.name = name;
    tx.book.theme.colors = *colors;
    if (major) tx.book.theme.major_font = *major;
    if (minor) tx.book.theme.minor_font = *minor;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

}  // namespace cmd::view::page_layout

}  // namespace tabryn
