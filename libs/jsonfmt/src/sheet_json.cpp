// The sheet record: 35 keys in declaration order, with its row and column entries. The spilled
// results of array formulas are not part of the file; a sheet read from it has none.
#include "object_codecs.h"

namespace tabryn::json {
namespace detail {

template <>
const RecordDef<LineInfo>& record_def<LineInfo>() {
  using L = LineInfo;
  using enum Need;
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

bool LineMapCodec::read(JsonReader& rd, LineMap& v) {
  v.clear();
  return read_number_map(rd, [&](uint32_t key) {
    LineInfo line;
    if (!RecordCodec<LineInfo>::read(rd, line)) return false;
    v.insert_or_assign(key, std::move(line));
    return true;
  });
}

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
}  // namespace

template <>
const RecordDef<Sheet>& record_def<Sheet>() {
  using S = Sheet;
  using enum Need;
  constexpr Emit omit = Emit::OmitWhenEmpty;
  static const FieldDef<S> fields[] = {
      field<StringCodec, &S::name>("name"),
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
      field<U16Codec, &S::zoom>("zoom"),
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
  out = Sheet{};
  return detail::RecordCodec<Sheet>::read(rd, out);
}

template <>
void write_json<Sheet>(PrettyJsonWriter& w, const Sheet& value) {
  detail::RecordCodec<Sheet>::write(w, value);
}

namespace detail {
TABRYN_JSON_INSTANTIATE_RECORD(LineInfo)
TABRYN_JSON_INSTANTIATE_RECORD(Sheet)
}  // namespace detail

}  // namespace tabryn::json
