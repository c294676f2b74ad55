// libFuzzer target: chart and sparkline layout over hostile numbers, sizes, texts and switches, and the
// resolution of hostile reference texts. Every scene must come out clamped: finite and on the canvas.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "tabryn/chart/chart_data.h"
#include "tabryn/chart/layout.h"
#include "tabryn/model/workbook.h"

namespace {

using namespace tabryn;

// Hands out the fuzz input bytes front to back; once they run out every further read gives 0, so
// any input, however short, still builds a full chart with zero-filled fields.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  // Fills sizeof(T) bytes in input order and copies them bitwise, so floats and doubles can come
  // out as NaN, infinities or denormals.
  template <class T>
  T raw() {
    T v{};
    uint8_t buf[sizeof(T)] = {};
    for (auto& b : buf) b = byte();
    std::memcpy(&v, buf, sizeof(T));
    return v;
  }
  std::string text() {
    // Length 0 to 23 bytes, and each byte may be any value, including 0.
    const size_t len = byte() % 24;
    std::string s;
    for (size_t i = 0; i < len; ++i) s += char(byte());
    return s;
  }
};

// Measures text as half the font size per byte and ignores the flag; "abc" at size 10 measures 15.
float width_of(std::string_view text, float size, bool) { return float(text.size()) * size * 0.5f; }

// Traps, which stops the run as a crash, when a drawn item is non-finite or off the w-by-h canvas.
// Rectangles have only their origin checked. Polyline and polygon points, wedge and circle
// centres, and text positions must lie in [0, w] and [0, h].
void check_scene(const std::vector<chart::SceneItem>& items, float w, float h) {
  auto in = [&](float v, float lim) { return std::isfinite(v) && v >= 0 && v <= lim; };
  for (const auto& item : items) {
    std::visit(
        [&](const auto& it) {
          using T = std::decay_t<decltype(it)>;
          bool ok = true;
          // Only the origin is bounded; the far corner may pass the canvas edge as long as the
          // width and height are positive.
          if constexpr (std::is_same_v<T, chart::Rect>) ok = in(it.x, w) && in(it.y, h) && it.w > 0 && it.h > 0;
          if constexpr (std::is_same_v<T, chart::Polyline> || std::is_same_v<T, chart::Polygon>)
            for (const auto& p : it.points) ok = ok && in(p.x, w) && in(p.y, h);
          if constexpr (std::is_same_v<T, chart::Wedge> || std::is_same_v<T, chart::Circle>)
            ok = in(it.cx, w) && in(it.cy, h) && it.radius > 0 && std::isfinite(it.radius);
          if constexpr (std::is_same_v<T, chart::Text>) ok = in(it.x, w) && in(it.y, h) && !it.text.empty();
          if (!ok) __builtin_trap();
        },
        item);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  Chart c;
  // Taking the byte modulo the count keeps every enum value in range.
  c.kind = ChartKind(r.byte() % kChartKindCount);
  c.legend = LegendPosition(r.byte() % 5);
  const uint8_t flags = r.byte();
  c.data_labels = flags & 1;
  c.gridlines = flags & 2;
  if (flags & 4) c.title = r.text();
  if (flags & 8) c.x_title = r.text();
  if (flags & 16) c.y_title = r.text();
  chart::ChartData d;
  const size_t series = r.byte() % 4;
  for (size_t s = 0; s < series; ++s) {
    chart::SeriesData sd;
    sd.name = r.text();
    sd.kind = ChartKind(r.byte() % kChartKindCount);
    sd.secondary = r.byte() & 1;
    sd.smooth = r.byte() & 1;
    // Up to 255 points; x values and bubble sizes read the same count, so all three lists line up.
    const size_t count = r.byte();
    for (size_t i = 0; i < count; ++i) sd.values.push_back(r.raw<double>());
    if (r.byte() & 1) {
      sd.x_values.emplace();
      for (size_t i = 0; i < count; ++i) sd.x_values->push_back(r.raw<double>());
    }
    if (r.byte() & 1) {
      sd.bubble_sizes.emplace();
      for (size_t i = 0; i < count; ++i) sd.bubble_sizes->push_back(r.raw<double>());
    }
    if (r.byte() & 1) {
      Trendline t;
      const uint8_t k = r.byte();
      // The same byte k picks the kind, the polynomial order, the moving-average period (up to
      // 765) and, through bit 64, whether an intercept is set.
      switch (k % 6) {
        case 0: t.kind = TrendlineKind::Linear{}; break;
        case 1: t.kind = TrendlineKind::Exponential{}; break;
        case 2: t.kind = TrendlineKind::Logarithmic{}; break;
        case 3: t.kind = TrendlineKind::Polynomial{uint8_t(k)}; break;
        case 4: t.kind = TrendlineKind::Power{}; break;
        default: t.kind = TrendlineKind::MovingAverage{uint32_t(k) * 3}; break;
      }
      t.forward = r.raw<double>();
      t.backward = r.raw<double>();
      if (k & 64) t.intercept = r.raw<double>();
      t.display_equation = t.display_r_squared = true;
      t.width = r.raw<float>();
      sd.trendlines.push_back({t, chart::rgb(0)});
    }
    d.categories.push_back(r.text());
    sd.color = chart::rgb(r.raw<uint32_t>());
    d.series.push_back(std::move(sd));
  }
  const float w = r.raw<float>(), h = r.raw<float>();
  // Finite sizes are folded into [0, 2000); non-finite ones pass through unchanged. With a NaN
  // limit the range test in check_scene fails, so any item drawn on such a canvas traps.
  const float cw = std::isfinite(w) ? std::fmod(std::fabs(w), 2000.0f) : w;
  const float ch = std::isfinite(h) ? std::fmod(std::fabs(h), 2000.0f) : h;
  const chart::TextMeasurer m = width_of;
  const chart::ChartScene scene = chart::layout_chart(c, d, cw, ch, m);
  // Items are checked only when the scene has something in it.
  if (!scene.empty()) check_scene(scene.items, cw, ch);
  if (!d.series.empty()) {
    // The sparkline uses the first series' values, with its kind taken from the next byte and flag
    // bit 32 as its switch.
    const auto items = chart::layout_sparkline(SparklineKind(r.byte() % 3), d.series[0].values, chart::rgb(0),
                                               flags & 32, cw, ch);
    if (!items.empty()) check_scene(items, cw, ch);
  }
  // Reference texts: unions, quotes and formulas against a small workbook.
  static const Workbook wb = [] {
    // Built once on the first call and shared by every later run; sheet 0 holds 0 to 7 in A1:A8.
    Workbook b = Workbook::make();
    for (uint32_t i = 0; i < 8; ++i) b.sheet_mut(0)->set_cell(i, 0, Cell(Value::number(i)));
    return b;
  }();
  // Both results are discarded; these calls only have to return without crashing.
  const std::string ref = r.text();
  (void)chart::resolve_reference(wb, 0, ref, 0);
  (void)chart::parse_sheet_range(wb, 0, ref);
  return 0;
}
