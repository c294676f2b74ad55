// Password hashes, sheet protection and allowed edit ranges. A password is only ever held as its
// hash: the legacy 16-bit verifier or the iterated salted hash; the texts are carried unchecked.
#include "object_codecs.h"

namespace tabryn::json {
namespace detail {
namespace {

// Index-aligned with kHashKinds: index 0 "Legacy" carries one bare value (Newtype), index 1
// "Iterated" carries a record (Struct); read_variant reports the chosen index.
constexpr std::string_view kHashNames[] = {"Legacy", "Iterated"};
constexpr VariantKind kHashKinds[] = {VariantKind::Newtype, VariantKind::Struct};

// Four required keys; "spin_count" goes through the u32 reader, and the three texts are taken as
// they stand.
const RecordDef<PasswordHash::Iterated>& iterated_def() {
  using I = PasswordHash::Iterated;
  static const FieldDef<I> fields[] = {
      field<StringCodec, &I::algorithm>("algorithm"),
      field<StringCodec, &I::hash>("hash"),
      field<StringCodec, &I::salt>("salt"),
      field<U32Codec, &I::spin_count>("spin_count"),
  };
  static const RecordDef<I> def{"variant PasswordHash::Iterated", fields};
  return def;
}

}  // namespace

// Both alternatives are built as locals and only the one matching the variant name is filled; v is
// assigned only after read_variant succeeds, so a failed read leaves it as it was.
bool PasswordHashCodec::read(JsonReader& rd, PasswordHash& v) {
  size_t index = 0;
  PasswordHash::Legacy legacy;
  PasswordHash::Iterated iterated;
  auto data = [&](size_t i) {
    // Index 0 reads a u16, so {"Legacy": 52345} works but {"Legacy": 70000} fails with "invalid
    // value"; index 1 reads the four-key record.
    return i == 0 ? rd.read_u16(legacy.value) : read_record(rd, iterated_def(), iterated);
  };
  if (!read_variant(rd, kHashNames, kHashKinds, index, data)) return false;
  if (index == 0) {
    v = PasswordHash(legacy);
  } else {
    // The iterated hash holds three strings, so moving it into v avoids copying them.
    v = PasswordHash(std::move(iterated));
  }
  return true;
}

// The mirror of read: the alternative held picks the key, and its data is written as the value
// inside one object.
void PasswordHashCodec::write(PrettyJsonWriter& w, const PasswordHash& v) {
  if (const auto* legacy = v.get_if<PasswordHash::Legacy>()) {
    write_data_variant(w, "Legacy", [&] { w.write_unsigned(legacy->value); });
  } else if (const auto* it = v.get_if<PasswordHash::Iterated>()) {
    write_data_variant(w, "Iterated", [&] { write_record(w, iterated_def(), *it); });
  }
}

// The two hash fields are Defaulted and OmitWhenEmpty: the writer leaves them out when empty and
// the reader keeps the default when absent; the eleven flags are required.
template <>
const RecordDef<SheetProtection>& record_def<SheetProtection>() {
  using P = SheetProtection;
  using enum Need;
  // The two hashes may be left off the front of the array form too: an empty array reports the
  // first flag (position 2) as missing.
  static const FieldDef<P> fields[] = {
      field<OptionalCodec<PasswordHashCodec>, &P::password>("password", Defaulted, Emit::OmitWhenEmpty),
      field<OptionalCodec<U64Codec>, &P::password_hash>("password_hash", Defaulted, Emit::OmitWhenEmpty),
      field<BoolCodec, &P::select_locked>("select_locked"),
      field<BoolCodec, &P::select_unlocked>("select_unlocked"),
      field<BoolCodec, &P::format_cells>("format_cells"),
      field<BoolCodec, &P::format_columns>("format_columns"),
      field<BoolCodec, &P::format_rows>("format_rows"),
      field<BoolCodec, &P::insert_columns>("insert_columns"),
      field<BoolCodec, &P::insert_rows>("insert_rows"),
      field<BoolCodec, &P::delete_columns>("delete_columns"),
      field<BoolCodec, &P::delete_rows>("delete_rows"),
      field<BoolCodec, &P::sort>("sort"),
      field<BoolCodec, &P::autofilter>("autofilter"),
  };
  static const RecordDef<P> def{"SheetProtection", fields};
  return def;
}

// "title" and "ranges" are required; "password" is Nullable and carries no OmitWhenEmpty, unlike
// "security_descriptor", which is left out when empty.
template <>
const RecordDef<EditRange>& record_def<EditRange>() {
  using E = EditRange;
  using enum Need;
  static const FieldDef<E> fields[] = {
      field<StringCodec, &E::title>("title"),
      field<SeqCodec<RangeRefCodec>, &E::ranges>("ranges"),
      field<OptionalCodec<PasswordHashCodec>, &E::password>("password", Nullable),
      field<OptionalCodec<StringCodec>, &E::security_descriptor>("security_descriptor", Defaulted,
                                                                 Emit::OmitWhenEmpty),
  };
  static const RecordDef<E> def{"EditRange", fields};
  return def;
}

}  // namespace detail

// PasswordHash uses its own variant codec rather than a record codec; the two records use their
// tables.
TABRYN_JSON_DEFINE_IO(PasswordHash, detail::PasswordHashCodec)
TABRYN_JSON_DEFINE_IO(SheetProtection, detail::RecordCodec<SheetProtection>)
TABRYN_JSON_DEFINE_IO(EditRange, detail::RecordCodec<EditRange>)

namespace detail {
// Pairs with the extern declarations of SheetProtection and EditRange in object_codecs.h.
TABRYN_JSON_INSTANTIATE_RECORD(SheetProtection)
TABRYN_JSON_INSTANTIATE_RECORD(EditRange)
}  // namespace detail

}  // namespace tabryn::json
