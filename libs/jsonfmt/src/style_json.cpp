// Styles, colours and the theme: one table of fields per record serves the file reader, the pretty
// writer and the conversions to and from values in memory that commands use.
#include "style_json.h"

#include "tabryn/jsonfmt/records.h"

namespace tabryn::json {
namespace detail {

namespace {
// Parallel tables indexed by variant: 0 is Auto with no payload, 1 is Rgb with one value, and 2 is
// Theme, a tuple. The read and from_value callbacks test i == 1 for Rgb and treat every other
// index as Theme, so the order here must match them.
constexpr std::string_view kColorNames[] = {"Auto", "Rgb", "Theme"};
constexpr VariantKind kColorKinds[] = {VariantKind::Unit, VariantKind::Newtype, VariantKind::Tuple};
constexpr std::string_view kThemeTuple = "tuple variant Color::Theme";
// Used in length errors, which report how many elements were found before the tuple ended.
constexpr std::string_view kThemeTupleLength = "tuple variant Color::Theme with 2 elements";

Color theme_color(uint8_t index, int16_t tint) { return Color{Color::Kind::Theme, index, tint, 0}; }
// Every bit of the value is kept as read, so that what is read is written back.
Color rgb_color(uint32_t v) { return Color{Color::Kind::Rgb, 0, 0, v}; }
}  // namespace

// The payload callback assigns c only after its value reads successfully. For the unit variant
// Auto there is no payload, so c is reset to Color{} once the whole variant has read.
bool ColorCodec::read(JsonReader& rd, Color& c) {
  size_t idx = 0;
  bool ok = read_variant(rd, kColorNames, kColorKinds, idx, [&](size_t i) {
    if (i == 1) {
      uint32_t v = 0;
      if (!rd.read_u32(v)) return false;
      c = rgb_color(v);
      return true;
    }
    uint8_t index = 0;
    int16_t tint = 0;
    // The Theme tuple needs exactly an index, then a tint. next_element returns a negative value
    // on error and 0 at the end of the array. [] fails as length 0, and [4] fails as length 1.
    bool ok = read_seq(rd, kThemeTuple, [&](bool& first) {
      int k = rd.next_element(first);
      if (k < 0) return false;
      if (k == 0) return rd.fail(invalid_length_message(0, kThemeTupleLength));
      if (!rd.read_u8(index)) return false;
      k = rd.next_element(first);
      if (k < 0) return false;
      if (k == 0) return rd.fail(invalid_length_message(1, kThemeTupleLength));
      return rd.read_i16(tint);
    });
    if (ok) c = theme_color(index, tint);
    return ok;
  });
  if (ok && idx == 0) c = Color{};
  return ok;
}

// The three forms are "Auto", {"Rgb": n} and {"Theme": [index, tint]}. For example, theme index 4
// with tint -2500 is written as {"Theme":[4,-2500]}. The switch has no default, so a kind outside
// the three writes nothing.
void ColorCodec::write(PrettyJsonWriter& w, const Color& c) {
  switch (c.kind) {
    case Color::Kind::Auto:
      w.write_str("Auto");
      return;
    case Color::Kind::Rgb:
      w.begin_object();
      w.write_key("Rgb");
      w.write_unsigned(c.rgb);
      w.end_object();
      return;
    case Color::Kind::Theme:
      w.begin_object();
      w.write_key("Theme");
      w.begin_array();
      w.begin_element();
      w.write_unsigned(c.theme_index);
      w.begin_element();
      w.write_signed(c.tint);
      w.end_array();
      w.end_object();
      return;
  }
}

// Mirrors read for values already parsed into JSON. Rgb must fit in a u32. The Theme index is
// range-checked before the length, so [300] reports the u8 range and not the length. Exactly two
// elements are accepted, and [4,-2500,1] fails as too long, with 3 found against 2 expected.
bool ColorCodec::from_value(ValueSource& s, const nlohmann::json& j, Color& c) {
  size_t idx = 0;
  bool ok = variant_from_value(s, j, kColorNames, kColorKinds, idx, [&](size_t i, const nlohmann::json& p) {
    if (i == 1) {
      uint64_t v = 0;
      if (!s.read_unsigned(p, 0xFFFFFFFFu, "u32", v)) return false;
      c = rgb_color(static_cast<uint32_t>(v));
      return true;
    }
    if (!p.is_array()) return s.invalid_type(p, "tuple variant");
    if (p.empty()) return s.fail("invalid type: null, expected " + std::string(kThemeTuple));
    uint64_t index = 0;
    int16_t tint = 0;
    if (!s.read_unsigned(p[0], 0xFF, "u8", index)) return false;
    if (p.size() < 2) return s.fail(invalid_length_message(1, kThemeTupleLength));
    if (!s.read_i16(p[1], tint)) return false;
    if (p.size() > 2) return s.fail_too_long(p.size(), 2);
    c = theme_color(static_cast<uint8_t>(index), tint);
    return true;
  });
  if (ok && idx == 0) c = Color{};
  return ok;
}

// Index and tint are widened to 64-bit JSON numbers. The return after the switch covers a kind
// outside the enum.
nlohmann::json ColorCodec::to_value(const Color& c) {
  switch (c.kind) {
    case Color::Kind::Auto: return "Auto";
    case Color::Kind::Rgb: return {{"Rgb", static_cast<uint64_t>(c.rgb)}};
    case Color::Kind::Theme:
      return {{"Theme", nlohmann::json::array({static_cast<uint64_t>(c.theme_index), static_cast<int64_t>(c.tint)})}};
  }
  return "Auto";
}

// Every read makes a new shared string; the read paths never store a null pointer.
bool SharedTextCodec::read(JsonReader& rd, SharedText& v) {
  std::string_view s;
  if (!rd.read_str(s)) return false;
  v = std::make_shared<const std::string>(s);
  return true;
}

// A null format pointer is written as "General", so it reads back as a non-null "General" string.
void SharedTextCodec::write(PrettyJsonWriter& w, const SharedText& v) {
  w.write_str(v ? std::string_view(*v) : std::string_view("General"));
}

bool SharedTextCodec::from_value(ValueSource& s, const nlohmann::json& j, SharedText& v) {
  std::string_view sv;
  if (!s.read_str(j, sv)) return false;
  v = std::make_shared<const std::string>(sv);
  return true;
}

// Gives the same "General" fallback as write, so both output paths agree.
nlohmann::json SharedTextCodec::to_value(const SharedText& v) { return v ? *v : std::string("General"); }

// Each record below is one field table that the file reader, the pretty writer and the value
// conversions all share. Key order in each table is the output order.
template <>
const RecordDef<Font>& record_def<Font>() {
  static const FieldDef<Font> fields[] = {
      field<StringCodec, &Font::name>("name"),
      field<F32Codec, &Font::size>("size"),
      field<BoolCodec, &Font::bold>("bold"),
      field<BoolCodec, &Font::italic>("italic"),
      field<UnitEnumCodec<Underline>, &Font::underline>("underline"),
      field<BoolCodec, &Font::strike>("strike"),
      field<ColorCodec, &Font::color>("color"),
      field<UnitEnumCodec<VertAlign>, &Font::vert>("vert"),
  };
  static const RecordDef<Font> def{"Font", fields};
  return def;
}

template <>
const RecordDef<Fill>& record_def<Fill>() {
  static const FieldDef<Fill> fields[] = {
      field<UnitEnumCodec<PatternType>, &Fill::pattern>("pattern"),
      field<ColorCodec, &Fill::fg>("fg"),
      field<ColorCodec, &Fill::bg>("bg"),
  };
  static const RecordDef<Fill> def{"Fill", fields};
  return def;
}

template <>
const RecordDef<BorderLine>& record_def<BorderLine>() {
  static const FieldDef<BorderLine> fields[] = {
      field<UnitEnumCodec<BorderStyle>, &BorderLine::style>("style"),
      field<ColorCodec, &BorderLine::color>("color"),
  };
  static const RecordDef<BorderLine> def{"BorderLine", fields};
  return def;
}

// All six edges use the same BorderLine record codec.
template <>
const RecordDef<Borders>& record_def<Borders>() {
  using L = RecordCodec<BorderLine>;
  static const FieldDef<Borders> fields[] = {
      field<L, &Borders::left>("left"),           field<L, &Borders::right>("right"),
      field<L, &Borders::top>("top"),             field<L, &Borders::bottom>("bottom"),
      field<L, &Borders::diag_down>("diag_down"), field<L, &Borders::diag_up>("diag_up"),
  };
  static const RecordDef<Borders> def{"Borders", fields};
  return def;
}

template <>
const RecordDef<Alignment>& record_def<Alignment>() {
  static const FieldDef<Alignment> fields[] = {
      field<UnitEnumCodec<HAlign>, &Alignment::h>("h"),
      field<UnitEnumCodec<VAlign>, &Alignment::v>("v"),
      field<BoolCodec, &Alignment::wrap>("wrap"),
      field<BoolCodec, &Alignment::shrink>("shrink"),
      field<U8Codec, &Alignment::indent>("indent"),
      field<I16Codec, &Alignment::rotation>("rotation"),
  };
  static const RecordDef<Alignment> def{"Alignment", fields};
  return def;
}

template <>
const RecordDef<Protection>& record_def<Protection>() {
  static const FieldDef<Protection> fields[] = {
      field<BoolCodec, &Protection::locked>("locked"),
      field<BoolCodec, &Protection::hidden>("hidden"),
  };
  static const RecordDef<Protection> def{"Protection", fields};
  return def;
}

template <>
const RecordDef<Style>& record_def<Style>() {
  // Style nests the other records. num_fmt goes through SharedTextCodec, so copies of a Style can
  // share one format string.
  static const FieldDef<Style> fields[] = {
      field<RecordCodec<Font>, &Style::font>("font"),
      field<RecordCodec<Fill>, &Style::fill>("fill"),
      field<RecordCodec<Borders>, &Style::borders>("borders"),
      field<RecordCodec<Alignment>, &Style::align>("align"),
      field<SharedTextCodec, &Style::num_fmt>("num_fmt"),
      field<RecordCodec<Protection>, &Style::protection>("protection"),
  };
  static const RecordDef<Style> def{"Style", fields};
  return def;
}

template <>
const RecordDef<StyleTable>& record_def<StyleTable>() {
  static const FieldDef<StyleTable> fields[] = {
      field<SeqCodec<RecordCodec<Style>>, &StyleTable::styles>("styles"),
  };
  static const RecordDef<StyleTable> def{"StyleTable", fields};
  return def;
}

template <>
const RecordDef<Theme>& record_def<Theme>() {
  // colors is a fixed array of twelve u32 values.
  static const FieldDef<Theme> fields[] = {
      field<StringCodec, &Theme::name>("name"),
      field<FixedArrayCodec<U32Codec, 12>, &Theme::colors>("colors"),
      field<StringCodec, &Theme::major_font>("major_font"),
      field<StringCodec, &Theme::minor_font>("minor_font"),
  };
  static const RecordDef<Theme> def{"Theme", fields};
  return def;
}

}  // namespace detail

using namespace detail;

// DEFINE_IO gives file read and write, and DEFINE_VALUE_IO gives conversion to and from in-memory
// values. The unit enums below get only the value conversion here.
TABRYN_JSON_DEFINE_IO(Font, RecordCodec<Font>)
TABRYN_JSON_DEFINE_IO(Fill, RecordCodec<Fill>)
TABRYN_JSON_DEFINE_IO(BorderLine, RecordCodec<BorderLine>)
TABRYN_JSON_DEFINE_IO(Borders, RecordCodec<Borders>)
TABRYN_JSON_DEFINE_IO(Alignment, RecordCodec<Alignment>)
TABRYN_JSON_DEFINE_IO(Protection, RecordCodec<Protection>)
TABRYN_JSON_DEFINE_IO(Style, RecordCodec<Style>)
TABRYN_JSON_DEFINE_IO(StyleTable, RecordCodec<StyleTable>)
TABRYN_JSON_DEFINE_IO(Theme, RecordCodec<Theme>)
TABRYN_JSON_DEFINE_IO(Color, ColorCodec)

TABRYN_JSON_DEFINE_VALUE_IO(Color, ColorCodec)
TABRYN_JSON_DEFINE_VALUE_IO(Font, RecordCodec<Font>)
TABRYN_JSON_DEFINE_VALUE_IO(Fill, RecordCodec<Fill>)
TABRYN_JSON_DEFINE_VALUE_IO(BorderLine, RecordCodec<BorderLine>)
TABRYN_JSON_DEFINE_VALUE_IO(Borders, RecordCodec<Borders>)
TABRYN_JSON_DEFINE_VALUE_IO(Alignment, RecordCodec<Alignment>)
TABRYN_JSON_DEFINE_VALUE_IO(Protection, RecordCodec<Protection>)
TABRYN_JSON_DEFINE_VALUE_IO(Style, RecordCodec<Style>)
TABRYN_JSON_DEFINE_VALUE_IO(Underline, UnitEnumCodec<Underline>)
TABRYN_JSON_DEFINE_VALUE_IO(VertAlign, UnitEnumCodec<VertAlign>)
TABRYN_JSON_DEFINE_VALUE_IO(PatternType, UnitEnumCodec<PatternType>)
TABRYN_JSON_DEFINE_VALUE_IO(BorderStyle, UnitEnumCodec<BorderStyle>)
TABRYN_JSON_DEFINE_VALUE_IO(HAlign, UnitEnumCodec<HAlign>)
TABRYN_JSON_DEFINE_VALUE_IO(VAlign, UnitEnumCodec<VAlign>)
TABRYN_JSON_DEFINE_VALUE_IO(CfOperator, UnitEnumCodec<CfOperator>)

using CellStylesCodec = SeqCodec<PairCodec<StringCodec, RecordCodec<Style>>>;

// The named cell styles are a sequence of name and Style pairs read into a vector, so order is
// kept as it appears in the file.
bool read_cell_styles_json(JsonReader& rd, std::vector<std::pair<std::string, Style>>& out) {
  return CellStylesCodec::read(rd, out);
}

void write_cell_styles_json(PrettyJsonWriter& w, const std::vector<std::pair<std::string, Style>>& v) {
  CellStylesCodec::write(w, v);
}

namespace detail {
// Explicit instantiations for every record table defined above.
TABRYN_JSON_INSTANTIATE_RECORD(Font)
TABRYN_JSON_INSTANTIATE_RECORD(Fill)
TABRYN_JSON_INSTANTIATE_RECORD(BorderLine)
TABRYN_JSON_INSTANTIATE_RECORD(Borders)
TABRYN_JSON_INSTANTIATE_RECORD(Alignment)
TABRYN_JSON_INSTANTIATE_RECORD(Protection)
TABRYN_JSON_INSTANTIATE_RECORD(Style)
TABRYN_JSON_INSTANTIATE_RECORD(StyleTable)
TABRYN_JSON_INSTANTIATE_RECORD(Theme)
}  // namespace detail

}  // namespace tabryn::json
