// The page setup under a sheet's key "print": 24 keys, twelve required, four nullable (none when
// absent) and eight that take the setup of a new sheet when absent.
#include <array>

#include "object_codecs.h"

namespace tabryn::json {
namespace detail {

// Reads exactly six f32 numbers into a local array first, so a short, long or bad array leaves v
// as it was; the order is left, right, top, bottom, header, footer.
bool MarginsCodec::read(JsonReader& rd, Margins& v) {
  std::array<float, 6> a{};
  // For example [0.7, 0.7, 0.75, 0.75, 0.3, 0.3] gives left 0.7 and footer 0.3; five numbers fail
  // with an invalid length message.
  if (!FixedArrayCodec<F32Codec, 6>::read(rd, a)) return false;
  v = Margins{a[0], a[1], a[2], a[3], a[4], a[5]};
  return true;
}

// Writes the same six values in the same order as read takes them, so writing and reading again
// gives back the margins.
void MarginsCodec::write(PrettyJsonWriter& w, const Margins& v) {
  FixedArrayCodec<F32Codec, 6>::write(w, std::array<float, 6>{v.left, v.right, v.top, v.bottom, v.header, v.footer});
}

// Builds the same six-element array as a JSON value, each margin going through F32Codec::to_value.
nlohmann::json MarginsCodec::to_value(const Margins& v) {
  nlohmann::json a = nlohmann::json::array();
  for (float m : {v.left, v.right, v.top, v.bottom, v.header, v.footer}) a.push_back(F32Codec::to_value(m));
  return a;
}

using U32PairCodec = OptionalCodec<PairCodec<U32Codec, U32Codec>>;
using U16PairCodec = OptionalCodec<PairCodec<U16Codec, U16Codec>>;

// The twelve keys without a Need are required, the four optional ones are Nullable, and the last
// eight are Defaulted.
template <>
const RecordDef<PrintSettings>& record_def<PrintSettings>() {
  using P = PrintSettings;
  using enum Need;
  // Each optional pair is null or a two-element array of integers; "scale" is a u16, so 0 to
  // 65535, and the break lists are arrays of u32.
  static const FieldDef<P> fields[] = {
      field<UnitEnumCodec<Orientation>, &P::orientation>("orientation"),
      field<StringCodec, &P::paper>("paper"),
      field<MarginsCodec, &P::margins>("margins"),
      field<OptionalCodec<RangeRefCodec>, &P::print_area>("print_area", Nullable),
      field<U32PairCodec, &P::title_rows>("title_rows", Nullable),
      field<U32PairCodec, &P::title_cols>("title_cols", Nullable),
      field<U16Codec, &P::scale>("scale"),
      field<U16PairCodec, &P::fit_to>("fit_to", Nullable),
      field<BoolCodec, &P::gridlines>("gridlines"),
      field<BoolCodec, &P::headings>("headings"),
      field<BoolCodec, &P::center_h>("center_h"),
      field<BoolCodec, &P::center_v>("center_v"),
      field<StringCodec, &P::header>("header"),
      field<StringCodec, &P::footer>("footer"),
      field<SeqCodec<U32Codec>, &P::row_breaks>("row_breaks"),
      field<SeqCodec<U32Codec>, &P::col_breaks>("col_breaks"),
      field<BoolCodec, &P::different_first>("different_first", Defaulted),
      field<BoolCodec, &P::different_odd_even>("different_odd_even", Defaulted),
      field<StringCodec, &P::first_header>("first_header", Defaulted),
      field<StringCodec, &P::first_footer>("first_footer", Defaulted),
      field<StringCodec, &P::even_header>("even_header", Defaulted),
      field<StringCodec, &P::even_footer>("even_footer", Defaulted),
      field<BoolCodec, &P::hf_scale_with_doc>("hf_scale_with_doc", Defaulted),
      field<BoolCodec, &P::hf_align_with_margins>("hf_align_with_margins", Defaulted),
  };
  // Made once on the first call; both the readers and the writers of print settings share this one
  // table.
  static const RecordDef<P> def{"PrintSettings", fields};
  return def;
}

}  // namespace detail

// Absent keys take the values of a new sheet's setup, which the reader starts from.
TABRYN_JSON_DEFINE_IO(PrintSettings, detail::RecordCodec<PrintSettings>)
TABRYN_JSON_DEFINE_TO_VALUE(PrintSettings, detail::RecordCodec<PrintSettings>)

namespace detail {
// Pairs with the extern declaration of PrintSettings in object_codecs.h.
TABRYN_JSON_INSTANTIATE_RECORD(PrintSettings)
}  // namespace detail

}  // namespace tabryn::json
