// Defined names, document properties and calculation settings of the workbook.
#include "object_codecs.h"
#include "tabryn/jsonfmt/workbook_json.h"

namespace tabryn::json {
namespace detail {

// Five required keys except "scope", which is Nullable, so null or an absent key both leave it as
// an empty optional.
template <>
const RecordDef<DefinedName>& record_def<DefinedName>() {
  using D = DefinedName;
  // The order of this table is the order of the record's positions in its array form, as for every
  // record table.
  static const FieldDef<D> fields[] = {
      field<StringCodec, &D::name>("name"),
      field<OptionalCodec<UsizeCodec>, &D::scope>("scope", Need::Nullable),
      field<StringCodec, &D::formula>("formula"),
      field<StringCodec, &D::comment>("comment"),
      field<BoolCodec, &D::hidden>("hidden"),
  };
  // Built on the first call and kept for the life of the program; C++ makes that first
  // construction happen only once even when threads race.
  static const RecordDef<D> def{"DefinedName", fields};
  return def;
}

// Six text keys, all required: a document lacking any one of them fails to read.
template <>
const RecordDef<DocProps>& record_def<DocProps>() {
  using P = DocProps;
  static const FieldDef<P> fields[] = {
      field<StringCodec, &P::title>("title"),
      field<StringCodec, &P::subject>("subject"),
      field<StringCodec, &P::author>("author"),
      field<StringCodec, &P::company>("company"),
      field<StringCodec, &P::keywords>("keywords"),
      field<StringCodec, &P::description>("description"),
  };
  static const RecordDef<P> def{"DocProps", fields};
  return def;
}

// "mode" is a unit enum written by its name alone; "max_iterations" goes through the u32 reader,
// so 4294967296 or -1 is refused, while "max_change" accepts any JSON number.
template <>
const RecordDef<CalcSettings>& record_def<CalcSettings>() {
  using C = CalcSettings;
  static const FieldDef<C> fields[] = {
      field<UnitEnumCodec<CalcMode>, &C::mode>("mode"),
      field<BoolCodec, &C::iterative>("iterative"),
      field<U32Codec, &C::max_iterations>("max_iterations"),
      field<F64Codec, &C::max_change>("max_change"),
      field<BoolCodec, &C::precision_as_displayed>("precision_as_displayed"),
  };
  static const RecordDef<C> def{"CalcSettings", fields};
  return def;
}

}  // namespace detail

// Public read_json/write_json for the three records through their record codecs; only DocProps
// also gets a to_value that builds a JSON value.
TABRYN_JSON_DEFINE_IO(DefinedName, detail::RecordCodec<DefinedName>)
TABRYN_JSON_DEFINE_IO(DocProps, detail::RecordCodec<DocProps>)
TABRYN_JSON_DEFINE_IO(CalcSettings, detail::RecordCodec<CalcSettings>)
TABRYN_JSON_DEFINE_TO_VALUE(DocProps, detail::RecordCodec<DocProps>)

namespace detail {
// Pairs with the TABRYN_JSON_EXTERN_RECORD declarations in object_codecs.h, so records of other
// files that nest these three use the code made here.
TABRYN_JSON_INSTANTIATE_RECORD(DefinedName)
TABRYN_JSON_INSTANTIATE_RECORD(DocProps)
TABRYN_JSON_INSTANTIATE_RECORD(CalcSettings)
}  // namespace detail

}  // namespace tabryn::json
