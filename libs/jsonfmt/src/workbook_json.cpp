// The workbook record: 14 keys, the top of every JSON workbook file, and the entry points that load
// a workbook from a file's bytes and save one as text.
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "object_codecs.h"
#include "tabryn/core/text.h"
#include "tabryn/jsonfmt/workbook_json.h"

namespace tabryn::json {
namespace detail {
namespace {

// The sheets, each read into a holder of its own. Sheets are found by name ignoring ASCII case, so
// two names that differ only in it are one name used twice.
struct SheetsCodec {
  static bool read(JsonReader& rd, std::vector<SheetRef>& v) {
    v.clear();
    std::unordered_set<std::string> seen;
    return read_seq(rd, "a sequence", [&](bool& first) {
      for (;;) {
        int k = rd.next_element(first);
        if (k <= 0) return k == 0;
        auto sheet = std::make_shared<Sheet>();
        if (!RecordCodec<Sheet>::read(rd, *sheet)) return false;
        if (!seen.insert(core::ascii_lower(sheet->name)).second) {
          return rd.fail_here(fmt::format("invalid value: {}, expected a sheet name no earlier sheet has",
                                          describe_string(sheet->name)));
        }
        v.push_back(std::move(sheet));
      }
    });
  }
  static void write(PrettyJsonWriter& w, const std::vector<SheetRef>& v) {
    w.begin_array();
    for (const auto& sheet : v) {
      w.begin_element();
      // A holder is never null in a workbook the model built; write an empty sheet if one is.
      RecordCodec<Sheet>::write(w, sheet ? *sheet : Sheet{});
    }
    w.end_array();
  }
};

struct CellStylesCodec {
  using List = std::vector<std::pair<std::string, Style>>;
  static bool read(JsonReader& rd, List& v) { return read_cell_styles_json(rd, v); }
  static void write(PrettyJsonWriter& w, const List& v) { write_cell_styles_json(w, v); }
};

}  // namespace

template <>
const RecordDef<Workbook>& record_def<Workbook>() {
  using W = Workbook;
  using enum Need;
  constexpr Emit omit = Emit::OmitWhenEmpty;
  static const FieldDef<W> fields[] = {
      field<SheetsCodec, &W::sheets>("sheets"),
      field<SeqCodec<RecordCodec<DefinedName>>, &W::names>("names"),
      field<StyleTableCodec, &W::styles>("styles"),
      field<ThemeCodec, &W::theme>("theme"),
      field<UnitEnumCodec<DateSystem>, &W::date_system>("date_system"),
      field<RecordCodec<CalcSettings>, &W::calc>("calc"),
      field<UsizeCodec, &W::active_sheet>("active_sheet"),
      field<RecordCodec<DocProps>, &W::props>("props"),
      field<BoolCodec, &W::protected_structure>("protected_structure"),
      field<OptionalCodec<PasswordHashCodec>, &W::structure_password>("structure_password", Defaulted, omit),
      field<SeqCodec<SeqCodec<StringCodec>>, &W::custom_lists>("custom_lists"),
      field<CellStylesCodec, &W::cell_styles>("cell_styles"),
      field<OptionalCodec<Base64Codec>, &W::vba_project>("vba_project", Defaulted),
      field<OptionalCodec<U8Codec>, &W::csv_delimiter>("csv_delimiter", Defaulted, omit),
  };
  static const RecordDef<W> def{"Workbook", fields};
  return def;
}

}  // namespace detail

template <>
bool read_json<Workbook>(JsonReader& rd, Workbook& out) {
  out = Workbook{};
  if (!detail::RecordCodec<Workbook>::read(rd, out)) return false;
  // Every consumer indexes the sheets with the active sheet; refuse one that names no sheet. A
  // file without sheets keeps 0, since opening replaces such a workbook by a new one.
  const size_t count = out.sheets.size();
  if (out.active_sheet >= count && !(count == 0 && out.active_sheet == 0)) {
    return rd.fail_here(fmt::format("invalid value: integer `{}`, expected a sheet index below {}",
                                    out.active_sheet, count));
  }
  // A name scoped to a sheet the book lacks could never be found, and would break sheet moves. (A
  // file without sheets is replaced whole when opened, names and all.)
  for (const DefinedName& n : out.names) {
    if (count > 0 && n.scope && *n.scope >= count) {
      return rd.fail_here(fmt::format("invalid value: integer `{}`, expected a sheet index below {} in the scope of "
                                      "defined name `{}`",
                                      *n.scope, count, n.name));
    }
  }
  return true;
}

template <>
void write_json<Workbook>(PrettyJsonWriter& w, const Workbook& value) {
  detail::RecordCodec<Workbook>::write(w, value);
}

std::expected<Workbook, JsonError> read_workbook_json(std::string_view bytes) {
  JsonReader rd(bytes);
  Workbook wb;
  if (!read_document(rd, [&](JsonReader& r) { return read_json<Workbook>(r, wb); })) {
    return std::unexpected(rd.error());
  }
  return wb;
}

std::expected<Workbook, JsonError> load_workbook_json(std::string_view bytes) {
  auto wb = read_workbook_json(bytes);
  if (!wb) return wb;
  if (wb->sheets.empty()) return Workbook::make();
  wb->styles.rebuild_index();
  return wb;
}

void append_workbook_json(std::string& out, const Workbook& wb) {
  PrettyJsonWriter w(out);
  write_json<Workbook>(w, wb);
}

std::string write_workbook_json(const Workbook& wb) {
  std::string out;
  append_workbook_json(out, wb);
  return out;
}

namespace detail {
TABRYN_JSON_INSTANTIATE_RECORD(Workbook)
}  // namespace detail

}  // namespace tabryn::json
