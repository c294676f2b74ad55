// Conditional formats for display: rule matching, merging by priority, statistics-based rules,
// scales, bars, icons and the formula helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "tabryn/engine/ops/cond_display.h"
#include "tabryn/functions/families/date.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

RangeRef rr(std::string_view a1) { return *RangeRef::parse(a1); }

// Returns a style with a solid fill of the given colour and optionally bold, so tests can tell
// which rule supplied which part.
Style fill_style(uint32_t rgb, bool bold = false) {
  Style s;
  s.fill = {PatternType::Solid, Color::from_rgb(rgb), {}};
  s.font.bold = bold;
  return s;
}

// The fixture holds a one-sheet workbook and reads the conditional display of single cells in A1
// notation.
class CfDisplay : public ::testing::Test {
 protected:
  Workbook wb = Workbook::make();
  Sheet* s() { return wb.sheet_mut(0); }
  void put(std::string_view a1, Value v) {
    const RangeRef r = rr(a1);
    s()->set_cell(r.start.row, r.start.col, Cell(std::move(v)));
  }
  void add(std::string_view ranges, CfRule rule, uint32_t priority, bool stop = false) {
    // A format covers one range here, while CondFormat keeps a list of ranges.
    s()->cond_formats.push_back(CondFormat{{rr(ranges)}, std::move(rule), priority, stop});
  }
  std::optional<cf::CfDisplay> at(std::string_view a1) {
    // A fresh statistics cache on each call means statistics never carry over from before a later
    // put or rule change.
    cf::CfStatsCache cache;
    const RangeRef r = rr(a1);
    return cf::eval_cell(cache, wb, 0, r.start.row, r.start.col);
  }
  // Whether any style rule matched at the cell.
  bool styled(std::string_view a1) {
    auto d = at(a1);
    return d && d->style;
  }
};

// A lower priority number wins each part it sets, and parts it leaves unset still come from
// formats further down.
TEST_F(CfDisplay, LowerPriorityWinsEachPartItSets) {
  put("A1", Value::number(3));
  add("A1:A5", CfRule::NoBlanks{fill_style(0x00FF00, true)}, 2);
  add("A1:A5", CfRule::NoBlanks{fill_style(0xFF0000)}, 1);
  auto d = at("A1");
  ASSERT_TRUE(d && d->style);
  EXPECT_EQ(d->style->fill.fg, Color::from_rgb(0xFF0000));
  EXPECT_TRUE(d->style->font.bold);  // from the priority-2 format, which the winner leaves unset
  // Equal priorities keep their stored order.
  s()->cond_formats[0].priority = 1;
  EXPECT_EQ(at("A1")->style->fill.fg, Color::from_rgb(0x00FF00));
}

// A matching stop-if-true format ends evaluation of all formats after it. A colour scale's own
// stop flag has no effect.
TEST_F(CfDisplay, StopIfTrueStopsEverythingAfterButScalesStopNothing) {
  for (int i = 0; i < 5; ++i) put("A" + std::to_string(i + 1), Value::number(i + 1));
  CfRule::ColorScale scale{{{CfValueKind::Min{}, Color::from_rgb(0)}, {CfValueKind::Max{}, Color::from_rgb(0xFFFFFF)}}};
  CfRule::DataBar bar{CfValueKind::Min{}, CfValueKind::Max{}, Color{}, false, true};
  add("A1:A5", CfRule::CellIs{CfOperator::Greater, "3", std::nullopt, fill_style(0xFF)}, 1, true);
  add("A1:A5", scale, 2);
  add("A1:A5", bar, 3);
  add("A1:A5", CfRule::NoBlanks{fill_style(0xAA, true)}, 4);
  // The priority-1 rule matches at A5 and stops, so neither the scale, the bar nor the bold
  // priority-4 style is applied.
  auto hit = at("A5");  // 5 > 3: the first format stops the rest
  ASSERT_TRUE(hit);
  EXPECT_FALSE(hit->color_scale);
  EXPECT_FALSE(hit->data_bar);
  EXPECT_FALSE(hit->style->font.bold);
  // No match at A1: the scale (its stop_if_true ignored) and the later formats all apply.
  s()->cond_formats[1].stop_if_true = true;
  auto miss = at("A1");
  ASSERT_TRUE(miss);
  EXPECT_TRUE(miss->color_scale);
  EXPECT_TRUE(miss->data_bar);
  EXPECT_TRUE(miss->style && miss->style->font.bold);
}

