// Drawing objects over a sheet and small graphics inside cells: the placement Anchor, charts with
// their series and trendlines, floating pictures, shapes and text boxes, sparklines and pictures
// placed in a cell. Plain records; the chart layout and the commands give them meaning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/enum_list.h"
#include "tabryn/model/shared_bytes.h"
#include "tabryn/model/color.h"

namespace tabryn {

// How a drawing object follows changes of the cells under it.
enum class AnchorMode : uint8_t { MoveAndSize, MoveOnly, Absolute };

// Where a drawing object sits. Lengths are sheet pixels at 100 % zoom (the unit of column widths
// and row heights); a package writer turns one pixel into 9525 EMU.
struct Anchor {
  CellRef cell;     // cell under the top-left corner
  float dx = 0;     // offset of the corner from the left edge of `cell`
  float dy = 0;     // offset of the corner from the top edge of `cell`
  float width = 0;
  float height = 0;
  AnchorMode mode = AnchorMode::MoveAndSize;
  bool operator==(const Anchor&) const = default;
};

#define TABRYN_CHART_KINDS(X) \
  X(ColumnClustered) \
  X(ColumnStacked) \
  X(ColumnStacked100) \
  X(BarClustered) \
  X(BarStacked) \
  X(BarStacked100) \
  X(Line) \
  X(LineMarkers) \
  X(LineStacked) \
  X(Pie) \
  X(Doughnut) \
  X(Area) \
  X(AreaStacked) \
  X(Scatter) \
  X(ScatterLines) \
  X(Bubble) \
  X(Radar) \
  X(Histogram) \
  X(Waterfall) \
  X(Funnel) \
  X(Treemap) \
  X(Sunburst) \
  X(BoxWhisker) \
  X(Stock) \
  X(Combo)
enum class ChartKind : uint8_t { TABRYN_CHART_KINDS(TABRYN_ENUMERATOR) };
// The names replies and the workbook format give the kinds.
inline constexpr std::string_view kChartKindNames[] = {TABRYN_CHART_KINDS(TABRYN_ENUM_NAME)};
inline constexpr int kChartKindCount = int(std::size(kChartKindNames));

enum class LegendPosition : uint8_t { None, Bottom, Top, Left, Right };

// DrawingML preset dash names.
enum class LineDash : uint8_t {
  Solid,
  Dot,
  Dash,
  LgDash,
  DashDot,
  LgDashDot,
  LgDashDotDot,
  SysDash,
  SysDot,
  SysDashDot,
  SysDashDotDot,
};

// The function a trendline fits.
struct TrendlineKind {
  struct Linear {
    bool operator==(const Linear&) const = default;
  };
  struct Exponential {
    bool operator==(const Exponential&) const = default;
  };
  struct Logarithmic {
    bool operator==(const Logarithmic&) const = default;
  };
  struct Polynomial {
    uint8_t order = 2;  // 2 to 6 as the commands set it
    bool operator==(const Polynomial&) const = default;
  };
  struct Power {
    bool operator==(const Power&) const = default;
  };
  struct MovingAverage {
    uint32_t period = 2;  // 2 to 255 as the commands set it
    bool operator==(const MovingAverage&) const = default;
  };
  using Variant = std::variant<Linear, Exponential, Logarithmic, Polynomial, Power, MovingAverage>;

  Variant v;

  TrendlineKind() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, TrendlineKind>)
  TrendlineKind(T&& x) : v(std::forward<T>(x)) {}

  template <class T>
  const T* get_if() const noexcept {
    return std::get_if<T>(&v);
  }
  bool operator==(const TrendlineKind&) const = default;
};

struct Trendline {
  TrendlineKind kind;
  std::optional<std::string> name;  // legend entry
  double forward = 0;               // forecast beyond the last point
  double backward = 0;              // forecast before the first point
  std::optional<double> intercept;  // fixed crossing of the value axis; absent: fitted
  bool display_equation = false;
  bool display_r_squared = false;
  std::optional<Color> color;
  std::optional<float> width;
  std::optional<LineDash> dash;
  bool operator==(const Trendline&) const = default;
};

