// The chart edits of the extra commands: the chart lookup they share, quick layouts, colours, type,
// place, the colour of one series or shape, the data a chart is drawn from, and its elements and
// trendlines. Each reads its parameters, finds the chart, then changes it inside one commit.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/extra.h"
#include "cmd/extra_chart.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/chart_series.h"
#include "tabryn/engine/ops/insert_ops.h"
#include "tabryn/engine/ops/trendline_params.h"
#include "tabryn/engine/params.h"
#include "tabryn/formula/printer.h"

namespace tabryn::cmd::extra {

namespace {

// Placeholder text given to an axis title that is switched on while absent; an axis title that
// already exists is kept.
constexpr std::string_view kAxisTitle = "Axis Title";
constexpr std::string_view kChartTitle = "Chart Title";
// Theme colour slots of the palettes: accent1 is slot 4, accent6 slot 9.
constexpr uint8_t kAccent1Slot = 4;
// Accent numbers are clamped to this, so the highest slot the accent palettes reach is 4 - 1 + 6 =
// 9.
constexpr int kMaxAccent = 6;
// Each series of a one-colour palette is a step lighter than the one before, up to this tint.
constexpr int kMaxPaletteTint = 800;

CmdError no_chart() { return CmdError::invalid_params("chart", "no chart on this sheet"); }

// The chart of a found position, inside the commit's working copy.
std::expected<Chart*, CmdError> chart_in(EditTx& tx, ChartAt at) {
  // The position found before the commit is looked up again in the working copy, and its index is
  // checked again there, so the returned pointer always points into the transaction's sheet.
  auto s = tx.sheet_mut(at.sheet);
  if (!s) return std::unexpected(std::move(s.error()));
  if (at.index >= (*s)->charts.size()) return std::unexpected(CmdError::invalid_params("chart", "no such chart"));
  return &(*s)->charts[at.index];
}

// Finds the chart, then runs `edit` on it inside the commit; the reply is {"chart": id}.
template <class F>
RunResult edit_chart(Engine& engine, const nlohmann::json& params, F&& edit) {
  // The lookup runs on the document before the commit; the id is captured inside the commit so the
  // reply names the chart the edit actually saw. An error from `edit` becomes the commit's error
  // and the command's reply.
  auto at = find_chart(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  uint32_t id = 0;
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto c = chart_in(tx, *at);
    if (!c) return std::unexpected(std::move(c.error()));
    id = (*c)->id;
    return edit(**c);
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json{{"chart", id}};
}

// An absent or unreadable colour both give nullopt; colour_shape reads that as automatic, while
// format_chart_selection stores it as an empty series colour.
std::optional<Color> color_param(const nlohmann::json& params) {
  const auto text = params::get_str(params, "color");
  return text ? parse_hex_color(*text) : std::nullopt;
}

// The colour of series `i` in a one-colour palette: one theme slot, darker first and lighter after.
Color palette_shade(uint8_t slot, int64_t step, int64_t i, int64_t start) {
  // For monochrome (step 200, start 400) series 0, 1, 2, 3 get tints -400, -200, 0, 200; series 7
  // would be 1000 and is capped at 800. There is no lower cap, but i is never negative, so the
  // lowest tint is -start.
  return Color::from_theme(slot, static_cast<int16_t>(std::min<int64_t>(step * i - start, kMaxPaletteTint)));
}

// The accent number after "accent": a decimal 0 to 255; missing, unreadable or 0 mean 1, above 6 is 6.
int accent_number(std::string_view digits) {
  // Worked cases: "3" gives 3, "" gives 1, "12" gives 6, "0" gives 1, "999" gives 1, "x" gives 1.
  // Four or more digits return before any arithmetic, so n stays at most 999 and cannot overflow.
  int n = 0;
  if (digits.empty() || digits.size() > 3) return 1;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return 1;
    n = n * 10 + (ch - '0');
  }
  if (n > 255 || n == 0) return 1;
  return std::min(n, kMaxAccent);
}

// The shape forms of the fill and outline commands: the shape with `id`, else the last one.
RunResult colour_shape(Engine& engine, const nlohmann::json& params, bool fill) {
  // A missing or unreadable colour becomes automatic, so a call without `color` resets the fill or
  // outline. The sheet is the active one, read before the commit.
  const Color color = color_param(params).value_or(Color::automatic());
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t sheet = doc->book->active_sheet;
  const std::optional<uint32_t> id = params::get_u32(params, "id");
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    auto& shapes = (*s)->shapes;
    // With an `id`, the first shape with that id is chosen; without one, the last shape in the
    // list. An empty list without an id falls through to the "no such shape" error.
    auto it = id ? std::find_if(shapes.begin(), shapes.end(), [&](const Shape& sh) { return sh.id == *id; })
                 : (shapes.empty() ? shapes.end() : shapes.end() - 1);
    if (it == shapes.end()) return std::unexpected(CmdError::invalid_params("shape", "no such shape"));
    (fill ? it->fill : it->line) = color;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

// The sheet a reference prefix names (ASCII case folded), or the active sheet without a prefix.
std::expected<size_t, CmdError> prefix_sheet(const Workbook& book, const std::optional<std::string>& name) {
  // Without a prefix the active sheet must exist; a missing active sheet is reported as no
  // workbook rather than as a bad parameter.
  if (!name) {
    if (!book.sheet(book.active_sheet)) return std::unexpected(CmdError::no_workbook());
    return book.active_sheet;
  }
  if (auto i = book.sheet_index(*name)) return *i;
  return std::unexpected(CmdError::invalid_params("chart.selectData", "no such sheet"));
}

// Every leading '=' is stripped, so "==A1:B2" becomes "A1:B2".
std::string_view drop_equals(std::string_view text) {
  while (!text.empty() && text.front() == '=') text.remove_prefix(1);
  return text;
}

}  // namespace

std::expected<ChartAt, CmdError> find_chart(const Engine& engine, const nlohmann::json& params) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t sheet = doc->book->active_sheet;
  const Sheet* s = doc->book->sheet(sheet);
  if (!s) return std::unexpected(CmdError::no_workbook());
  if (auto id = params::get_u32(params, "chart")) {
    // A linear scan; if two charts share an id the earlier one in the list is chosen.
    for (size_t i = 0; i < s->charts.size(); ++i) {
      if (s->charts[i].id == *id) return ChartAt{sheet, i};
    }
    return std::unexpected(no_chart());
  }
  if (s->charts.empty()) return std::unexpected(no_chart());
  return ChartAt{sheet, s->charts.size() - 1};
}

std::vector<Color> parse_color_list(const nlohmann::json& colors) {
  std::vector<Color> out;
  if (!colors.is_array()) return out;
  for (const nlohmann::json& c : colors) {
    // Bad entries are skipped rather than refused, so a list with no readable colour yields
    // nothing and change_chart_colors falls back to its palette.
    if (!c.is_string()) continue;
    if (auto color = parse_hex_color(c.get_ref<const std::string&>())) out.push_back(*color);
  }
  return out;
}

std::vector<uint32_t> collect_indices(const nlohmann::json& list) {
  std::vector<uint32_t> out;
  if (!list.is_array()) return out;
  // Built in code, a whole number may be held signed; read as text it is held unsigned.
  for (const nlohmann::json& v : list) {
    // Worked case: [2, -1, 3.5, "4", 5000000000] yields [2, 4294967295]; -1 fails the sign test,
    // 3.5 is not an integer and "4" is text.
    if (v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0)) {
      out.push_back(static_cast<uint32_t>(std::min<uint64_t>(v.get<uint64_t>(), UINT32_MAX)));
    }
  }
  return out;
}

