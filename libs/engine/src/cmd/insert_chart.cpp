// Charts over a block of cells: the recommendations, inserting ("insert.chart",
// "insert.recommendedCharts"), their properties, switching rows and columns, and deletion.
#include <algorithm>

#include "cmd/insert_commands.h"
#include "tabryn/calc/one_off.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/chart_series.h"
#include "tabryn/engine/params.h"
#include "tabryn/formula/printer.h"

namespace tabryn {

namespace chart {

// Looks only at the active sheet. With a `chart` id it returns the first chart holding that id,
// and an unknown id is an error rather than a fallback. Without an id it returns the last chart in
// the list, which is the most recently appended one because insert_chart pushes to the back. The
// index is only a position, so callers check it again inside their commit.
std::expected<std::pair<size_t, size_t>, CmdError> find_chart(const Engine& engine, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t sheet = doc->book->active_sheet;
  const Sheet* s = doc->book->sheet(sheet);
  if (!s) return std::unexpected(CmdError::no_workbook());
  if (auto id = params::get_u32(p, "chart")) {
    for (size_t i = 0; i < s->charts.size(); ++i) {
      if (s->charts[i].id == *id) return std::pair{sheet, i};
    }
    return std::unexpected(CmdError::invalid_params("chart", "no such chart"));
  }
  if (s->charts.empty()) return std::unexpected(CmdError::invalid_params("chart", "no such chart"));
  return std::pair{sheet, s->charts.size() - 1};
}

}  // namespace chart

namespace cmd::insert {

namespace {

// The size used when insert.chart gets no `width` or `height`. Insertion applies the given values
// as they are; only chart_set bounds them by kMinChartSide and kMaxChartSide.
constexpr float kDefaultChartWidth = 480.0f;
constexpr float kDefaultChartHeight = 288.0f;
constexpr double kMinChartSide = 20.0;
constexpr double kMaxChartSide = 10'000.0;
// chart_set clamps `style` into 1..kMaxChartStyle; insertion always starts at 1.
constexpr uint32_t kMaxChartStyle = 16;

// The refusal for a block over chart::kMaxChartCells, reported against the parameter or command
// `name`.
CmdError too_large(std::string_view name) { return CmdError::invalid_params(name, kTooLargeForChart); }

// Kinds that start without gridlines on insertion; chart_set can still turn them on with
// `gridlines`.
bool no_gridlines(ChartKind k) {
  return k == ChartKind::Pie || k == ChartKind::Doughnut || k == ChartKind::Funnel || k == ChartKind::Treemap ||
         k == ChartKind::Sunburst;
}

// The member of `key` as a title: a text sets it, any other value removes it, no member leaves it.
void read_title(const nlohmann::json& params, std::string_view key, std::optional<std::string>& field) {
  const nlohmann::json* v = params::get(params, key);
  if (!v) return;
  field = v->is_string() ? std::optional<std::string>(v->get<std::string>()) : std::nullopt;
}

// Any word other than none, top, left or right gives Bottom, including "bottom" itself and
// misspellings, so this never fails.
LegendPosition legend_from_word(std::string_view w) {
  if (w == "none") return LegendPosition::None;
  if (w == "top") return LegendPosition::Top;
  if (w == "left") return LegendPosition::Left;
  if (w == "right") return LegendPosition::Right;
  return LegendPosition::Bottom;
}

}  // namespace

// The block size is checked before the sheet is resolved, so an oversized block is refused before
// any series are read. Orientation comes from series_in_rows on the block alone, and a recommend
// result that is empty or absent becomes the kNoData message.
std::expected<std::vector<chart::Recommendation>, CmdError> chart_recommendations(const Engine& engine,
                                                                                   const nlohmann::json& p) {
  auto range = params::data_range(engine, p);
  if (!range) return std::unexpected(std::move(range.error()));
  // The product of rows and columns is the number of cells; for example, 1,000 rows by 50 columns
  // is 50,000 cells compared against the limit.
  if (range->rows() * range->cols() > chart::kMaxChartCells) return std::unexpected(too_large("insert.chart"));
  auto sheet = params::resolve_sheet(engine, p);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  const Document* doc = engine.active_document();
  const Sheet* s = doc ? doc->book->sheet(*sheet) : nullptr;
  if (!s) return std::unexpected(CmdError::no_workbook());
  const bool by_rows = chart::series_in_rows(*range);
  const std::vector<Series> series = chart::series_from_range(*s, *range, by_rows);
  auto recs = chart::recommend(*s, series, by_rows);
  if (!recs) return std::unexpected(CmdError::message(std::string(kNoData)));
  return std::move(*recs);
}

// Builds the whole Chart in memory from the block and the parameters, in this order: type, series,
// id, anchor, title, then the default look. insert_chart then appends the result. An error at any
// step returns before anything is built.
std::expected<std::pair<size_t, Chart>, CmdError> chart_from_params(const Engine& engine, const nlohmann::json& p) {
  auto range = params::data_range(engine, p);
  if (!range) return std::unexpected(std::move(range.error()));
  if (range->rows() * range->cols() > chart::kMaxChartCells) return std::unexpected(too_large("insert.chart"));
  std::string type = params::get_str(p, "type").value_or("column");
  std::string subtype = params::get_str(p, "subtype").value_or("");
  // "auto" takes the first, best recommendation, and an empty list falls back to a plain column
  // chart. Errors from the recommendation, such as too large or no data, are passed on unchanged.
  if (type == "auto") {
    auto recs = chart_recommendations(engine, p);
    if (!recs) return std::unexpected(std::move(recs.error()));
    type = recs->empty() ? "column" : recs->front().type;
    subtype = recs->empty() ? "" : recs->front().subtype;
  }
  auto sheet = params::resolve_sheet(engine, p);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  const Document* doc = engine.active_document();
  const Sheet* s = doc ? doc->book->sheet(*sheet) : nullptr;
  if (!s) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;

  Chart c;
  c.kind = chart::kind_from_type(type, subtype);
  c.by_rows = chart::series_in_rows(*range);
  c.series = chart::series_from_range(*s, *range, c.by_rows);
  // A block with no readable series never becomes a chart.
  if (c.series.empty()) return std::unexpected(CmdError::message(std::string(kNoData)));
  chart::first_series_as_x(c.kind, c.series);
  c.id = book.next_object_id();
  // `at` may resolve to an empty optional. In that case the chart sits beside the block: for data
  // C3:E10 the anchor is G3, which leaves column F empty.
  auto at = params::resolve_cell(engine, p, "at", *sheet);
  if (!at) return std::unexpected(std::move(at.error()));
  // One empty column between the data and the chart, but never past the sheet's last column.
  c.anchor.cell = at->value_or(CellRef{range->start.row, std::min(range->end.col + 2, kLastCol)});
  c.anchor.dx = 0;
  c.anchor.dy = 0;
  // Width and height are applied unclamped here.
  c.anchor.width = static_cast<float>(params::get_number(p, "width").value_or(kDefaultChartWidth));
  c.anchor.height = static_cast<float>(params::get_number(p, "height").value_or(kDefaultChartHeight));
  c.anchor.mode = params::parse_anchor_mode(p).value_or(AnchorMode::MoveAndSize);
  // A copy of the anchor for the lambda: default_title gets an evaluator that runs formula text
  // against the book as if it were entered at the anchor cell of the target sheet.
  const CellRef anchor = c.anchor.cell;
  c.title = chart::default_title(params::get_str(p, "title"), c.series, [&](std::string_view text) {
    return calc::eval_formula_text(book, *sheet, anchor.row, anchor.col, text);
  });
  // Pie and doughnut charts start with the legend on the right; every other kind starts with it at
  // the bottom.
  c.legend = c.kind == ChartKind::Pie || c.kind == ChartKind::Doughnut ? LegendPosition::Right : LegendPosition::Bottom;
  c.data_labels = false;
  c.gridlines = !no_gridlines(c.kind);
  c.style = 1;
  // Stored as a quoted sheet name plus the A1 range. chart_switch_row_column later splits this
  // text with split_sheet_prefix and parses it again.
  c.source = formula::quote_sheet_name(s->name) + "!" + range->fmt_a1();
  return std::pair{*sheet, std::move(c)};
}

// Builds the chart outside the transaction, then appends it inside one commit and replies
// {"chart": id}.
Reply insert_chart(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto made = chart_from_params(engine, params);
  if (!made) return std::unexpected(std::move(made.error()));
  // Read before the commit moves the chart into the sheet's list.
  const uint32_t id = made->second.id;
  return engine.commit([&](EditTx& tx) -> Reply {
    auto sm = tx.sheet_mut(made->first);
    if (!sm) return std::unexpected(std::move(sm.error()));
    (*sm)->charts.push_back(std::move(made->second));
    return nlohmann::json{{"chart", id}};
  });
}

// An explicit `type` is always honoured, even "column". Otherwise the type becomes "auto", and
// parameters that are not an object become {"type": "auto"}.
Reply insert_recommended_charts(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  if (params.is_object() && params.contains("type")) return insert_chart(engine, def, params);
  return insert_chart(engine, def, params::with_member(params, "type", "auto"));
}

// Only reads; replies with the recommendations as JSON and commits nothing.
Reply insert_chart_recommendations(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto recs = chart_recommendations(engine, params);
  if (!recs) return std::unexpected(std::move(recs.error()));
  return chart::recommendations_to_json(*recs);
}

// Each member is optional and changes only its own field, so absent members leave the chart as it
// is. `at` is resolved before the commit so that a bad cell fails without opening an edit.
Reply chart_set(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto found = chart::find_chart(engine, params);
  if (!found) return std::unexpected(std::move(found.error()));
  const auto [sheet, index] = *found;
  auto at = params::resolve_cell(engine, params, "at", sheet);
  if (!at) return std::unexpected(std::move(at.error()));
  return engine.commit([&](EditTx& tx) -> Reply {
    auto sm = tx.sheet_mut(sheet);
    if (!sm) return std::unexpected(std::move(sm.error()));
    // A chart that has gone from this position gives a null reply rather than an error.
    if (index >= (*sm)->charts.size()) return nlohmann::json(nullptr);
    Chart& c = (*sm)->charts[index];
    if (auto type = params::get_str(params, "type")) {
      // A `type` without `subtype` is read with an empty subtype. Only the kind changes; the
      // series stay as they were built.
      c.kind = chart::kind_from_type(*type, params::get_str(params, "subtype").value_or(""));
    }
    read_title(params, "title", c.title);
    if (auto legend = params::get_str(params, "legend")) c.legend = legend_from_word(*legend);
    if (auto b = params::get_bool(params, "dataLabels")) c.data_labels = *b;
    if (auto b = params::get_bool(params, "gridlines")) c.gridlines = *b;
    // For example, 0 becomes 1 and 40 becomes 16.
    if (auto style = params::get_u32(params, "style")) c.style = std::clamp<uint32_t>(*style, 1, kMaxChartStyle);
    read_title(params, "xTitle", c.x_title);
    read_title(params, "yTitle", c.y_title);
    if (*at) c.anchor.cell = **at;
    if (auto w = params::get_number(params, "width")) {
      // For example, 5 becomes 20 and 50,000 becomes 10,000.
      c.anchor.width = static_cast<float>(std::clamp(*w, kMinChartSide, kMaxChartSide));
    }
    if (auto h = params::get_number(params, "height")) {
      c.anchor.height = static_cast<float>(std::clamp(*h, kMinChartSide, kMaxChartSide));
    }
    if (auto dx = params::get_number(params, "dx")) c.anchor.dx = static_cast<float>(*dx);
    if (auto dy = params::get_number(params, "dy")) c.anchor.dy = static_cast<float>(*dy);
    return nlohmann::json(nullptr);
  });
}

// Without `chart` this deletes the last chart on the active sheet. An index that no longer fits
// inside the commit removes nothing and still replies null.
Reply chart_delete(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto found = chart::find_chart(engine, params);
  if (!found) return std::unexpected(std::move(found.error()));
  const auto [sheet, index] = *found;
  return engine.commit([&](EditTx& tx) -> Reply {
    auto sm = tx.sheet_mut(sheet);
    if (!sm) return std::unexpected(std::move(sm.error()));
    auto& charts = (*sm)->charts;
    if (index < charts.size()) charts.erase(charts.begin() + static_cast<std::ptrdiff_t>(index));
    return nlohmann::json(nullptr);
  });
}

// Rebuilds the series with the opposite orientation. It takes the source text (stored, or derived
// from the series), resolves its sheet and range, clips the range to the data sheet's used range,
// and checks the size again. Needed values are copied into `series` and `source` before sheet_mut,
// and the chart is then looked up again by index instead of through `c`.
Reply chart_switch_row_column(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  auto found = chart::find_chart(engine, params);
  if (!found) return std::unexpected(std::move(found.error()));
  const auto [sheet, index] = *found;
  return engine.commit([&](EditTx& tx) -> Reply {
    const Sheet* own = tx.book.sheet(sheet);
    if (!own || index >= own->charts.size()) return nlohmann::json(nullptr);
    const Chart& c = own->charts[index];
    std::optional<chart::DerivedSource> from;
    if (c.source) {
      // A stored source keeps the orientation it was built with, so flipping that orientation
      // below alternates on each call.
      from = chart::DerivedSource{*c.source, c.by_rows};
    } else {
      from = chart::derive_source(c.series);
    }
    // A chart whose source can't be derived is left unchanged with a null reply.
    if (!from) return nlohmann::json(nullptr);
    const auto [named, rest] = refs::split_sheet_prefix(from->source);
    const Sheet* data = own;
    if (named) {
      // A sheet name that no longer exists falls back to the chart's own sheet.
      if (auto i = tx.book.sheet_index(*named)) data = tx.book.sheet(*i);
    }
    auto range = RangeRef::parse(core::trim_white_space(rest));
    if (!range) return nlohmann::json(nullptr);
    // Clipping example: A1:Z5000 on a sheet used up to D20 becomes A1:D20. The max keeps the end
    // from passing the start, so A50:B60 on the same sheet becomes A50:B50.
    if (auto used = data->used_range()) {
      range->end.row = std::max(range->start.row, std::min(range->end.row, used->end.row));
      range->end.col = std::max(range->start.col, std::min(range->end.col, used->end.col));
    }
    // Checked after clipping, because a stored source may cover more than the used cells.
    if (range->rows() * range->cols() > chart::kMaxChartCells) return std::unexpected(too_large(def.id));
    const bool by_rows = !from->by_rows;
    std::vector<Series> series = chart::series_from_range(*data, *range, by_rows);
    const std::string source = from->source;
    auto sm = tx.sheet_mut(sheet);
    if (!sm) return std::unexpected(std::move(sm.error()));
    if (index < (*sm)->charts.size()) {
      Chart& w = (*sm)->charts[index];
      w.source = source;
      w.by_rows = by_rows;
      w.series = std::move(series);
      // Run again, because the first series under the new orientation differs from the first under
      // the old one.
      chart::first_series_as_x(w.kind, w.series);
    }
    return nlohmann::json(nullptr);
  });
}

}  // namespace cmd::insert
}  // namespace tabryn
