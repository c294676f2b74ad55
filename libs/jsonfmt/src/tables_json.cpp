// Tables with their columns and XML mappings, the sheet's autofilter, and the filter criteria both
// keep as [column offset, criterion] pairs.
#include "object_codecs.h"

namespace tabryn::json {
namespace detail {
namespace {

using K = FilterCriterion::Kind;

// The order of these names must match the numbering of FilterCriterion::Kind, because read and
// write both index this table with a kind cast to size_t. For example, K::Top10 casts to 2 and
// picks "Top10".
constexpr std::string_view kCriterionNames[] = {"Values",    "Custom",    "Top10", "AboveAverage",
                                                "FillColor", "FontColor", "Icon"};
// Runs parallel to kCriterionNames. Entry i tells read_variant whether variant i carries named
// fields (Struct) or one bare value (Newtype). AboveAverage carries a bool, and FillColor and
// FontColor each carry one Color.
constexpr VariantKind kCriterionKinds[] = {VariantKind::Struct,  VariantKind::Struct,  VariantKind::Struct,
                                           VariantKind::Newtype, VariantKind::Newtype, VariantKind::Newtype,
                                           VariantKind::Struct};

// The data of the variants with named fields, read and written through record tables.
struct ValuesData {
  // Both members are read and written under the keys "values" and "blanks" by values_def.
  std::vector<std::string> values;
  bool blanks = false;
};
// and_ takes a trailing underscore because `and` is an alternative token in C++; its key is still
// "and". The second comparison is optional, so a criterion can hold one comparison or two.
struct CustomData {
  FilterComparison a;
  std::optional<FilterComparison> b;
  bool and_ = false;
};
// count is read through U32Codec, so a negative or over-large count is refused when read.
struct Top10Data {
  bool bottom = false;
  bool percent = false;
  uint32_t count = 0;
};
// The icon id is optional, so an icon criterion may name only its set.
struct IconData {
  std::string set;
  std::optional<uint32_t> id;
};

using ComparisonCodec = PairCodec<StringCodec, StringCodec>;

// Every *_def function keeps its field table and RecordDef in function-local statics. They are
// built once, on first use, and the returned reference stays valid for the life of the program.
const RecordDef<ValuesData>& values_def() {
  static const FieldDef<ValuesData> fields[] = {
      field<SeqCodec<StringCodec>, &ValuesData::values>("values"),
      field<BoolCodec, &ValuesData::blanks>("blanks"),
  };
  static const RecordDef<ValuesData> def{"variant FilterCriterion::Values", fields};
  return def;
}

const RecordDef<CustomData>& custom_def() {
  static const FieldDef<CustomData> fields[] = {
      field<ComparisonCodec, &CustomData::a>("a"),
      field<OptionalCodec<ComparisonCodec>, &CustomData::b>("b", Need::Nullable),
      field<BoolCodec, &CustomData::and_>("and"),
  };
  static const RecordDef<CustomData> def{"variant FilterCriterion::Custom", fields};
  return def;
}

const RecordDef<Top10Data>& top10_def() {
  static const FieldDef<Top10Data> fields[] = {
      field<BoolCodec, &Top10Data::bottom>("bottom"),
      field<BoolCodec, &Top10Data::percent>("percent"),
      field<U32Codec, &Top10Data::count>("count"),
  };
  static const RecordDef<Top10Data> def{"variant FilterCriterion::Top10", fields};
  return def;
}

const RecordDef<IconData>& icon_def() {
  static const FieldDef<IconData> fields[] = {
      field<StringCodec, &IconData::set>("set"),
      field<OptionalCodec<U32Codec>, &IconData::id>("id", Need::Nullable),
  };
  static const RecordDef<IconData> def{"variant FilterCriterion::Icon", fields};
  return def;
}

}  // namespace

// read_variant only learns the variant index while it reads, so a scratch value for every variant
// is kept ready. The data lambda fills the one that matches, and the switch below builds v from
// it. FillColor and FontColor share one Color, since only one variant is read per call. v is left
// untouched when reading fails.
bool FilterCriterionCodec::read(JsonReader& rd, FilterCriterion& v) {
  size_t index = 0;
  ValuesData values;
  CustomData custom;
  Top10Data top10;
  IconData icon;
  bool above = false;
  Color color;
  // An index that matches no case falls out of the switch and returns false, which read_variant
  // then treats as a failed read.
  auto data = [&](size_t i) {
    switch (static_cast<K>(i)) {
      case K::Values: return read_record(rd, values_def(), values);
      case K::Custom: return read_record(rd, custom_def(), custom);
      case K::Top10: return read_record(rd, top10_def(), top10);
      case K::AboveAverage: return rd.read_bool(above);
      case K::FillColor:
      case K::FontColor: return ColorCodec::read(rd, color);
      case K::Icon: return read_record(rd, icon_def(), icon);
    }
    return false;
  };
  if (!read_variant(rd, kCriterionNames, kCriterionKinds, index, data)) return false;
  // Runs only after a successful read_variant, so index names a variant whose scratch was filled.
  // Moving out of the scratch is fine because those values are not used again.
  switch (static_cast<K>(index)) {
    case K::Values: v = FilterCriterion::make_values(std::move(values.values), values.blanks); break;
    case K::Custom: v = FilterCriterion::make_custom(std::move(custom.a), std::move(custom.b), custom.and_); break;
    case K::Top10: v = FilterCriterion::make_top10(top10.bottom, top10.percent, top10.count); break;
    case K::AboveAverage: v = FilterCriterion::make_above_average(above); break;
    case K::FillColor: v = FilterCriterion::make_fill_color(color); break;
    case K::FontColor: v = FilterCriterion::make_font_color(color); break;
    case K::Icon: v = FilterCriterion::make_icon(std::move(icon.set), icon.id); break;
  }
  return true;
}

// The criterion's members are copied into the same scratch structs that read uses, so one
// RecordDef per variant serves both directions. kind must be one of the seven kinds, since it
// indexes kCriterionNames directly.
void FilterCriterionCodec::write(PrettyJsonWriter& w, const FilterCriterion& v) {
  const std::string_view name = kCriterionNames[static_cast<size_t>(v.kind)];
  write_data_variant(w, name, [&] {
    switch (v.kind) {
      case K::Values: write_record(w, values_def(), ValuesData{v.values, v.blanks}); break;
      case K::Custom: write_record(w, custom_def(), CustomData{v.a, v.b, v.and_}); break;
      case K::Top10: write_record(w, top10_def(), Top10Data{v.bottom, v.percent, v.count}); break;
      case K::AboveAverage: w.write_bool(v.above); break;
      case K::FillColor:
      case K::FontColor: ColorCodec::write(w, v.color); break;
      case K::Icon: write_record(w, icon_def(), IconData{v.set, v.id}); break;
    }
  });
}

// All four keys are required; none of these fields is given a Need.
template <>
const RecordDef<XmlColumnPr>& record_def<XmlColumnPr>() {
  using X = XmlColumnPr;
  static const FieldDef<X> fields[] = {
      field<U32Codec, &X::map_id>("map_id"),
      field<StringCodec, &X::xpath>("xpath"),
      field<StringCodec, &X::data_type>("data_type"),
      field<BoolCodec, &X::denormalized>("denormalized"),
  };
  static const RecordDef<X> def{"XmlColumnPr", fields};
  return def;
}

// Two kinds of optional field appear here: the totals label and the formula are marked Nullable,
// while unique_name and xml are marked Defaulted. The totals function is read through
// UnitEnumCodec.
template <>
const RecordDef<TableColumn>& record_def<TableColumn>() {
  using C = TableColumn;
  using enum Need;
  static const FieldDef<C> fields[] = {
      field<StringCodec, &C::name>("name"),
      field<UnitEnumCodec<TotalsFunc>, &C::totals>("totals"),
      field<OptionalCodec<StringCodec>, &C::totals_label>("totals_label", Nullable),
      field<OptionalCodec<StringCodec>, &C::formula>("formula", Nullable),
      field<OptionalCodec<StringCodec>, &C::unique_name>("unique_name", Defaulted),
      field<OptionalCodec<RecordCodec<XmlColumnPr>>, &C::xml>("xml", Defaulted),
  };
  static const RecordDef<C> def{"TableColumn", fields};
  return def;
}

// The filter field uses the same FilterEntriesCodec as AutoFilter::criteria, but here it is marked
// Defaulted, while the autofilter's criteria are required.
template <>
const RecordDef<Table>& record_def<Table>() {
  using T = Table;
  using enum Need;
  static const FieldDef<T> fields[] = {
      field<U32Codec, &T::id>("id"),
      field<StringCodec, &T::name>("name"),
      field<RangeRefCodec, &T::range>("range"),
      field<BoolCodec, &T::header_row>("header_row"),
      field<BoolCodec, &T::totals_row>("totals_row"),
      field<SeqCodec<RecordCodec<TableColumn>>, &T::columns>("columns"),
      field<StringCodec, &T::style>("style"),
      field<BoolCodec, &T::banded_rows>("banded_rows"),
      field<BoolCodec, &T::banded_cols>("banded_cols"),
      field<BoolCodec, &T::first_col>("first_col"),
      field<BoolCodec, &T::last_col>("last_col"),
      field<BoolCodec, &T::filter_button>("filter_button"),
      field<FilterEntriesCodec, &T::filter>("filter", Defaulted),
      field<OptionalCodec<StringCodec>, &T::table_type>("table_type", Defaulted),
      field<OptionalCodec<U32Codec>, &T::connection_id>("connection_id", Defaulted),
  };
  static const RecordDef<T> def{"Table", fields};
  return def;
}

// Both keys are required.
template <>
const RecordDef<AutoFilter>& record_def<AutoFilter>() {
  using A = AutoFilter;
  static const FieldDef<A> fields[] = {
      field<RangeRefCodec, &A::range>("range"),
      field<FilterEntriesCodec, &A::criteria>("criteria"),
  };
  static const RecordDef<A> def{"AutoFilter", fields};
  return def;
}

}  // namespace detail

// Each line pairs a model type with the codec that reads and writes it. FilterCriterion gets the
// handwritten variant codec above, and the other types get the generic record codec driven by
// their record_def.
TABRYN_JSON_DEFINE_IO(FilterCriterion, detail::FilterCriterionCodec)
TABRYN_JSON_DEFINE_IO(XmlColumnPr, detail::RecordCodec<XmlColumnPr>)
TABRYN_JSON_DEFINE_IO(TableColumn, detail::RecordCodec<TableColumn>)
TABRYN_JSON_DEFINE_IO(Table, detail::RecordCodec<Table>)
TABRYN_JSON_DEFINE_IO(AutoFilter, detail::RecordCodec<AutoFilter>)

namespace detail {
TABRYN_JSON_INSTANTIATE_RECORD(XmlColumnPr)
TABRYN_JSON_INSTANTIATE_RECORD(TableColumn)
TABRYN_JSON_INSTANTIATE_RECORD(Table)
TABRYN_JSON_INSTANTIATE_RECORD(AutoFilter)
}  // namespace detail

}  // namespace tabryn::json
