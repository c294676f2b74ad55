// Data-validation rules: 14 keys, all required but the second operand.
#include "object_codecs.h"

namespace tabryn::json {
namespace detail {

// The key order in this table is how the codec sees a Validation. The operator reuses the
// CfOperator enum, and f2 alone is marked Nullable, so a rule with a single formula can leave it
// null.
template <>
const RecordDef<Validation>& record_def<Validation>() {
  using V = Validation;
  static const FieldDef<V> fields[] = {
      field<SeqCodec<RangeRefCodec>, &V::ranges>("ranges"),
      field<UnitEnumCodec<ValidationKind>, &V::kind>("kind"),
      field<UnitEnumCodec<CfOperator>, &V::op>("op"),
      field<StringCodec, &V::f1>("f1"),
      field<OptionalCodec<StringCodec>, &V::f2>("f2", Need::Nullable),
      field<BoolCodec, &V::allow_blank>("allow_blank"),
      field<BoolCodec, &V::in_cell_dropdown>("in_cell_dropdown"),
      field<StringCodec, &V::input_title>("input_title"),
      field<StringCodec, &V::input_message>("input_message"),
      field<BoolCodec, &V::show_input>("show_input"),
      field<StringCodec, &V::error_title>("error_title"),
      field<StringCodec, &V::error_message>("error_message"),
      field<UnitEnumCodec<ErrorStyle>, &V::error_style>("error_style"),
      field<BoolCodec, &V::show_error>("show_error"),
  };
  static const RecordDef<V> def{"Validation", fields};
  return def;
}

}  // namespace detail

// Validation is read and written only through the generic record codec driven by the table above.
TABRYN_JSON_DEFINE_IO(Validation, detail::RecordCodec<Validation>)

namespace detail {
TABRYN_JSON_INSTANTIATE_RECORD(Validation)
}  // namespace detail

}  // namespace tabryn::json
