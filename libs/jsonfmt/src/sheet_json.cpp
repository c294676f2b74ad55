// The sheet record: 35 keys in declaration order, with its row and column entries. The spilled
// results of array formulas are not part of the file; a sheet read from it has none.
#include <fmt/format.h>

#include "object_codecs.h"
#include "tabryn/core/text.h"

namespace tabryn::json {
namespace detail {

// Fields are listed in the order the writer emits them, and RecordCodec<LineInfo> walks this same
// table both to read and to write a single row or column entry.
template <>
const RecordDef<LineInfo>& record_def<LineInfo>() {
  using L = LineInfo;
  using enum Need;
  // A function-local static, so the table is built once on the first call and then shared by every
  // later read and write.
  static const FieldDef<L> fields[] = {
      field<OptionalCodec<F32Codec>, &L::size>("size", Nullable),
      field<BoolCodec, &L::hidden>("hidden"),
      field<U8Codec, &L::outline>("outline"),
      field<BoolCodec, &L::collapsed>("collapsed"),
      field<OptionalCodec<U32Codec>, &L::style>("style", Nullable),
      field<BoolCodec, &L::custom>("custom", Defaulted),
  };
  static const RecordDef<L> def{"LineInfo", fields};
  return def;
}

// Clearing first means a map read into a reused object holds only the file's entries. Each decimal
// key becomes the row or column index. A repeated key replaces the earlier entry through
// insert_or_assign, so in {"3":{…},"3":{…}} the second entry wins. Returning false from the
// callback stops the whole map read.
bool LineMapCodec::read(JsonReader& rd, LineMap& v) {
  v.clear();
  return read_number_map(rd, [&](uint32_t key) {
    LineInfo line;
    if (!RecordCodec<LineInfo>::read(rd, line)) return false;
    v.insert_or_assign(key, std::move(line));
    return true;
  });
}

// Keys are written as decimal strings in the map's own iteration order, so index 7 is written as
// "7", the form the read path parses back.
void LineMapCodec::write(PrettyJsonWriter& w, const LineMap& v) {
  w.begin_object();
  for (const auto& [index, line] : v) {
    w.write_key(std::to_string(index));
    RecordCodec<LineInfo>::write(w, line);
  }
  w.end_object();
}

namespace {
using FreezeCodec = OptionalCodec<PairCodec<U32Codec, U32Codec>>;

// A sheet name every command and formula can refer to: 1 to 31 characters, none of : \ / ? * [ ].
// Names used by two sheets are refused by the sheet list, which sees them all.
std::optional<std::string> sheet_name_fault(std::string_view name) {
  // Counts Unicode scalar values, not bytes, so "Été" counts as 3 characters though it takes 5
  // bytes.
  const size_t chars = core::utf8_scalar_count(name);
  if (chars == 0 || chars > kMaxSheetNameChars) {
    return fmt::format("invalid length {}, expected a sheet name of 1 to {} characters", chars, kMaxSheetNameChars);
  }
  // A byte search is enough here because every forbidden character is ASCII, and no byte of a
  // multibyte UTF-8 sequence falls in the ASCII range.
  if (name.find_first_of(":\\/?*[]") != std::string_view::npos) {
    return fmt::format("invalid value: {}, expected a sheet name without any of : \\ / ? * [ ]",
                       describe_string(name));
  }
  return std::nullopt;
}

// Both bounds are inclusive.
std::optional<std::string> zoom_fault(uint16_t zoom) {
  if (zoom >= kMinZoom && zoom <= kMaxZoom) return std::nullopt;
  return fmt::format("invalid value: integer `{}`, expected a zoom from {} to {} per cent", zoom, kMinZoom, kMaxZoom);
}

// The file reader and the in-memory conversion run the same name check, so a name refused in a
// file is refused from a command too; writing does not check.
struct SheetNameCodec {
  static bool read(JsonReader& rd, std::string& v) {
    if (!rd.read_string(v)) return false;
    if (auto m = sheet_name_fault(v)) return rd.fail_here(std::move(*m));
    return true;
  }
  static void write(PrettyJsonWriter& w, const std::string& v) { w.write_str(v); }
  static bool from_value(ValueSource& s, const nlohmann::json& j, std::string& v) {
    if (!StringCodec::from_value(s, j, v)) return false;
    if (auto m = sheet_name_fault(v)) return s.fail(std::move(*m));
    return true;
  }
  static nlohmann::json to_value(const std::string& v) { return v; }
};

// The plain u16 read runs first and the range check runs only on a value that read succeeded in
// producing.
struct ZoomCodec {
  static bool read(JsonReader& rd, uint16_t& v) {
    if (!U16Codec::read(rd, v)) return false;
    if (auto m = zoom_fault(v)) return rd.fail_here(std::move(*m));
    return true;
  }
  static void write(PrettyJsonWriter& w, uint16_t v) { U16Codec::write(w, v); }
  static bool from_value(ValueSource& s, const nlohmann::json& j, uint16_t& v) {
    if (!U16Codec::from_value(s, j, v)) return false;
    if (auto m = zoom_fault(v)) return s.fail(std::move(*m));
    return true;
  }
  static nlohmann::json to_value(uint16_t v) { return U16Codec::to_value(v); }
};
}  // namespace

// The keys are written in this table's order.
template <>
const RecordDef<Sheet>& record_def<Sheet>() {
  using S = Sheet;
  using enum Need;
  // Only cell_pictures and edit_ranges are left out when empty, and both are also Defaulted, so a
  // file written without those keys still reads back.
  constexpr Emit omit = Emit::OmitWhenEmpty;
  // freeze is an optional pair of two u32 values, and it is written as null when the sheet has
  // none.
  static const FieldDef<S> fields[] = {
      field<SheetNameCodec, &S::name>("name"),
      field<CellStoreCodec, &S::cells>("cells"),
      field<CellPicturesCodec, &S::cell_pictures>("cell_pictures", Defaulted, omit),
      field<LineMapCodec, &S::cols>("cols"),
      field<LineMapCodec, &S::rows>("rows"),
      field<F32Codec, &S::default_col_width>("default_col_width"),
      field<F32Codec, &S::default_row_height>("default_row_height"),
      field<SeqCodec<RangeRefCodec>, &S::merges>("merges"),
      field<FreezeCodec, &S::freeze>("freeze", Nullable),
      field<OptionalCodec<ColorCodec>, &S::tab_color>("tab_color", Nullable),
      field<UnitEnumCodec<SheetVisibility>, &S::visibility>("visibility"),
      field<BoolCodec, &S::show_gridlines>("show_gridlines"),
      field<BoolCodec, &S::show_headings>("show_headings"),
      field<BoolCodec, &S::show_formulas>("show_formulas"),
      field<BoolCodec, &S::show_zeros>("show_zeros"),
      field<BoolCodec, &S::right_to_left>("right_to_left"),
      field<ZoomCodec, &S::zoom>("zoom"),
      field<SeqCodec<RecordCodec<CondFormat>>, &S::cond_formats>("cond_formats"),
      field<SeqCodec<RecordCodec<Validation>>, &S::validations>("validations"),
      field<SeqCodec<RecordCodec<Table>>, &S::tables>("tables"),
      field<OptionalCodec<RecordCodec<AutoFilter>>, &S::autofilter>("autofilter", Nullable),
      field<CommentsCodec, &S::comments>("comments"),
      field<HyperlinksCodec, &S::hyperlinks>("hyperlinks"),
      field<SeqCodec<RecordCodec<Chart>>, &S::charts>("charts"),
      field<SeqCodec<RecordCodec<Image>>, &S::images>("images"),
      field<SeqCodec<RecordCodec<Shape>>, &S::shapes>("shapes"),
      field<SeqCodec<RecordCodec<Sparkline>>, &S::sparklines>("sparklines"),
      field<SeqCodec<RecordCodec<Slicer>>, &S::slicers>("slicers", Defaulted),
      field<SeqCodec<RecordCodec<PivotTable>>, &S::pivots>("pivots", Defaulted),
      field<OptionalCodec<RecordCodec<SheetProtection>>, &S::protection>("protection", Nullable),
      field<SeqCodec<RecordCodec<EditRange>>, &S::edit_ranges>("edit_ranges", Defaulted, omit),
      field<RecordCodec<PrintSettings>, &S::print>("print"),
      field<CellRefCodec, &S::view_active>("view_active"),
      field<CellRefCodec, &S::view_top_left>("view_top_left"),
      field<UnitEnumCodec<ViewMode>, &S::view>("view", Defaulted),
  };
  static const RecordDef<S> def{"Sheet", fields};
  return def;
}

}  // namespace detail

TABRYN_JSON_DEFINE_IO(LineInfo, detail::RecordCodec<LineInfo>)

template <>
bool read_json<Sheet>(JsonReader& rd, Sheet& out) {
  // Starting from a fresh Sheet keeps a reused object from carrying old values into fields the
  // file leaves out, such as Defaulted keys.
  out = Sheet{};
  return detail::RecordCodec<Sheet>::read(rd, out);
}

template <>
void write_json<Sheet>(PrettyJsonWriter& w, const Sheet& value) {
  detail::RecordCodec<Sheet>::write(w, value);
}

namespace detail {
// Explicit instantiations of the record codecs for the two record types defined in this file.
TABRYN_JSON_INSTANTIATE_RECORD(LineInfo)
TABRYN_JSON_INSTANTIATE_RECORD(Sheet)
}  // namespace detail

}  // namespace tabryn::json
