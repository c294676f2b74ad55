// Charts with their series and trendlines, and the anchor that places every drawing object.
#include "object_codecs.h"

namespace tabryn::json {
namespace detail {
namespace {

// Variant names in the order of TrendlineKind's alternatives. write indexes this table by
// v.v.index(), and read maps an index back through its switch, so the order must stay in step with
// both.
constexpr std::string_view kTrendNames[] = {"Linear", "Exponential", "Logarithmic",
                                            "Polynomial", "Power", "MovingAverage"};
// Parallel to kTrendNames: only Polynomial (index 3) and MovingAverage (index 5) carry data; the
// others are bare names.
constexpr VariantKind kTrendKinds[] = {VariantKind::Unit,    VariantKind::Unit, VariantKind::Unit,
                                       VariantKind::Newtype, VariantKind::Unit, VariantKind::Newtype};

}  // namespace

// read_variant matches the name to an index and calls `data` only for a variant marked Newtype.
// Index 3 reads into `order` as u8 and index 5 into `period` as u32. A Polynomial order above 255
// therefore fails in read_u8.
bool TrendlineKindCodec::read(JsonReader& rd, TrendlineKind& v) {
  size_t index = 0;
  uint8_t order = 0;
  uint32_t period = 0;
  auto data = [&](size_t i) { return i == 3 ? rd.read_u8(order) : rd.read_u32(period); };
  if (!read_variant(rd, kTrendNames, kTrendKinds, index, data)) return false;
  switch (index) {
    case 0: v = TrendlineKind::Linear{}; break;
    case 1: v = TrendlineKind::Exponential{}; break;
    case 2: v = TrendlineKind::Logarithmic{}; break;
    case 3: v = TrendlineKind::Polynomial{order}; break;
    case 4: v = TrendlineKind::Power{}; break;
    // Only index 5, MovingAverage, reaches the default.
    default: v = TrendlineKind::MovingAverage{period}; break;
  }
  return true;
}

// A variant with data is written through write_data_variant with its number; a unit variant is
// written as its bare name string.
void TrendlineKindCodec::write(PrettyJsonWriter& w, const TrendlineKind& v) {
  const std::string_view name = kTrendNames[v.v.index()];
  if (const auto* p = v.get_if<TrendlineKind::Polynomial>()) {
    write_data_variant(w, name, [&] { w.write_unsigned(p->order); });
  } else if (const auto* m = v.get_if<TrendlineKind::MovingAverage>()) {
    write_data_variant(w, name, [&] { w.write_unsigned(m->period); });
  } else {
    w.write_str(name);
  }
}

// Places every drawing object: a cell, the offsets dx and dy, and a width and height, all read as
// f32. "mode" is the only field marked Defaulted.
template <>
const RecordDef<Anchor>& record_def<Anchor>() {
  using A = Anchor;
  static const FieldDef<A> fields[] = {
      field<CellRefCodec, &A::cell>("cell"),
      field<F32Codec, &A::dx>("dx"),
      field<F32Codec, &A::dy>("dy"),
      field<F32Codec, &A::width>("width"),
      field<F32Codec, &A::height>("height"),
      field<UnitEnumCodec<AnchorMode>, &A::mode>("mode", Need::Defaulted),
  };
  static const RecordDef<A> def{"Anchor", fields};
  return def;
}

template <>
const RecordDef<Trendline>& record_def<Trendline>() {
  using T = Trendline;
  using enum Need;
  // Only "kind", "forward", "backward" and the two display flags are plain fields; the rest are
  // optional and marked Nullable.
  static const FieldDef<T> fields[] = {
      field<TrendlineKindCodec, &T::kind>("kind"),
      field<OptionalCodec<StringCodec>, &T::name>("name", Nullable),
      field<F64Codec, &T::forward>("forward"),
      field<F64Codec, &T::backward>("backward"),
      field<OptionalCodec<F64Codec>, &T::intercept>("intercept", Nullable),
      field<BoolCodec, &T::display_equation>("display_equation"),
      field<BoolCodec, &T::display_r_squared>("display_r_squared"),
      field<OptionalCodec<ColorCodec>, &T::color>("color", Nullable),
      field<OptionalCodec<F32Codec>, &T::width>("width", Nullable),
      field<OptionalCodec<UnitEnumCodec<LineDash>>, &T::dash>("dash", Nullable),
  };
  static const RecordDef<T> def{"Trendline", fields};
  return def;
}

template <>
const RecordDef<Series>& record_def<Series>() {
  using S = Series;
  using enum Need;
  // "values" is the one text a series must have. "smooth" and "trendlines" are marked Defaulted.
  static const FieldDef<S> fields[] = {
      field<OptionalCodec<StringCodec>, &S::name>("name", Nullable),
      field<OptionalCodec<StringCodec>, &S::categories>("categories", Nullable),
      field<StringCodec, &S::values>("values"),
      field<OptionalCodec<StringCodec>, &S::bubble_sizes>("bubble_sizes", Nullable),
      field<OptionalCodec<ColorCodec>, &S::color>("color", Nullable),
      field<BoolCodec, &S::secondary>("secondary"),
      field<OptionalCodec<UnitEnumCodec<ChartKind>>, &S::kind>("kind", Nullable),
      field<BoolCodec, &S::smooth>("smooth", Defaulted),
      field<SeqCodec<RecordCodec<Trendline>>, &S::trendlines>("trendlines", Defaulted),
  };
  static const RecordDef<S> def{"Series", fields};
  return def;
}

template <>
const RecordDef<Chart>& record_def<Chart>() {
  using C = Chart;
  using enum Need;
  // "pivot" is the one optional text marked Defaulted; the other optional texts are marked
  // Nullable.
  static const FieldDef<C> fields[] = {
      field<U32Codec, &C::id>("id"),
      field<UnitEnumCodec<ChartKind>, &C::kind>("kind"),
      field<RecordCodec<Anchor>, &C::anchor>("anchor"),
      field<OptionalCodec<StringCodec>, &C::title>("title", Nullable),
      field<SeqCodec<RecordCodec<Series>>, &C::series>("series"),
      field<UnitEnumCodec<LegendPosition>, &C::legend>("legend"),
      field<BoolCodec, &C::data_labels>("data_labels"),
      field<BoolCodec, &C::gridlines>("gridlines"),
      field<U32Codec, &C::style>("style"),
      field<OptionalCodec<StringCodec>, &C::x_title>("x_title", Nullable),
      field<OptionalCodec<StringCodec>, &C::y_title>("y_title", Nullable),
      field<OptionalCodec<StringCodec>, &C::source>("source", Nullable),
      field<BoolCodec, &C::by_rows>("by_rows"),
      field<OptionalCodec<StringCodec>, &C::pivot>("pivot", Defaulted),
  };
  static const RecordDef<C> def{"Chart", fields};
  return def;
}

}  // namespace detail

// Each line pairs a chart type with the codec that reads and writes it.
TABRYN_JSON_DEFINE_IO(TrendlineKind, detail::TrendlineKindCodec)
TABRYN_JSON_DEFINE_IO(Anchor, detail::RecordCodec<Anchor>)
TABRYN_JSON_DEFINE_IO(Trendline, detail::RecordCodec<Trendline>)
TABRYN_JSON_DEFINE_IO(Series, detail::RecordCodec<Series>)
TABRYN_JSON_DEFINE_IO(Chart, detail::RecordCodec<Chart>)

namespace detail {
// These instantiations give the record readers and writers of the four chart records for use from
// other files.
TABRYN_JSON_INSTANTIATE_RECORD(Anchor)
TABRYN_JSON_INSTANTIATE_RECORD(Trendline)
TABRYN_JSON_INSTANTIATE_RECORD(Series)
TABRYN_JSON_INSTANTIATE_RECORD(Chart)
}  // namespace detail

}  // namespace tabryn::json