// Delegates with the command id, so any refusal names "chart.addElement".
std::expected<Trendline, CmdError> parse_trendline_params(const nlohmann::json& params) {
  return parse_trendline_params("chart.addElement", params);
}

RunResult quick_layout(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  // A missing `layout` means 1; 0 and anything past the table fall back to the first entry, so
  // layout 7 behaves like layout 1.
  const uint32_t layout = params::get_u32(params, "layout").value_or(1);
  return edit_chart(engine, params, [&](Chart& c) -> std::expected<void, CmdError> {
    struct Layout {
      LegendPosition legend;
      bool labels;
      bool titles;
    };
    static constexpr Layout kLayouts[] = {
        {LegendPosition::Right, false, false}, {LegendPosition::Top, true, false},
        {LegendPosition::Bottom, false, false}, {LegendPosition::Bottom, true, false},
        {LegendPosition::None, false, true},   {LegendPosition::Right, false, true},
    };
    // Worked case: layout 4 picks entry 3, which puts the legend at the bottom, turns data labels
    // on and gridlines off, and removes both axis titles.
    const Layout& l = kLayouts[layout >= 1 && layout <= std::size(kLayouts) ? layout - 1 : 0];
    c.legend = l.legend;
    c.data_labels = l.labels;
    // The layouts with data labels leave out the gridlines, which would cross the labels.
    c.gridlines = !l.labels;
    // Layouts with titles keep existing axis titles and fill only missing ones; the other layouts
    // remove both titles.
    if (l.titles) {
      if (!c.x_title) c.x_title = std::string(kAxisTitle);
      if (!c.y_title) c.y_title = std::string(kAxisTitle);
    } else {
      c.x_title.reset();
      c.y_title.reset();
    }
    return {};
  });
}

