// The view and page layout commands: their rows of the command table, in table order, and the view
// settings: frozen panes, the on/off sheet options, zoom and the formula bar.
#include <algorithm>
#include <array>
#include <cmath>

#include "cmd/families.h"
#include "cmd/view_commands.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn {

namespace view {

using Freeze = std::optional<std::pair<uint32_t, uint32_t>>;

// The pair is the row and column of the first unfrozen cell, which is also the count of frozen
// rows and columns, so {1, 0} freezes one row and nothing freezes when it is empty. The change
// goes through engine.commit, and the response echoes the pair or null.
std::expected<nlohmann::json, CmdError> set_freeze(Engine& engine, Freeze freeze) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book->sheet(doc->book->active_sheet)) return std::unexpected(CmdError::no_workbook());
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(tx.book.active_sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    (*s)->freeze = freeze;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  if (!freeze) return nlohmann::json{{"freeze", nullptr}};
  return nlohmann::json{{"freeze", {freeze->first, freeze->second}}};
}

namespace {

// Maps each option to the Sheet field it controls; a value outside the listed enumerators gives
// null.
bool* sheet_flag(Sheet& s, SheetFlag flag) {
  switch (flag) {
    case SheetFlag::Gridlines: return &s.show_gridlines;
    case SheetFlag::Headings: return &s.show_headings;
    case SheetFlag::Zeros: return &s.show_zeros;
    case SheetFlag::RightToLeft: return &s.right_to_left;
    case SheetFlag::PrintGridlines: return &s.print.gridlines;
    case SheetFlag::PrintHeadings: return &s.print.headings;
  }
  return nullptr;
}

}  // namespace

// An explicit `on` sets the option; otherwise the value read inside the transaction is flipped.
// The response gives the value that was stored.
std::expected<nlohmann::json, CmdError> toggle_sheet_flag(Engine& engine, SheetFlag flag, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book->sheet(doc->book->active_sheet)) return std::unexpected(CmdError::no_workbook());
  const std::optional<bool> on = params::get_bool(p, "on");
  bool now = false;
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(tx.book.active_sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    bool* field = sheet_flag(**s, flag);
    // Makes the commit fail with a message, so nothing changes.
    if (!field) return std::unexpected(CmdError::message("unknown sheet option"));
    now = on ? *on : !*field;
    *field = now;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json{{"on", now}};
}

}  // namespace view

