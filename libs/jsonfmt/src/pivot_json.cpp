// Pivot table definitions. No key of the five records is required: an absent key takes the value of
// the record's default (a new pivot table, or the all-empty field records), and the writer emits
// every key.
#include "object_codecs.h"

namespace tabryn::json {
namespace detail {

// Every key is Defaulted, so {"source_col":"Region"} alone is a complete field: sort, date_group
// and collapsed_items keep the values of a default PivotField.
template <>
const RecordDef<PivotField>& record_def<PivotField>() {
  using F = PivotField;
  using enum Need;
  static const FieldDef<F> fields[] = {
      field<StringCodec, &F::source_col>("source_col", Defaulted),
      field<UnitEnumCodec<PivotSort>, &F::sort>("sort", Defaulted),
      field<UnitEnumCodec<DateGroup>, &F::date_group>("date_group", Defaulted),
      field<SeqCodec<StringCodec>, &F::collapsed_items>("collapsed_items", Defaulted),
  };
  static const RecordDef<F> def{"PivotField", fields};
  return def;
}

// "number_format" is an optional text, but it is marked Defaulted rather than Nullable, so an
// absent key keeps whatever the default PivotValue holds.
template <>
const RecordDef<PivotValue>& record_def<PivotValue>() {
  using V = PivotValue;
  using enum Need;
  static const FieldDef<V> fields[] = {
      field<StringCodec, &V::source_col>("source_col", Defaulted),
      field<UnitEnumCodec<PivotFunc>, &V::func>("func", Defaulted),
      field<StringCodec, &V::name>("name", Defaulted),
      field<UnitEnumCodec<ShowAs>, &V::show_as>("show_as", Defaulted),
      field<OptionalCodec<StringCodec>, &V::number_format>("number_format", Defaulted),
  };
  static const RecordDef<V> def{"PivotValue", fields};
  return def;
}

// "selected" is an optional list of texts; like the other keys it may be left out.
template <>
const RecordDef<PivotFilter>& record_def<PivotFilter>() {
  using F = PivotFilter;
  using enum Need;
  static const FieldDef<F> fields[] = {
      field<StringCodec, &F::source_col>("source_col", Defaulted),
      field<OptionalCodec<SeqCodec<StringCodec>>, &F::selected>("selected", Defaulted),
  };
  static const RecordDef<F> def{"PivotFilter", fields};
  return def;
}

// A calculated field is a name and a formula text, both kept as written.
template <>
const RecordDef<PivotCalcField>& record_def<PivotCalcField>() {
  using F = PivotCalcField;
  using enum Need;
  static const FieldDef<F> fields[] = {
      field<StringCodec, &F::name>("name", Defaulted),
      field<StringCodec, &F::formula>("formula", Defaulted),
  };
  static const RecordDef<F> def{"PivotCalcField", fields};
  return def;
}

// Nests the four smaller records as lists through their record codecs; "anchor" and "last_range"
// are references, which their own records check against the sheet.
template <>
const RecordDef<PivotTable>& record_def<PivotTable>() {
  using P = PivotTable;
  using enum Need;
  // Nineteen keys, none required; a reader given {} gets a default pivot table.
  static const FieldDef<P> fields[] = {
      field<U32Codec, &P::id>("id", Defaulted),
      field<StringCodec, &P::name>("name", Defaulted),
      field<StringCodec, &P::source>("source", Defaulted),
      field<CellRefCodec, &P::anchor>("anchor", Defaulted),
      field<SeqCodec<RecordCodec<PivotField>>, &P::rows>("rows", Defaulted),
      field<SeqCodec<RecordCodec<PivotField>>, &P::columns>("columns", Defaulted),
      field<SeqCodec<RecordCodec<PivotValue>>, &P::values>("values", Defaulted),
      field<SeqCodec<RecordCodec<PivotFilter>>, &P::filters>("filters", Defaulted),
      field<UnitEnumCodec<PivotLayout>, &P::layout>("layout", Defaulted),
      field<BoolCodec, &P::grand_totals_rows>("grand_totals_rows", Defaulted),
      field<BoolCodec, &P::grand_totals_cols>("grand_totals_cols", Defaulted),
      field<BoolCodec, &P::subtotals>("subtotals", Defaulted),
      field<BoolCodec, &P::subtotals_top>("subtotals_top", Defaulted),
      field<StringCodec, &P::style>("style", Defaulted),
      field<BoolCodec, &P::show_headers>("show_headers", Defaulted),
      field<OptionalCodec<RangeRefCodec>, &P::last_range>("last_range", Defaulted),
      field<SeqCodec<RecordCodec<PivotCalcField>>, &P::calculated_fields>("calculated_fields", Defaulted),
      field<BoolCodec, &P::values_on_rows>("values_on_rows", Defaulted),
      field<OptionalCodec<UsizeCodec>, &P::values_position>("values_position", Defaulted),
  };
  static const RecordDef<P> def{"PivotTable", fields};
  return def;
}

}  // namespace detail

// Each reader starts from the record's default, so keys left out keep it.
#define TABRYN_JSON_DEFAULTED_IO(T)                                      \
  template <>                                                           \
  bool read_json<T>(JsonReader & rd, T & out) {                         \
    out = T{};                                                          \
    return detail::RecordCodec<T>::read(rd, out);                       \
  }                                                                     \
  template <>                                                           \
  void write_json<T>(PrettyJsonWriter & w, const T& value) {            \
    detail::RecordCodec<T>::write(w, value);                            \
  }
// Because out is reset to T{} before reading, the previous contents of out are dropped even when
// the read then fails, and Defaulted keys fall back to the record's default rather than to what
// the caller held.
TABRYN_JSON_DEFAULTED_IO(PivotTable)
TABRYN_JSON_DEFAULTED_IO(PivotField)
TABRYN_JSON_DEFAULTED_IO(PivotValue)
TABRYN_JSON_DEFAULTED_IO(PivotFilter)
TABRYN_JSON_DEFAULTED_IO(PivotCalcField)
#undef TABRYN_JSON_DEFAULTED_IO

namespace detail {
// Pairs with the extern declarations in object_codecs.h for the five pivot records.
TABRYN_JSON_INSTANTIATE_RECORD(PivotField)
TABRYN_JSON_INSTANTIATE_RECORD(PivotValue)
TABRYN_JSON_INSTANTIATE_RECORD(PivotFilter)
TABRYN_JSON_INSTANTIATE_RECORD(PivotCalcField)
TABRYN_JSON_INSTANTIATE_RECORD(PivotTable)
}  // namespace detail

}  // namespace tabryn::json
