// Floating pictures, shapes with their text format, sparklines and slicers.
#include "object_codecs.h"

namespace tabryn::json {
namespace detail {
namespace {

// A shape's "format": always an object (null is refused); a shape read without one, or made
// without one, is written with the default format.
struct ShapeFormatFieldCodec {
  static bool read(JsonReader& rd, std::optional<ShapeFormat>& v) {
    // The record is read into a fresh local value, and `v` becomes engaged only once it has read
    // completely.
    ShapeFormat f;
    if (!RecordCodec<ShapeFormat>::read(rd, f)) return false;
    v = std::move(f);
    return true;
  }
  static void write(PrettyJsonWriter& w, const std::optional<ShapeFormat>& v) {
    // An empty optional is written as a default ShapeFormat. Reading it back therefore gives an
    // engaged optional holding the default values, not an empty one.
    RecordCodec<ShapeFormat>::write(w, v ? *v : ShapeFormat{});
  }
};

}  // namespace

template <>
const RecordDef<Image>& record_def<Image>() {
  using I = Image;
  // The image bytes go through Base64Codec, so they appear as a single string.
  static const FieldDef<I> fields[] = {
      field<U32Codec, &I::id>("id"),
      field<RecordCodec<Anchor>, &I::anchor>("anchor"),
      field<Base64Codec, &I::data>("data"),
      field<StringCodec, &I::mime>("mime"),
      field<StringCodec, &I::alt>("alt"),
  };
  static const RecordDef<I> def{"Image", fields};
  return def;
}

template <>
const RecordDef<ShapeFormat>& record_def<ShapeFormat>() {
  using F = ShapeFormat;
  using enum Need;
  // Every field in this table is marked Need::Defaulted; the optional fields pass through
  // OptionalCodec and the flags through BoolCodec.
  static const FieldDef<F> fields[] = {
      field<BoolCodec, &F::no_line>("no_line", Defaulted),
      field<OptionalCodec<F32Codec>, &F::font_size>("font_size", Defaulted),
      field<BoolCodec, &F::bold>("bold", Defaulted),
      field<BoolCodec, &F::italic>("italic", Defaulted),
      field<OptionalCodec<StringCodec>, &F::font>("font", Defaulted),
      field<OptionalCodec<ColorCodec>, &F::text_color>("text_color", Defaulted),
      field<OptionalCodec<PairCodec<ColorCodec, F32Codec>>, &F::text_outline>("text_outline", Defaulted),
      field<OptionalCodec<UnitEnumCodec<ShapeTextAlign>>, &F::align>("align", Defaulted),
      field<OptionalCodec<UnitEnumCodec<ShapeTextAnchor>>, &F::anchor>("anchor", Defaulted),
  };
  static const RecordDef<F> def{"ShapeFormat", fields};
  return def;
}

template <>
const RecordDef<Shape>& record_def<Shape>() {
  using S = Shape;
  static const FieldDef<S> fields[] = {
      field<U32Codec, &S::id>("id"),
      field<UnitEnumCodec<ShapeKind>, &S::kind>("kind"),
      field<RecordCodec<Anchor>, &S::anchor>("anchor"),
      field<ColorCodec, &S::fill>("fill"),
      field<ColorCodec, &S::line>("line"),
      field<StringCodec, &S::text>("text"),
      field<ShapeFormatFieldCodec, &S::format>("format", Need::Defaulted),
  };
  static const RecordDef<S> def{"Shape", fields};
  return def;
}

template <>
const RecordDef<Sparkline>& record_def<Sparkline>() {
  using S = Sparkline;
  static const FieldDef<S> fields[] = {
      field<CellRefCodec, &S::cell>("cell"),
      field<StringCodec, &S::source>("source"),
      field<UnitEnumCodec<SparklineKind>, &S::kind>("kind"),
      field<ColorCodec, &S::color>("color"),
      field<BoolCodec, &S::markers>("markers"),
  };
  static const RecordDef<S> def{"Sparkline", fields};
  return def;
}

template <>
const RecordDef<Slicer>& record_def<Slicer>() {
  using S = Slicer;
  static const FieldDef<S> fields[] = {
      field<U32Codec, &S::id>("id"),
      field<StringCodec, &S::table>("table"),
      field<StringCodec, &S::column>("column"),
      field<StringCodec, &S::caption>("caption"),
      field<RecordCodec<Anchor>, &S::anchor>("anchor"),
      field<OptionalCodec<SeqCodec<StringCodec>>, &S::selected>("selected", Need::Nullable),
      field<U32Codec, &S::columns>("columns"),
  };
  static const RecordDef<S> def{"Slicer", fields};
  return def;
}

}  // namespace detail

TABRYN_JSON_DEFINE_IO(Image, detail::RecordCodec<Image>)
TABRYN_JSON_DEFINE_IO(ShapeFormat, detail::RecordCodec<ShapeFormat>)
TABRYN_JSON_DEFINE_IO(Shape, detail::RecordCodec<Shape>)
TABRYN_JSON_DEFINE_IO(Sparkline, detail::RecordCodec<Sparkline>)
TABRYN_JSON_DEFINE_IO(Slicer, detail::RecordCodec<Slicer>)

namespace detail {
// Instantiates the record machinery for all five drawing records in this translation unit.
TABRYN_JSON_INSTANTIATE_RECORD(Image)
TABRYN_JSON_INSTANTIATE_RECORD(ShapeFormat)
TABRYN_JSON_INSTANTIATE_RECORD(Shape)
TABRYN_JSON_INSTANTIATE_RECORD(Sparkline)
TABRYN_JSON_INSTANTIATE_RECORD(Slicer)
}  // namespace detail

}  // namespace tabryn::json