TEST_F(CfDisplay, CellIsAndTextRules) {
  put("A2", Value::number(7));
  put("A3", Value::error(CellError::Div0));
  put("A4", Value::text("Apple pie"));
  put("A5", Value::text("  "));
  struct Case {
    CfRule rule;
    std::vector<std::pair<const char*, bool>> want;  // cell, matches
  };
  const Style st = fill_style(1);
  std::vector<Case> cases = {
      // Empty cells compare as 0.
      {CfRule::CellIs{CfOperator::Less, "5", std::nullopt, st}, {{"A1", true}, {"A2", false}, {"A3", false}}},
      {CfRule::CellIs{CfOperator::Greater, "5", std::nullopt, st}, {{"A1", false}, {"A2", true}, {"A3", false}}},
      // Operands in either order; a missing second operand is Empty.
      {CfRule::CellIs{CfOperator::Between, "10", "6", st}, {{"A2", true}, {"A1", false}}},
      {CfRule::CellIs{CfOperator::NotBetween, "10", "6", st}, {{"A2", false}, {"A1", true}, {"A3", false}}},
      {CfRule::CellIs{CfOperator::Between, "8", std::nullopt, st}, {{"A2", true}, {"A1", true}}},
      // A relative operand follows the cell: A1 at A2 reads A2's row neighbour B2.
      {CfRule::CellIs{CfOperator::Equal, "=B1", std::nullopt, st}, {{"A1", true}, {"A2", false}}},
      {CfRule::ContainsText{"DIV", st}, {{"A3", true}, {"A4", false}}},
      {CfRule::NotContainsText{"div", st}, {{"A3", false}, {"A4", true}}},
      {CfRule::BeginsWith{"APP", st}, {{"A4", true}, {"A2", false}}},
      {CfRule::EndsWith{"PIE", st}, {{"A4", true}}},
      {CfRule::Blanks{st}, {{"A1", true}, {"A5", true}, {"A4", false}}},
      {CfRule::NoBlanks{st}, {{"A1", false}, {"A5", false}, {"A3", true}}},
      {CfRule::Errors{st}, {{"A3", true}, {"A2", false}}},
      {CfRule::NoErrors{st}, {{"A3", false}, {"A1", true}}},
      {CfRule::Expression{"=$A1>5", st}, {{"A2", true}, {"A1", false}}},
      // An error result and an unparsable formula never match.
      {CfRule::Expression{"=1/0", st}, {{"A1", false}}},
      {CfRule::Expression{"=(", st}, {{"A1", false}, {"A2", false}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    s()->cond_formats.clear();
    // The same range A1:A6 is used for every rule, so A1 and A6 stay empty. A1 checks empty-cell
    // behaviour, and A3 holds an error.
    add("A1:A6", cases[i].rule, 1);
    for (const auto& [cell, want] : cases[i].want) {
      SCOPED_TRACE(cell);
      EXPECT_EQ(styled(cell), want);
    }
  }
}

// Duplicates compare number 1 with text "1" as equal and ignore letter case, so A1–A4 pair up
// while "solo" is unique.
TEST_F(CfDisplay, DuplicatesFoldCaseAndNumberText) {
  put("A1", Value::number(1));
  put("A2", Value::text("1"));
  put("A3", Value::text("ABC"));
  put("A4", Value::text("abc"));
  put("A5", Value::text("solo"));
  add("A1:A7", CfRule::Duplicate{fill_style(1)}, 1);
  for (const char* c : {"A1", "A2", "A3", "A4"}) EXPECT_TRUE(styled(c)) << c;
  EXPECT_FALSE(styled("A5"));
  EXPECT_FALSE(styled("A6"));  // empty cells are never duplicates
  s()->cond_formats[0].rule = CfRule::Unique{fill_style(1)};
  EXPECT_TRUE(styled("A5"));
  // Unique marks only "solo". A1 has a duplicate, and empty cells are neither unique nor
  // duplicate.
  EXPECT_FALSE(styled("A1"));
  EXPECT_FALSE(styled("A6"));
}

// The cells hold 1 to 15 plus a second 15, so ties at the top and statistics over 16 numbers can
// be checked.
TEST_F(CfDisplay, TopBottomAndAverage) {
  for (int i = 0; i < 15; ++i) put("A" + std::to_string(i + 1), Value::number(i + 1));
  put("A16", Value::number(15));  // a tie at the top
  struct Case {
    CfRule rule;
    std::vector<std::pair<std::string, bool>> want;
  };
  const Style st = fill_style(1);
  std::vector<Case> cases = {
      // 10 % of 16 numbers: floor(1.6) = 1, the largest value; both 15s are marked.
      {CfRule::Top10{false, true, 10, st}, {{"A15", true}, {"A16", true}, {"A14", false}}},
      {CfRule::Top10{true, false, 2, st}, {{"A1", true}, {"A2", true}, {"A3", false}}},
      // Rank 0 counts as 1; a rank past n marks everything.
      {CfRule::Top10{false, false, 0, st}, {{"A15", true}, {"A14", false}}},
      {CfRule::Top10{false, false, 99, st}, {{"A1", true}}},
      // Mean of 1..15 and 15 is 8.4375.
      {CfRule::AboveAverage{false, false, 0, st}, {{"A9", true}, {"A8", false}}},
      {CfRule::AboveAverage{true, false, 0, st}, {{"A8", true}, {"A9", false}}},
      {CfRule::AboveAverage{false, false, 1, st}, {{"A13", true}, {"A12", false}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    s()->cond_formats.clear();
    add("A1:A20", cases[i].rule, 1);
    for (const auto& [cell, want] : cases[i].want) {
      SCOPED_TRACE(cell);
      EXPECT_EQ(styled(cell), want);
    }
  }
  // Top 10 % of exactly 15 numbers marks only the largest.
  s()->set_cell(15, 0, Cell());
  s()->cond_formats.clear();
  add("A1:A20", CfRule::Top10{false, true, 10, st}, 1);
  EXPECT_TRUE(styled("A15"));
  EXPECT_FALSE(styled("A14"));
}

// Values 50 to 100 in steps of 10 get a data bar whose length is measured against zero and the
// maximum, so the smallest value still shows a bar.
TEST_F(CfDisplay, DataBarStartsAtZero) {
  for (int i = 0; i <= 5; ++i) put("A" + std::to_string(i + 1), Value::number(50 + 10 * i));
  add("A1:A6", CfRule::DataBar{CfValueKind::Min{}, CfValueKind::Max{}, Color{}, true, false}, 1);
  auto d = at("A1");
  ASSERT_TRUE(d && d->data_bar);
  EXPECT_FLOAT_EQ(d->data_bar->length, 0.55f);
  // An automatic colour (Color{}) draws in this fixed default blue.
  EXPECT_EQ(d->data_bar->color, (Rgb8{0x63, 0x8E, 0xC6}));
  EXPECT_TRUE(d->data_bar->gradient);
  EXPECT_TRUE(d->hide_value);
  EXPECT_FLOAT_EQ(at("A6")->data_bar->length, 1.0f);
}

// The cells hold 0 to 90. Thresholds of 33 % and 67 % fall at 29.7 and 60.3, so 0 gets icon 0, 40
// gets icon 1 and 90 gets icon 2.
TEST_F(CfDisplay, IconSetsAndReverse) {
  for (int i = 0; i < 10; ++i) put("A" + std::to_string(i + 1), Value::number(i * 10));
  CfRule::IconSet icons{"3Arrows", {CfValueKind::Percent{0}, CfValueKind::Percent{33}, CfValueKind::Percent{67}},
                        false, true};
  add("A1:A10", icons, 1);
  EXPECT_EQ(at("A1")->icon, (std::pair<std::string, uint32_t>{"3Arrows", 0}));
  EXPECT_EQ(at("A5")->icon->second, 1u);
  EXPECT_EQ(at("A10")->icon->second, 2u);
  EXPECT_FALSE(at("A10")->hide_value);
  // Reverse numbers the icons from the other end, so the lowest value takes the highest index.
  s()->cond_formats[0].rule.get_if<CfRule::IconSet>()->reverse = true;
  EXPECT_EQ(at("A1")->icon->second, 2u);
  EXPECT_EQ(at("A10")->icon->second, 0u);
  // Without thresholds of its own a 5-icon set uses the defaults 20/40/60/80 %.
  s()->cond_formats[0].rule = CfRule::IconSet{"5Quarters", {}, false, true};
  // The default cut points over 0..90 are 18, 36, 54 and 72, so 90 reaches index 4 and 30 lands in
  // index 1.
  EXPECT_EQ(at("A10")->icon->second, 4u);
  EXPECT_EQ(at("A4")->icon->second, 1u);  // 30 >= 18 (20 % of 0..90)
}

TEST_F(CfDisplay, ColourScales) {
  put("A1", Value::number(0));
  put("A2", Value::number(5));
  put("A3", Value::number(10));
  put("A4", Value::text("x"));
  const Color black = Color::from_rgb(0), red = Color::from_rgb(0xFF0000);
  add("A1:A4", CfRule::ColorScale{{{CfValueKind::Min{}, black}, {CfValueKind::Max{}, Color::from_rgb(0xFFFFFF)}}}, 1);
  EXPECT_EQ(at("A2")->color_scale, (Rgb8{128, 128, 128}));  // 127.5 rounds half away from zero
  // Text cells are skipped by scales, and with no other rule nothing is displayed, so the result
  // is empty.
  EXPECT_FALSE(at("A4"));                                   // text: scales apply to numbers only
  s()->cond_formats[0].rule = CfRule::ColorScale{
      {{CfValueKind::Min{}, black}, {CfValueKind::Percentile{50}, red}, {CfValueKind::Max{}, Color{}}}};
  EXPECT_EQ(at("A2")->color_scale, (Rgb8{255, 0, 0}));
  EXPECT_EQ(at("A3")->color_scale, (Rgb8{255, 255, 255}));  // automatic is white
  s()->cond_formats[0].rule = CfRule::ColorScale{
      {{CfValueKind::Min{}, black}, {CfValueKind::Number{2}, red}, {CfValueKind::Number{4}, red},
       {CfValueKind::Max{}, black}}};
  EXPECT_EQ(at("A1")->color_scale, (Rgb8{255, 255, 255}));  // four stops paint white
}

TEST_F(CfDisplay, TodayInBothDateSystems) {
  for (DateSystem ds : {DateSystem::D1900, DateSystem::D1904}) {
    SCOPED_TRACE(int(ds));
    wb.date_system = ds;
    // Today's serial in the 1900 system is turned into the 1904 system by subtracting 1462. The
    // time of 0.25 on A1 checks that the time part is ignored.
    double today = std::floor(date::local_now_serial()) - (ds == DateSystem::D1904 ? 1462 : 0);
    put("A1", Value::number(today + 0.25));
    put("A2", Value::number(today - 1));
    s()->cond_formats.clear();
    add("A1:A2", CfRule::TimePeriod{"today", fill_style(1)}, 1);
    // Around midnight the clock may move on between the two reads; only then may this differ.
    EXPECT_TRUE(styled("A1") || std::floor(date::local_now_serial()) != today + (ds == DateSystem::D1904 ? 1462 : 0));
    // Yesterday must never match while today does not; the only way both can flip is the clock
    // crossing midnight.
    EXPECT_FALSE(styled("A2") && !styled("A1"));
  }
}

TEST(CfTimePeriod, Periods) {
  const double wed = 46008;  // 2025-12-17, a Wednesday; its week starts on Sunday 46005
  struct Case {
    const char* period;
    double v;
    bool want;
  };
  // The call below passes "now" as midday on wed. Weeks run Sunday to Saturday, so this week is
  // 46005–46011. December starts at 45992 and January at 46023. Period names are case-sensitive,
  // and a negative serial never matches.
  const Case cases[] = {
      {"today", wed + 0.9, true},       {"today", wed + 1, false},       {"yesterday", wed - 1, true},
      {"tomorrow", wed + 1, true},      {"last7Days", wed - 6, true},    {"last7Days", wed - 7, false},
      {"thisWeek", 46005, true},        {"thisWeek", 46012, false},      {"lastWeek", 45998, true},
      {"lastWeek", 46005, false},       {"nextWeek", 46012, true},       {"nextWeek", 46019, false},
      {"thisMonth", 45992, true},       {"thisMonth", 46023, false},     {"nextMonth", 46023, true},
      {"lastMonth", 45991, true},       {"Today", wed, false},           {"thisMonth", -5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.period) + " " + std::to_string(c.v));
    EXPECT_EQ(cf::time_period_matches(c.period, wed + 0.5, DateSystem::D1900, c.v), c.want);
  }
}

// A month offset crosses the year end in both directions. An offset of 0 needs the same year too,
// and a missing date never matches.
TEST(CfHelpers, SameMonthOffsetAcrossYearEnds) {
  auto parts = [](int y, int m) { return std::optional(DateTimeParts{y, m, 1}); };
  EXPECT_TRUE(cf::same_month_offset(1, 2026, parts(2025, 12), -1));
  EXPECT_TRUE(cf::same_month_offset(12, 2025, parts(2026, 1), 1));
  EXPECT_TRUE(cf::same_month_offset(5, 2026, parts(2026, 5), 0));
  EXPECT_FALSE(cf::same_month_offset(5, 2026, parts(2025, 5), 0));
  EXPECT_FALSE(cf::same_month_offset(5, 2026, std::nullopt, 0));
}

// rule_formula_at moves relative references from the first cell to the second. Traced: A1 shifted
// by two rows and two columns becomes C3, B$1 keeps its row and becomes D$1, and the leading = is
// dropped.
TEST(CfHelpers, RuleFormulaAt) {
  struct Case {
    const char* text;
    uint32_t r0, c0, r1, c1;
    const char* want;
  };
  const Case cases[] = {
      {"=A1>B$1", 0, 0, 2, 2, "C3>D$1"},
      {"C3>D$1", 2, 2, 0, 0, "A1>B$1"},
      {"=A1", 1, 1, 0, 0, "#REF!"},
      {"=A1", 1, 1, 1, 1, "=A1"},
      {"=(", 0, 0, 1, 1, "=("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cf::rule_formula_at(c.text, c.r0, c.c0, c.r1, c.c1), c.want);
  }
}

// Each case computes a threshold over the given numbers. Percentiles interpolate and clamp to
// 0–100, while percents are not clamped: 150 % of 10..30 is 10 + 1.5 × 20 = 40. An empty list
// gives 0.
TEST(CfHelpers, ScaleThresholds) {
  Workbook wb = Workbook::make();
  const std::vector<double> four = {1, 2, 3, 4}, two = {10, 30}, none;
  struct Case {
    std::vector<double> numbers;
    CfValueKind kind;
    double want;
  };
  const Case cases[] = {
      {four, CfValueKind::Percentile{50}, 2.5}, {four, CfValueKind::Percentile{0}, 1},
      {four, CfValueKind::Percentile{100}, 4},  {four, CfValueKind::Percentile{150}, 4},
      {four, CfValueKind::Percentile{-10}, 1},  {two, CfValueKind::Percent{50}, 20},
      {two, CfValueKind::Percent{150}, 40},     {none, CfValueKind::Min{}, 0},
      {none, CfValueKind::Max{}, 0},            {none, CfValueKind::Percentile{50}, 0},
      {none, CfValueKind::Formula{"=\"12%\""}, 0.12}, {none, CfValueKind::Formula{"\"abc\""}, 0},
      {none, CfValueKind::Formula{"TRUE"}, 1},  {none, CfValueKind::Formula{"1/0"}, 0},
      {none, CfValueKind::Formula{"{7,8}"}, 7},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(cf::scale_threshold(wb, 0, 0, 0, cases[i].numbers, cases[i].kind), cases[i].want);
  }
}

// One cache is reused across an edit here. The new sheet value after put must not be answered from
// duplicate statistics gathered before it.
TEST_F(CfDisplay, CacheFollowsTheSheetValue) {
  put("A1", Value::number(1));
  put("A2", Value::number(1));
  add("A1:A3", CfRule::Duplicate{fill_style(1)}, 1);
  cf::CfStatsCache cache;
  EXPECT_TRUE(cf::eval_cell(cache, wb, 0, 0, 0));
  put("A2", Value::number(2));  // a copy-on-write edit: a new sheet value
  EXPECT_FALSE(cf::eval_cell(cache, wb, 0, 0, 0));
  // A sheet index past the workbook's sheets yields no display rather than failing.
  EXPECT_FALSE(cf::eval_cell(cache, wb, 5, 0, 0));  // no such sheet
}

TEST_F(CfDisplay, LongColumnsSortLikeShortOnes) {
  // Past a few thousand numbers the statistics sort by bit patterns: negatives, zeros, fractions and
  // huge values must still come out in order, as Top 10 and percentiles read them.
  std::vector<double> values;
  // The 6000 values alternate in sign and have distinct magnitudes. Adding signed zero and ±1e300
  // makes 6003 numbers, enough to reach the long-column sort path.
  for (int i = 0; i < 6000; ++i) values.push_back((i % 2 ? -1.0 : 1.0) * double((i * 7919) % 6007) / 7.0);
  values.push_back(-0.0);
  values.push_back(1e300);
  values.push_back(-1e300);
  for (size_t i = 0; i < values.size(); ++i) s()->set_cell(uint32_t(i), 0, Cell(Value::number(values[i])));
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const RangeRef col{{0, 0}, {uint32_t(values.size() - 1), 0}};
  s()->cond_formats.push_back(CondFormat{{col}, CfRule::Top10{false, false, 3, fill_style(1)}, 1, false});
  s()->cond_formats.push_back(CondFormat{{col}, CfRule::Top10{true, false, 2, fill_style(1)}, 2, false});
  cf::CfStatsCache cache;
  size_t marked = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    auto d = cf::eval_cell(cache, wb, 0, uint32_t(i), 0);
    if (!d) continue;
    ++marked;
    // Top 3 and bottom 2 mark exactly five cells: those at or above the third-largest value or at
    // or below the second-smallest.
    EXPECT_TRUE(values[i] >= sorted[sorted.size() - 3] || values[i] <= sorted[1]) << values[i];
  }
  EXPECT_EQ(marked, 5u);
}

// The print painter combines all formats into one cell paint. Font, borders and the scale colour
// come through, but horizontal alignment does not.
TEST_F(CfDisplay, PrintPainterMergesTheAnswer) {
  put("A1", Value::number(5));
  Style st = fill_style(0xFF0000, true);
  st.borders.left = {BorderStyle::Thin, Color{}};
  st.align.h = HAlign::Right;  // alignment is never taken from a conditional format
  add("A1:B2", CfRule::NoBlanks{st}, 1);
  add("A1:B2", CfRule::ColorScale{{{CfValueKind::Number{0}, Color::from_rgb(0)},
                                   {CfValueKind::Number{10}, Color::from_rgb(0x0000FE)}}},
      2);
  print::PaintContext ctx;
  ctx.cond_formats = cf::paint_service();
  const print::CellPaint paint = print::cell_paint_style(wb, 0, *wb.sheet(0), 0, 0, ctx);
  EXPECT_TRUE(paint.style.font.bold);
  EXPECT_EQ(paint.style.borders.left.style, BorderStyle::Thin);
  EXPECT_EQ(paint.style.align.h, HAlign::General);
  // Value 5 halfway between the stops 0 and 10 gives a blue of 0xFE × 0.5 = 127, and this colour
  // replaces the rule's red fill.
  EXPECT_EQ(paint.fill, (Rgb8{0, 0, 127}));  // the colour scale wins over the rule's fill
  // B2 is empty, so NoBlanks fails and the scale has no number to use, and the paint is not marked
  // conditional.
  EXPECT_FALSE(print::cell_paint_style(wb, 0, *wb.sheet(0), 1, 1, ctx).conditional);
}

// A bound cache keeps answers only for the workbook value it is bound to, and never for cells
// whose formats include a clock rule such as "today".
TEST_F(CfDisplay, BoundCacheKeepsAnswersOfThatWorkbookOnly) {
  put("A1", Value::number(1));
  put("A2", Value::number(1));
  add("A1:A3", CfRule::Duplicate{fill_style(1)}, 1);
  add("A1:A3", CfRule::TimePeriod{"today", fill_style(2)}, 2);
  auto shared = std::make_shared<const Workbook>(wb);
  cf::CfStatsCache cache;
  cache.bind(shared);
  EXPECT_TRUE(cf::eval_cell(cache, *shared, 0, 0, 0));
  // Answers under a clock rule are not kept; another workbook value is evaluated afresh.
  EXPECT_EQ(cache.kept(*shared, 0, 0, 0), nullptr);
  // Dropping the clock rule lets answers for A1 be kept once the cache is bound to the new value.
  s()->cond_formats.pop_back();
  auto plain = std::make_shared<const Workbook>(wb);
  cache.bind(plain);
  EXPECT_TRUE(cf::eval_cell(cache, *plain, 0, 0, 0));
  ASSERT_NE(cache.kept(*plain, 0, 0, 0), nullptr);
  put("A2", Value::number(2));
  // wb has now been changed apart from plain, so the kept answer for plain is not used, and the
  // fresh evaluation finds no duplicate.
  EXPECT_FALSE(cf::eval_cell(cache, wb, 0, 0, 0));  // not the bound value: nothing kept is used
  EXPECT_TRUE(cf::eval_cell(cache, *plain, 0, 0, 0));
}

}  // namespace
}  // namespace tabryn