RunResult change_chart_colors(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  // A non-empty `colors` list overrides `palette`. Its colours are reused in a cycle: with 3
  // colours and 5 series, the series get colours 0, 1, 2, 0, 1.
  const nlohmann::json* colors = params::get(params, "colors");
  const std::vector<Color> list = colors ? parse_color_list(*colors) : std::vector<Color>{};
  const std::string palette = params::get_str(params, "palette").value_or("colorful");
  return edit_chart(engine, params, [&](Chart& c) -> std::expected<void, CmdError> {
    for (size_t i = 0; i < c.series.size(); ++i) {
      // Capping the index keeps step * n far from overflow; past the cap the shade is already held
      // at the maximum tint.
      const auto n = static_cast<int64_t>(std::min<size_t>(i, kMaxPaletteTint));
      if (!list.empty()) {
        c.series[i].color = list[i % list.size()];
      } else if (palette == "monochrome") {
        // Monochrome uses the accent1 slot with steps of 200 starting at -400.
        c.series[i].color = palette_shade(kAccent1Slot, 200, n, 400);
      } else if (palette.starts_with("accent")) {
        const int accent = accent_number(std::string_view(palette).substr(6));
        // Worked case: "accent3" gives slot 4 - 1 + 3 = 6, with tints -500, -250, 0, 250, 500,
        // 750, then 800 for every later series.
        c.series[i].color = palette_shade(static_cast<uint8_t>(kAccent1Slot - 1 + accent), 250, n, 500);
      } else {
        // Any other palette name, including the default "colorful", clears each series colour.
        c.series[i].color.reset();
      }
    }
    return {};
  });
}

RunResult change_chart_type(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  // The parameters are passed on unchanged; the reply and any error are those of "chart.set".
  return engine.run_command("chart.set", params);
}