namespace cmd::view {

namespace {

using command::enabled_needs_workbook;
using K = ParamKind;
using RunResult = std::expected<nlohmann::json, CmdError>;

constexpr MenuPath kFreeze{"View", "Window", "Freeze Panes"};
constexpr MenuPath kShow{"View", "Show"};
constexpr MenuPath kZoom{"View", "Zoom"};
constexpr MenuPath kSheetOptions{"Page Layout", "Sheet Options"};
constexpr MenuPath kPageSetup{"Page Layout", "Page Setup"};

// The default view size of zoom to selection, in the units of the sheet's sizes at 100 %.
constexpr double kDefaultViewWidth = 1200;
constexpr double kDefaultViewHeight = 700;

// Freezing at B2 freezes row 1 and column A.
constexpr ParamSpec kCell[] = {{.name = "cell", .kind = K::Cell, .default_text = "the active cell",
                                .note = "rows above and columns left of it freeze"}};
// Without `on`, each of these options is flipped.
constexpr ParamSpec kOn[] = {{.name = "on", .kind = K::Any, .default_text = "the opposite of now"}};
constexpr ParamSpec kPercent[] = {{.name = "percent", .kind = K::Number, .required = true}};
// The defaults shown here match kDefaultViewWidth and kDefaultViewHeight.
constexpr ParamSpec kViewSize[] = {{.name = "viewWidth", .kind = K::Number, .default_text = "1200"},
                                   {.name = "viewHeight", .kind = K::Number, .default_text = "700"}};

// Row freeze of 1 and column freeze of 0: only the first row stays in place.
RunResult freeze_top_row(Engine& e, const CommandDef&, const nlohmann::json&) {
  return tabryn::view::set_freeze(e, std::pair{1u, 0u});
}
RunResult freeze_first_column(Engine& e, const CommandDef&, const nlohmann::json&) {
  return tabryn::view::set_freeze(e, std::pair{0u, 1u});
}
RunResult unfreeze_panes(Engine& e, const CommandDef&, const nlohmann::json&) {
  return tabryn::view::set_freeze(e, std::nullopt);
}

// One run function per option, with the option fixed at compile time, so every toggle row shares
// toggle_sheet_flag.
template <tabryn::view::SheetFlag F>
RunResult toggle(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return tabryn::view::toggle_sheet_flag(e, F, p);
}

// Ignores its own parameters and always asks zoom for 100.
RunResult zoom100(Engine& e, const CommandDef& def, const nlohmann::json&) {
  return zoom(e, def, nlohmann::json{{"percent", 100}});
}

// A preference of the engine, not of the document, changed without a commit, so it is neither
// undoable nor part of the workbook.
RunResult formula_bar(Engine& e, const CommandDef&, const nlohmann::json& p) {
  const std::optional<bool> on = params::get_bool(p, "on");
  e.prefs.formula_bar = on ? *on : !e.prefs.formula_bar;
  return nlohmann::json{{"on", e.prefs.formula_bar}};
}

// Every table row except the formula bar is built here; that row is written out directly because
// it uses command::enabled_always.
constexpr CommandDef row(std::string_view id, std::string_view label, MenuPath menu, std::string_view synopsis,
                         std::span<const ParamSpec> parameters, RunFn run) {
  return workbook_row(std::nullopt, id, label, menu, synopsis, parameters, run);
}

using tabryn::view::SheetFlag;

// The 23 in the type must be updated whenever a row is added or removed.
constexpr std::array<CommandDef, 23> kCommands{{
    row("view.freezePanes", "Freeze Panes", kFreeze,
        "{cell?: \"B2\" (rows above and columns left of it freeze)}", kCell, freeze_panes),
    row("view.freezeTopRow", "Freeze Top Row", kFreeze, "{}", {}, freeze_top_row),
    row("view.freezeFirstColumn", "Freeze First Column", kFreeze, "{}", {}, freeze_first_column),
    row("view.unfreezePanes", "Unfreeze Panes", kFreeze, "{}", {}, unfreeze_panes),
    row("view.gridlines", "Gridlines", kShow, "{on?}", kOn, toggle<SheetFlag::Gridlines>),
    row("view.headings", "Headings", kShow, "{on?}", kOn, toggle<SheetFlag::Headings>),
    row("view.showZeros", "Show Zeros", MenuPath{}, "{on?}", kOn, toggle<SheetFlag::Zeros>),
    row("view.rightToLeft", "Sheet Right-to-Left", kSheetOptions, "{on?}", kOn, toggle<SheetFlag::RightToLeft>),
    row("view.zoom", "Zoom", kZoom, "{percent: 10..400}", kPercent, zoom),
    row("view.zoom100", "100%", kZoom, "{}", {}, zoom100),
    {.id = "view.formulaBar",
     .label = "Formula Bar",
     .menu = kShow,
     .params = "{on?: bool}",
     .parameters = kOn,
     .enabled = command::enabled_always,
     .run = formula_bar},
    row("view.zoomToSelection", "Zoom to Selection", kZoom, "{viewWidth?, viewHeight?}", kViewSize,
        zoom_to_selection),
    row("pageLayout.orientation", "Orientation", kPageSetup, "{orientation: portrait|landscape}",
        page_layout::kOrientationParams, page_layout::orientation),
    row("pageLayout.size", "Size", kPageSetup, "{paper: Letter|Legal|A4|A3|A5|Tabloid|Executive}",
        page_layout::kSizeParams, page_layout::size),
    row("pageLayout.margins", "Margins", kPageSetup,
        "{preset?: normal|wide|narrow, left?, right?, top?, bottom?, header?, footer? (inches)}",
        page_layout::kMarginParams, page_layout::margins),
    row("pageLayout.printArea", "Set Print Area", MenuPath{"Page Layout", "Page Setup", "Print Area"},
        "{range?, clear?: bool}", page_layout::kPrintAreaParams, page_layout::print_area),
    row("pageLayout.printTitles", "Print Titles", kPageSetup, "{rows?: \"1:1\", cols?: \"A:A\"}",
        page_layout::kPrintTitleParams, page_layout::print_titles),
    row("pageLayout.scaleToFit", "Scale to Fit", MenuPath{"Page Layout", "Scale to Fit"},
        "{scale?: 100, width?: pages, height?: pages}", page_layout::kScaleParams, page_layout::scale_to_fit),
    row("pageLayout.printGridlines", "Print Gridlines", kSheetOptions, "{on?}", kOn,
        toggle<SheetFlag::PrintGridlines>),
    row("pageLayout.printHeadings", "Print Headings", kSheetOptions, "{on?}", kOn, toggle<SheetFlag::PrintHeadings>),
    row("pageLayout.breaks", "Breaks", kPageSetup, "{insert?: bool, remove?: bool, reset?: bool, cell?}",
        page_layout::kBreakParams, page_layout::breaks),
    row("pageLayout.headerFooter", "Header & Footer", MenuPath{"Insert", "Text"},
        "{sheet?, header?: \"&C&P\", footer?: \"&CPage &P of &N\", differentFirst?: bool, differentOddEven?: bool, "
        "firstHeader?, firstFooter?, evenHeader?, evenFooter?} or one section: {sheet?, page?: odd|even|first, "
        "part: header|footer, section: left|center|right, text: \"Page &[Page] of &[Pages]\"} (field names or "
        "codes) \xE2\x86\x92 {header, footer, differentFirst, differentOddEven, firstHeader, firstFooter, "
        "evenHeader, evenFooter}",
        page_layout::kHeaderFooterParams, page_layout::header_footer),
    row("pageLayout.theme", "Themes", MenuPath{"Page Layout", "Themes"},
        "{name: Weft|Slate|Meadow|Ember|Ocean|Orchid|Graphite, colors?: [12 hex], majorFont?, minorFont?}",
        page_layout::kThemeParams, page_layout::theme),
}};

}  // namespace

RunResult freeze_panes(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Sheet* s = doc->book->sheet(doc->book->active_sheet);
  if (!s) return std::unexpected(CmdError::no_workbook());
  // With panes already frozen and no `cell` given, the command unfreezes, so repeating it toggles.
  if (s->freeze && !params::get(p, "cell")) return tabryn::view::set_freeze(engine, std::nullopt);
  auto cell = params::resolve_cell_on_active_sheet(engine, p, "cell");
  if (!cell) return std::unexpected(std::move(cell.error()));
  // Uses the active cell when the parameter resolved but named no cell.
  const CellRef at = cell->value_or(doc->selection.active);
  // A cell at row 0 and column 0 has nothing above or to its left, so freezing there means
  // unfreezing.
  if (at.row == 0 && at.col == 0) return tabryn::view::set_freeze(engine, std::nullopt);
  return tabryn::view::set_freeze(engine, std::pair{at.row, at.col});
}

RunResult zoom(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const std::optional<double> percent = params::get_number(p, "percent");
  if (!percent) return std::unexpected(CmdError::invalid_params("view.zoom", "missing `percent`"));
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  // NaN is mapped to kMinZoom because std::clamp would pass NaN through and the integer cast below
  // would then be undefined. Other values are clamped and then truncated, so 150.7 becomes 150.
  const double clamped = std::isnan(*percent) ? kMinZoom : std::clamp(*percent, double(kMinZoom), double(kMaxZoom));
  const auto z = static_cast<uint16_t>(clamped);
  // Outside a commit: a zoom is kept with the sheet but never makes a saved document count as changed.
  const bool was_clean = !doc->dirty();
  // The active book is replaced by a changed copy rather than edited in place, and no undo step is
  // recorded.
  auto wb = std::make_shared<Workbook>(*doc->book);
  Sheet* s = wb->sheet_mut(wb->active_sheet);
  if (!s) return std::unexpected(CmdError::no_workbook());
  s->zoom = z;
  doc->book = wb;
  // A document that was already dirty keeps its earlier saved book.
  if (was_clean) doc->saved = doc->book;
  return nlohmann::json{{"zoom", z}};
}

// Fits the last selected range, or the active cell when nothing is selected, into the view size,
// then applies the result through zoom.
RunResult zoom_to_selection(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Sheet* s = doc->book->sheet(doc->book->active_sheet);
  if (!s) return std::unexpected(CmdError::no_workbook());
  const RangeRef area =
      doc->selection.ranges.empty() ? RangeRef::cell(doc->selection.active) : doc->selection.ranges.back();
  // At the last column there is no next offset to read, so the span ends at that column's offset
  // plus its width; next_row does the same for rows.
  auto next_col = [&](uint32_t c) { return c >= kLastCol ? s->col_offset(c) + s->col_width(c) : s->col_offset(c + 1); };
  auto next_row = [&](uint32_t r) { return r >= kLastRow ? s->row_offset(r) + s->row_height(r) : s->row_offset(r + 1); };
  // Example: columns B to D starting at 64 with the next column at 256 give w = 192, and 1200 /
  // 192 * 100 = 625, which is then clamped to kMaxZoom.
  const double w = next_col(area.end.col) - s->col_offset(area.start.col);
  const double h = next_row(area.end.row) - s->row_offset(area.start.row);
  const double vw = params::get_number(p, "viewWidth").value_or(kDefaultViewWidth);
  const double vh = params::get_number(p, "viewHeight").value_or(kDefaultViewHeight);
  // A zero-size area counts as 1 unit so the division stays finite, and the smaller of the two
  // ratios wins so the whole area fits.
  double z = std::min(vw / std::max(w, 1.0), vh / std::max(h, 1.0)) * 100;
  // A zero or negative view size gives a zoom at or below zero, which the clamp raises to
  // kMinZoom.
  z = std::isnan(z) ? kMinZoom : std::floor(std::clamp(z, double(kMinZoom), double(kMaxZoom)));
  // Passes through zoom so the same clamping applies and a clean document stays clean.
  return zoom(engine, def, nlohmann::json{{"percent", z}});
}

}  // namespace cmd::view

std::span<const CommandDef> cmd::view::commands() { return kCommands; }

}  // namespace tabryn