// One data series of a chart. References are kept as text.
struct Series {
  // A reference to the cell holding the name (a leading "=" allowed), or the name itself between
  // double quotes with "" standing for one.
  std::optional<std::string> name;
  std::optional<std::string> categories;  // category labels (x values of scatter and bubble)
  std::string values;
  std::optional<std::string> bubble_sizes;
  std::optional<Color> color;  // absent: a theme colour by the series' position
  bool secondary = false;      // plotted against the secondary value axis
  std::optional<ChartKind> kind;  // absent: the chart's kind
  bool smooth = false;
  std::vector<Trendline> trendlines;
  bool operator==(const Series&) const = default;
};

struct Chart {
  uint32_t id = 0;  // unique among the workbook's charts, images, shapes, tables and slicers
  ChartKind kind = ChartKind::ColumnClustered;
  Anchor anchor;
  std::optional<std::string> title;
  std::vector<Series> series;  // in drawing order
  LegendPosition legend = LegendPosition::None;
  bool data_labels = false;
  bool gridlines = false;
  uint32_t style = 0;
  std::optional<std::string> x_title;
  std::optional<std::string> y_title;
  std::optional<std::string> source;  // range text the series were built from, "Sheet1!A1:D7"
  bool by_rows = false;
  std::optional<std::string> pivot;  // name of the pivot table whose report the chart follows
  bool operator==(const Chart&) const = default;
};

// A picture floating over the cells. The encoded bytes are shared between copies of the record,
// so copying a sheet or a workbook never duplicates them.
struct Image {
  uint32_t id = 0;
  Anchor anchor;
  SharedBytes data;  // the encoded picture file
  std::string mime;  // "image/png", ...
  std::string alt;   // empty when none
  bool operator==(const Image&) const = default;
};

// A picture placed inside a cell. Sheets hold it by shared pointer (`cell_pictures`); the cell under
// it holds #VALUE!.
struct CellPicture {
  SharedBytes data;
  std::string mime;
  std::string alt;
  bool operator==(const CellPicture&) const = default;
};

enum class ShapeKind : uint8_t { Rectangle, RoundedRectangle, Ellipse, Triangle, Line, Arrow, TextBox, Icon, Ink };

enum class ShapeTextAlign : uint8_t { Left, Center, Right };
enum class ShapeTextAnchor : uint8_t { Top, Middle, Bottom };

// Text and outline formatting of a shape; every field defaults to false or absent.
struct ShapeFormat {
  bool no_line = false;
  std::optional<float> font_size;
  bool bold = false;
  bool italic = false;
  std::optional<std::string> font;
  std::optional<Color> text_color;
  std::optional<std::pair<Color, float>> text_outline;  // colour and width round the letters
  std::optional<ShapeTextAlign> align;
  std::optional<ShapeTextAnchor> anchor;
  bool operator==(const ShapeFormat&) const = default;
};

// A drawn shape, text box or ink stroke.
struct Shape {
  uint32_t id = 0;
  ShapeKind kind = ShapeKind::Rectangle;
  Anchor anchor;
  Color fill;
  Color line;
  std::string text;  // the text inside; for Ink, the stroke in the drawing commands' text form
  std::optional<ShapeFormat> format;  // absent: all defaults
  bool operator==(const Shape&) const = default;
};

enum class SparklineKind : uint8_t { Line, Column, WinLoss };

// A small chart drawn inside one cell.
struct Sparkline {
  CellRef cell;
  std::string source;  // one row or one column, "B2:M2"
  SparklineKind kind = SparklineKind::Line;
  Color color;
  bool markers = false;
  bool operator==(const Sparkline&) const = default;
};

}  // namespace tabryn