// The chart, the target sheet and the target cell are all resolved before the commit. The cell is
// resolved against the target sheet, so `at` names a cell on the destination.
RunResult move_chart(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto at = find_chart(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  const Workbook& book = *engine.active_document()->book;
  size_t target = at->sheet;
  if (auto name = params::get_str(params, "sheet")) {
    auto i = book.sheet_index(*name);
    if (!i) return std::unexpected(CmdError::invalid_params("chart.move", "no such sheet"));
    target = *i;
  }
  auto cell = params::resolve_cell(engine, params, "at", target);
  if (!cell) return std::unexpected(std::move(cell.error()));
  // The chart is moved out before its slot is erased, because the erase invalidates the pointer.
  // It is then appended to the end of the target list, even when the target is its own sheet.
  // Without `at`, the anchor cell is unchanged.
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto c = chart_in(tx, *at);
    if (!c) return std::unexpected(std::move(c.error()));
    Chart moved = std::move(**c);
    auto from = tx.sheet_mut(at->sheet);
    if (!from) return std::unexpected(std::move(from.error()));
    (*from)->charts.erase((*from)->charts.begin() + static_cast<std::ptrdiff_t>(at->index));
    if (*cell) moved.anchor.cell = **cell;
    auto to = tx.sheet_mut(target);
    if (!to) return std::unexpected(std::move(to.error()));
    (*to)->charts.push_back(std::move(moved));
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

RunResult format_chart_selection(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  // `series` defaults to 0, and an index past the end is ignored without error. Without a readable
  // colour the series colour is cleared. The reply is the chart id.
  const uint32_t series = params::get_u32(params, "series").value_or(0);
  const std::optional<Color> color = color_param(params);
  return edit_chart(engine, params, [&](Chart& c) -> std::expected<void, CmdError> {
    if (series < c.series.size()) c.series[series].color = color;
    return {};
  });
}

RunResult shape_fill(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  // Any `kind` other than "shape", including none, colours a chart series instead; the outline
  // command always works on shapes.
  if (params::get_str(params, "kind") != "shape") return format_chart_selection(engine, def, params);
  return colour_shape(engine, params, true);
}

RunResult shape_outline(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return colour_shape(engine, params, false);
}

// The three parts (`range`, `categories`, `removeSeries`) are parsed and checked before the
// commit, so a bad part fails the whole command and leaves the chart unchanged.
RunResult select_chart_data(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  static constexpr std::string_view kId = "chart.selectData";
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;

  struct NewData {
    std::vector<Series> series;
    std::string source;
    bool by_rows = false;
  };
  std::optional<NewData> data;
  if (auto text = params::get_str(params, "range")) {
    // Worked case: "=Sheet2!A1:C5" splits into the name "Sheet2" and the range text "A1:C5".
    const auto [name, rest] = refs::split_sheet_prefix(drop_equals(*text));
    auto sheet = prefix_sheet(book, name);
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    auto range = RangeRef::parse(rest);
    if (!range) return std::unexpected(CmdError::invalid_params(kId, "not a range"));
    // Checked before any series is built: a whole column would be a million series cells.
    if (range->rows() * range->cols() > chart::kMaxChartCells) {
      return std::unexpected(CmdError::invalid_params(kId, "range too large for a chart"));
    }
    const Sheet& from = *book.sheet(*sheet);
    // Without `byRows`, the orientation is chosen from the shape of the range.
    const bool by_rows = params::get_bool(params, "byRows").value_or(chart::series_in_rows(*range));
    // The source text is the quoted sheet name, then "!", then the range in A1 form.
    data = NewData{chart::series_from_range(from, *range, by_rows),
                   formula::quote_sheet_name(from.name) + "!" + range->fmt_a1(), by_rows};
  }

  // Outer: categories were given; inner: the text they become, none to remove them.
  std::optional<std::optional<std::string>> categories;
  // An empty text after the '=' signs, such as "=", removes the categories from every series;
  // anything else must be a range and is stored as absolute range text.
  if (auto text = params::get_str(params, "categories")) {
    const std::string_view rest_all = drop_equals(*text);
    if (rest_all.empty()) {
      categories.emplace(std::nullopt);
    } else {
      const auto [name, rest] = refs::split_sheet_prefix(rest_all);
      auto sheet = prefix_sheet(book, name);
      if (!sheet) return std::unexpected(std::move(sheet.error()));
      auto range = RangeRef::parse(rest);
      if (!range) return std::unexpected(CmdError::invalid_params(kId, "`categories` is not a range"));
      categories.emplace(chart::absolute_range_text(formula::quote_sheet_name(book.sheet(*sheet)->name), *range));
    }
  }

  std::vector<uint32_t> remove;
  if (const nlohmann::json* list = params::get(params, "removeSeries")) remove = collect_indices(*list);
  // Sorting and removing duplicates makes each position count once: [3, 1, 3] becomes [1, 3].
  std::sort(remove.begin(), remove.end());
  remove.erase(std::unique(remove.begin(), remove.end()), remove.end());

  // This check runs before the chart lookup, so an empty request reports the missing parameters
  // even on a sheet without charts.
  if (!data && !categories && remove.empty()) {
    return std::unexpected(CmdError::invalid_params(kId, "missing `range`, `categories` or `removeSeries`"));
  }
  return edit_chart(engine, params, [&](Chart& c) -> std::expected<void, CmdError> {
    // New data replaces every series, so the removal positions below refer to the new series, not
    // the old ones.
    if (data) {
      c.series = std::move(data->series);
      chart::first_series_as_x(c.kind, c.series);
      c.source = std::move(data->source);
      c.by_rows = data->by_rows;
    }
    // From the highest position down, so earlier positions still name the series they named; the
    // last series always stays.
    for (auto it = remove.rbegin(); it != remove.rend(); ++it) {
      // Worked case: with 3 series and removals [0, 1, 2], positions 2 and 1 are erased and
      // position 0 is skipped once one series is left.
      if (*it >= c.series.size() || c.series.size() <= 1) continue;
      c.series.erase(c.series.begin() + *it);
    }
    if (categories) {
      // Categories are applied after the removals, to every series that remains.
      for (Series& s : c.series) s.categories = *categories;
    }
    return {};
  });
}

RunResult add_chart_element(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  static constexpr std::string_view kId = "chart.addElement";
  // Defaults: the element is the title, `on` is true and there is no position.
  const std::string element = params::get_str(params, "element").value_or("title");
  const bool on = params::get_bool(params, "on").value_or(true);
  const std::string position = params::get_str(params, "position").value_or("");
  return edit_chart(engine, params, [&](Chart& c) -> std::expected<void, CmdError> {
    if (element == "title") {
      if (!on) {
        // Turning the title off stores an empty text instead of removing it. Turning it on
        // replaces only a missing or empty title, so an existing title is kept.
        c.title = std::string();
      } else if (!c.title || c.title->empty()) {
        c.title = std::string(kChartTitle);
      }
    } else if (element == "legend") {
      if (!on) {
        c.legend = LegendPosition::None;
      } else {
        // A missing or unknown position puts the legend at the bottom.
        c.legend = position == "right" ? LegendPosition::Right
                   : position == "left" ? LegendPosition::Left
                   : position == "top"  ? LegendPosition::Top
                                        : LegendPosition::Bottom;
      }
    } else if (element == "dataLabels") {
      c.data_labels = on;
    } else if (element == "gridlines") {
      c.gridlines = on;
    } else if (element == "axisTitles") {
      if (on) {
        if (!c.x_title) c.x_title = std::string(kAxisTitle);
        if (!c.y_title) c.y_title = std::string(kAxisTitle);
      } else {
        c.x_title.reset();
        c.y_title.reset();
      }
    } else if (element == "smooth") {
      for (Series& s : c.series) s.smooth = on;
    } else if (element == "trendline") {
      // Without `series` the trendline applies to every series; with it, only that series, and a
      // position past the end is refused.
      size_t first = 0, last = c.series.size();
      if (auto one = params::get_u32(params, "series")) {
        if (*one >= c.series.size()) return std::unexpected(CmdError::invalid_params(kId, "no such series"));
        first = *one;
        last = first + 1;
      }
      if (!on) {
        // Removal runs before the trendline parameters are parsed, so an unknown `type` cannot
        // block it.
        for (size_t i = first; i < last; ++i) c.series[i].trendlines.clear();
        return {};
      }
      // The trendline is parsed once and the same value is copied into each chosen series.
      auto line = parse_trendline_params(params);
      if (!line) return std::unexpected(std::move(line.error()));
      bool any = false;
      for (size_t i = first; i < last; ++i) {
        // Series that cannot take a trendline are skipped. The command fails only if no chosen
        // series took one, so on a mixed chart the others still get it without an error.
        if (!chart::series_takes_trendline(c, i)) continue;
        c.series[i].trendlines.push_back(*line);
        any = true;
      }
      if (!any) {
        return std::unexpected(CmdError::invalid_params(
            kId, "trendlines need a 2-D column, bar, line, area, scatter or bubble series"));
      }
    } else {
      // Unknown elements are refused by name; nothing in the chart has been changed at this point.
      return std::unexpected(CmdError::invalid_params_with(kId, fmt::format("unknown element `{}`", element)));
    }
    return {};
  });
}

}  // namespace tabryn::cmd::extra
