// Conditional formats for display: what a sheet's conditional formats make one cell look like (a style
// to merge into its display style, a colour-scale background, a data bar, an icon, a hidden value).
// Nothing here writes the workbook; the grid and the print painter call it for every cell they paint.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tabryn/core/date.h"
#include "tabryn/model/color.h"
#include "tabryn/model/cond_format.h"
#include "tabryn/engine/ops/print_paint.h"
#include "tabryn/model/style.h"

namespace tabryn {

struct Sheet;
struct Workbook;

namespace cf {

// Cells visited per range when gathering statistics (empty positions count).
inline constexpr uint64_t kMaxStatsCellsPerRange = 2'000'000;
// The data bar colour of an automatic colour.
inline constexpr uint32_t kAutoDataBarRgb = 0x638EC6;
// Whole answers a cache keeps at most; past this it starts over.
inline constexpr size_t kMaxKeptAnswers = 1'000'000;

// Statistics of one conditional format's ranges (inside the sheet's used range).
struct RuleStats {
  std::vector<double> numbers;  // ascending
  // Lower-cased display text of every non-empty value -> how often it was found. Gathered only for
  // Duplicate and Unique rules, the only readers.
  std::unordered_map<std::string, uint32_t> counts;
  double mean = 0;
  double sigma = 0;
};

struct FormatCacheEntry;
struct CfAnswerMemo;
struct CfDisplay;

// The statistics (and parsed rule formulas) of one painting pass over one sheet, by the position of
// the format in `cond_formats`. A cache filled for one sheet value is emptied when it is handed a
// different one, so a painter may keep it across frames while the sheet is unchanged (a copy-on-write
// edit makes a new sheet value) and gets the same answers as with a fresh cache.
class CfStatsCache {
 public:
  CfStatsCache();
  ~CfStatsCache();
  CfStatsCache(CfStatsCache&&) noexcept;
  CfStatsCache& operator=(CfStatsCache&&) noexcept;

  // Empties the cache when `sheet` is not the sheet value it was filled for; returns the entry of
  // the format at `position`, gathering it on first use.
  const FormatCacheEntry& entry(const Workbook& wb, size_t sheet_index, size_t position);
  void clear();

  // Lets the cache also keep whole answers across passes while the painter hands it this very
  // workbook value (a shared workbook is never changed, so the answers stay right). Binding another
  // value empties the cache. Answers of cells under a rule that reads the clock (time periods, NOW,
  // TODAY) are never kept.
  void bind(std::shared_ptr<const Workbook> wb);

  // The kept answer of a cell when `wb` is the bound workbook; nothing when none is kept.
  const std::optional<CfDisplay>* kept(const Workbook& wb, size_t sheet_index, uint32_t row, uint32_t col) const;
  void keep(const Workbook& wb, size_t sheet_index, uint32_t row, uint32_t col, const std::optional<CfDisplay>& d);

 private:
  std::shared_ptr<const Sheet> sheet_;
  std::unordered_map<size_t, std::unique_ptr<FormatCacheEntry>> entries_;
  std::shared_ptr<const Workbook> book_;
  std::unique_ptr<CfAnswerMemo> memo_;
};

struct DataBarPaint {
  float length = 0;  // 0..1 of a full bar
  Rgb8 color;
  bool gradient = false;
  bool operator==(const DataBarPaint&) const = default;
};

// What the conditional formats covering a cell contribute.
struct CfDisplay {
  std::optional<Style> style;                           // merged styles of the matching style rules
  std::optional<std::pair<std::string, uint32_t>> icon;  // set name, index (0 = lowest band)
  std::optional<DataBarPaint> data_bar;
  std::optional<Rgb8> color_scale;
  bool hide_value = false;
};

// Every conditional format of the sheet whose ranges hold the cell: (position, format), stored order.
std::vector<std::pair<size_t, const CondFormat*>> covering_formats(const Sheet& sheet, uint32_t row, uint32_t col);

// The cell's look under its sheet's conditional formats, visited by ascending `priority` (equal
// priorities in stored order). Nothing when the sheet is missing, has no formats, or none applied.
std::optional<CfDisplay> eval_cell(CfStatsCache& cache, const Workbook& wb, size_t sheet_index, uint32_t row,
                                   uint32_t col);

// The formula text of a rule as it reads at the target cell: unchanged at the origin; otherwise every
// leading "=" dropped, relative references moved by the distance (one leaving the sheet becomes
// #REF!) and printed back without "=". Text that does not parse comes back unchanged.
std::string rule_formula_at(std::string_view text, uint32_t origin_row, uint32_t origin_col, uint32_t target_row,
                            uint32_t target_col);
inline std::string eval_rule_formula(std::string_view text, uint32_t origin_row, uint32_t origin_col,
                                     uint32_t target_row, uint32_t target_col) {
  return rule_formula_at(text, origin_row, origin_col, target_row, target_col);
}

// One threshold of a colour scale, data bar or icon set as a number, from the ascending numbers of
// the rule's ranges: Min/Max the first/last (0 when none), Number itself, Percent between them (not
// clamped), Percentile interpolated as PERCENTILE.INC (p clamped to 0..100), Formula evaluated at the
// cell (number; text read as typed number or 0; boolean 1/0; array by its first element; else 0).
double scale_threshold(const Workbook& wb, size_t sheet_index, uint32_t row, uint32_t col,
                       std::span<const double> numbers, const CfValueKind& kind);

// Whether the cell's date parts fall in today's month moved by `offset` months (across year ends).
bool same_month_offset(int32_t month, int32_t year, const std::optional<DateTimeParts>& cell, int32_t offset);

// Whether a time-period rule matches the number `v`, with `today` the current serial in the
// workbook's date system. Unknown period words never match.
bool time_period_matches(std::string_view period, double today, DateSystem ds, double v);

// Each stop's threshold with its colour (automatic: white).
std::vector<std::pair<double, Rgb8>> scale_stops(const std::vector<std::pair<CfValueKind, Color>>& stops,
                                                 const Workbook& wb, size_t sheet_index, uint32_t row, uint32_t col,
                                                 const RuleStats& stats);
std::vector<double> icon_thresholds(const std::vector<CfValueKind>& thresholds, const Workbook& wb,
                                    size_t sheet_index, uint32_t row, uint32_t col, const RuleStats& stats);

// The part of an answer the print painter merges into a display style: the fill when its pattern is
// not None, a font colour that is not Auto, bold/italic/strikethrough, an underline that is not None,
// the four side lines whose style is not None, and the colour-scale colour.
CellResult to_cell_result(const CfDisplay& d);

// A `print::PaintContext::cond_formats` service backed by one cache for the whole pass.
std::function<std::optional<CellResult>(const Workbook&, size_t, uint32_t, uint32_t)> paint_service();

}  // namespace cf
}  // namespace tabryn
