// The entry of the legacy workbook import: the Workbook stream of the compound file, the globals
// substream, every worksheet, then the defined names and print ranges. Every count read from the
// file is bounded before anything is reserved for it.
#include <algorithm>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/formula/expr.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/cfb.h"
#include "tabryn/xlsx/legacy_names.h"
#include "tabryn/xlsx/reader_ops.h"
#include "tabryn/xlsx/shared_lookups.h"
#include "tabryn/xlsx/xls_read.h"

namespace tabryn::xls {

namespace {

// Record types and version words checked at the start of the Workbook stream.
constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kBiff5 = 0x0500;
constexpr uint16_t kGlobalsType = 0x0005;
// Shown both when only a "Book" stream exists and when the first BOF has the BIFF5 version word.
constexpr std::string_view kBiff5Message =
    "BIFF5 workbooks are not supported; save the file as .xlsx and try again.";

// The names of built-in names by the code of their first character.
constexpr std::string_view kBuiltinNames[] = {
    "Consolidate_Area", "Auto_Open", "Auto_Close", "Extract", "Database", "Criteria", "Print_Area",
    "Print_Titles", "Recorder", "Data_Form", "Auto_Activate", "Auto_Deactivate", "Sheet_Title", "_FilterDatabase",
};
// Positions in kBuiltinNames: index 6 is Print_Area and index 7 is Print_Titles.
constexpr uint8_t kPrintArea = 6;
constexpr uint8_t kPrintTitles = 7;

// Declares var from an expression that yields std::expected and returns its error at once on
// failure, so it can only be used inside functions that return a std::expected with a matching
// error type.
#define TRY_READ(var, expr)                                  \
  auto var = (expr);                                         \
  if (!var) return std::unexpected(std::move(var.error()));

// Reads the fields in record order: flags, shortcut key, name length in characters, formula byte
// length (cce), scope, option byte, then the name. Whatever follows the name is split into the
// first cce bytes of tokens and the rest as extra data. With cce 5 and 12 bytes left, the result
// is 5 token bytes and 7 extra bytes; if fewer than cce bytes remain, the tokens are cut short and
// the extra data stays empty.
std::expected<NameRecord, XlsxError> read_name_record(RecordCursor& c) {
  NameRecord n;
  TRY_READ(flags, c.read_u16());
  TRY_READ(shortcut, c.read_u8());
  TRY_READ(length, c.read_u8());
  TRY_READ(cce, c.read_u16());
  if (auto s = c.skip(2); !s) return std::unexpected(s.error());
  TRY_READ(scope, c.read_u16());
  if (auto s = c.skip(4); !s) return std::unexpected(s.error());
  TRY_READ(option, c.read_u8());
  TRY_READ(name, c.read_chars(*length, (*option & 1) != 0));
  std::vector<uint8_t> rest = c.read_rest();
  const size_t take = std::min<size_t>(*cce, rest.size());
  n.tokens.assign(rest.begin(), rest.begin() + ptrdiff_t(take));
  if (rest.size() > *cce) n.extra.assign(rest.begin() + *cce, rest.end());
  n.hidden = (*flags & 0x0001) != 0;
  // Either the 0x0002 or the 0x0008 flag marks a macro name.
  n.macro = (*flags & 0x0002) != 0 || (*flags & 0x0008) != 0;
  n.builtin = (*flags & 0x0020) != 0;
  n.sheet_scope = *scope;
  n.name = std::move(*name);
  // A built-in name stores a one-character code instead of text; codes below 14 are replaced by
  // the table's name, while larger codes, clamped to 255, keep their stored text.
  if (n.builtin) {
    uint32_t code = 0;
    if (!n.name.empty()) {
      size_t i = 0;
      code = uint32_t(core::utf8_next(n.name, i));
    }
    n.builtin_code = uint8_t(std::min<uint32_t>(code, 255));
    if (n.builtin_code < std::size(kBuiltinNames)) n.name = std::string(kBuiltinNames[n.builtin_code]);
  }
  return n;
}

struct GlobalsRead {
  Globals globals;
  ImportWarnings warnings;
};

// Reads globals records until an EOF record or the end of the stream. Each record is counted
// against the budget before it is parsed, and the result is accumulated into g; pos is left after
// the last record read, and read_sheet is later given each sheet's own offset.
std::expected<void, XlsxError> read_globals_records(std::span<const uint8_t> stream, size_t& pos, GlobalsRead& g,
                                                    Budget& budget) {
  Globals& gl = g.globals;
  std::vector<uint32_t> offsets;
  for (;;) {
    auto rec = biff::next_record(stream, pos);
    if (!rec) return std::unexpected(std::move(rec.error()));
    if (!*rec) return {};
    if (auto n = count_record(budget); !n) return n;
    RecordCursor c(**rec);
    switch ((*rec)->record_type) {
      case kEof: return {};
      case 0x000E: {
        TRY_READ(v, c.read_u16());
        gl.precision_as_displayed = *v == 0;
        break;
      }
      case 0x0017: {
        TRY_READ(count, c.read_u16());
        // The count is capped by the bytes present at six per entry, so a count of 100 with 30
        // bytes left reads 5 entries.
        const size_t n = std::min<size_t>(*count, c.remaining() / 6);
        for (size_t i = 0; i < n; ++i) {
          TRY_READ(sb, c.read_u16());
          TRY_READ(first, c.read_u16());
          TRY_READ(last, c.read_u16());
          gl.context.links.entries.push_back({*sb, int16_t(*first), int16_t(*last)});
        }
        break;
      }
      case 0x0018: {
        // Name records past kMaxNameRecords are ignored, not treated as errors.
        if (gl.names.size() >= kMaxNameRecords) break;
        TRY_READ(n, read_name_record(c));
        gl.names.push_back(std::move(*n));
        break;
      }
      case 0x0022: {
        TRY_READ(v, c.read_u16());
        gl.date1904 = *v == 1;
        break;
      }
      case 0x0023: {
        // An external name belongs to the most recent supbook record; it is ignored if none has
        // been seen yet or that book already holds kMaxExternNames.
        if (gl.context.supbooks.empty() || gl.context.supbooks.back().extern_names.size() >= kMaxExternNames) break;
        TRY_READ(flags, c.read_u16());
        if (auto s = c.skip(4); !s) return s;
        TRY_READ(name, c.read_short_string());
        gl.context.supbooks.back().extern_names.push_back(std::move(*name));
        break;
      }
      case 0x002F:
        return std::unexpected(spreadsheet_error(
            "this .xls workbook is password-protected (encrypted). Tabryn can't open encrypted .xls files; remove "
            "the password in the program that saved it and try again."));
      case 0x0085: {
        if (gl.sheets.size() >= kMaxSheetRecords) return std::unexpected(XlsxError::too_large("XLS: too many sheets"));
        TRY_READ(offset, c.read_u32());
        // Two sheet records with the same substream offset stop the import.
        if (std::find(offsets.begin(), offsets.end(), *offset) != offsets.end()) {
          return std::unexpected(spreadsheet_error("two sheets point at the same substream"));
        }
        offsets.push_back(*offset);
        TRY_READ(state, c.read_u8());
        TRY_READ(type, c.read_u8());
        TRY_READ(name, c.read_short_string());
        BoundSheet b;
        b.offset = *offset;
        const uint8_t vis = *state & 0x3;
        // The low two bits of the state byte give 0 for visible, 1 for hidden, and anything else
        // for very hidden.
        b.visibility = vis == 0 ? SheetVisibility::Visible : vis == 1 ? SheetVisibility::Hidden : SheetVisibility::VeryHidden;
        b.sheet_type = *type;
        b.name = std::move(*name);
        // Pushed together with the sheet record, so sheet_names stays indexed like gl.sheets.
        gl.context.links.sheet_names.push_back(b.name);
        gl.sheets.push_back(std::move(b));
        break;
      }
      case 0x00E0: {
        if (gl.xf_formats.size() >= kMaxXfRecords) break;
        TRY_READ(font, c.read_u16());
        TRY_READ(fmt_index, c.read_u16());
        // XF records are numbered by arrival order, so only the format index is kept, at the XF's
        // own position.
        gl.xf_formats.push_back(*fmt_index);
        break;
      }
      case 0x00FC: {
        TRY_READ(strings, read_sst(c, budget));
        gl.strings = std::move(*strings);
        break;
      }
      case 0x01AE: {
        TRY_READ(count, c.read_u16());
        TRY_READ(v, c.read_u16());
        Supbook sb;
        // The two vectors are grown in step, so supbook_is_self stays indexed like supbooks.
        sb.is_self = *v == 0x0401;
        sb.is_addin = *v == 0x3A01;
        gl.context.links.supbook_is_self.push_back(sb.is_self);
        gl.context.supbooks.push_back(std::move(sb));
        break;
      }
      case 0x041E: {
        TRY_READ(index, c.read_u16());
        TRY_READ(count, c.read_u16());
        TRY_READ(option, c.read_u8());
        const bool wide = (*option & 1) != 0;
        // Two-byte characters take twice the space; a declared count of 10 wide characters with 12
        // bytes left is cut to 6, with a warning.
        const size_t present = wide ? c.remaining() / 2 : c.remaining();
        size_t n = *count;
        if (present < n) {
          xlsx::warnings_push(g.warnings,
                              "Some number formats were shorter than their declared length; the characters present "
                              "were kept.");
          n = present;
        }
        TRY_READ(text, c.read_chars(n, wide));
        if (auto t = count_text(budget, text->size()); !t) return t;
        // A later record with the same format index replaces the earlier text.
        gl.formats[*index] = std::move(*text);
        break;
      }
      default: break;
    }
  }
}

// One style per XF record from its number format.
std::vector<uint32_t> styles_for_xfs(const Globals& g, StyleTable& table) {
  std::vector<uint32_t> out;
  out.reserve(g.xf_formats.size());
  std::map<uint16_t, uint32_t> by_format;
  for (uint16_t f : g.xf_formats) {
    if (auto hit = by_format.find(f); hit != by_format.end()) {
      out.push_back(hit->second);
      continue;
    }
    std::string text = "General";
    if (auto m = g.formats.find(f); m != g.formats.end()) {
      text = m->second;
    } else if (auto b = xlsx::builtin_number_format(f)) {
      text = std::string(*b);
    }
    const bool general = text.size() == 7 && cfb::names_equal(text, "General");
    const uint32_t style = general ? 0 : xlsx::style_with_num_fmt(table, 0, text);
    by_format[f] = style;
    out.push_back(style);
  }
  return out;
}

}  // namespace

// Reads the shared string table. The declared unique count is checked against kMaxSharedStrings,
// and the reservation is limited to what the bytes could hold at three per string, so a large
// count cannot force a large allocation. The loop also stops when the bytes run out, so fewer
// strings than declared may be returned.
std::expected<std::vector<Value>, XlsxError> read_sst(RecordCursor& c, Budget& budget) {
  TRY_READ(total, c.read_u32());
  TRY_READ(unique, c.read_u32());
  if (*unique > kMaxSharedStrings) return std::unexpected(XlsxError::too_large("XLS: too many shared strings"));
  std::vector<Value> out;
  out.reserve(std::min<size_t>(*unique, c.remaining() / 3));
  for (uint32_t i = 0; i < *unique && c.remaining() > 0; ++i) {
    TRY_READ(text, c.read_rich_string());
    if (auto t = count_text(budget, text->size()); !t) return std::unexpected(std::move(t.error()));
    out.push_back(Value::text(*text));
  }
  return out;
}

std::expected<std::pair<Workbook, ImportWarnings>, XlsxError> read_globals(std::string_view bytes) {
  // Views the same bytes as unsigned without copying them.
  return read_globals(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Opens the compound file, checks that the Workbook stream starts with a BIFF8 globals BOF, reads
// the globals, marks undecodable names, imports the worksheets, then applies the defined names and
// print ranges and picks the active sheet. Any failure aborts the whole import; skipped parts only
// add warnings.
std::expected<std::pair<Workbook, ImportWarnings>, XlsxError> read_globals(std::span<const uint8_t> bytes) {
  auto cf = cfb::open(bytes);
  if (!cf) return std::unexpected(spreadsheet_error(cf.error()));
  auto stream_read = cf->read_stream("Workbook");
  if (!stream_read) return std::unexpected(spreadsheet_error(stream_read.error()));
  if (!*stream_read) {
    // A file with a "Book" stream but no "Workbook" stream is reported as BIFF5, not as a
    // non-spreadsheet.
    if (cf->has_stream("Book")) return std::unexpected(spreadsheet_error(kBiff5Message));
    return std::unexpected(spreadsheet_error("the file has no Workbook stream, so it is not a spreadsheet workbook"));
  }
  const std::vector<uint8_t>& stream_bytes = **stream_read;
  const std::span<const uint8_t> stream(stream_bytes);

  size_t pos = 0;
  auto first = biff::next_record(stream, pos);
  if (!first) return std::unexpected(std::move(first.error()));
  if (!*first) return std::unexpected(spreadsheet_error("empty Workbook stream"));
  if ((*first)->record_type != kBof) return std::unexpected(spreadsheet_error("a substream does not start with a BOF record"));
  {
    RecordCursor c(**first);
    TRY_READ(version, c.read_u16());
    TRY_READ(type, c.read_u16());
    if (*version == kBiff5) return std::unexpected(spreadsheet_error(kBiff5Message));
    if (*version != kBiff8) {
      return std::unexpected(spreadsheet_error("unsupported BIFF version (only legacy BIFF8 files are read)"));
    }
    if (*type != kGlobalsType) {
      return std::unexpected(spreadsheet_error("the Workbook stream does not start with the workbook globals"));
    }
  }

  Budget budget;
  GlobalsRead g;
  if (auto r = read_globals_records(stream, pos, g, budget); !r) return std::unexpected(std::move(r.error()));
  Globals& gl = g.globals;

  // Names whose own formula does not decode; cell formulas that use them keep their saved values.
  std::vector<LegacyNameBytes> name_bytes;
  // Name texts must all be in the context before names are trial-decoded, since a name's formula
  // may refer to another name by index. Names with no tokens are passed as nullopt, not as an
  // empty formula.
  name_bytes.reserve(gl.names.size());
  for (const NameRecord& n : gl.names) {
    gl.context.name_texts.push_back(n.name);
    name_bytes.push_back({n.tokens.empty() ? std::nullopt : std::optional(n.tokens), n.extra});
  }
  // Each name is trial-decoded with names_ true; the flags returned become failing_names, which
  // cell formulas check when they reach a name token.
  gl.context.failing_names = mark_undecodable_names(
      name_bytes, [&](std::span<const uint8_t> tokens, std::span<const uint8_t> extra) -> std::expected<void, std::string> {
        auto e = decode_formula(tokens, extra, 0, 0, true, gl.context);
        if (!e) return std::unexpected(std::move(e.error()));
        return {};
      });

  Workbook wb;
  if (gl.date1904) wb.date_system = DateSystem::D1904;
  gl.xf_styles = styles_for_xfs(gl, wb.styles);

  // For each sheet record, the index of its imported sheet, or nullopt when it was skipped; name
  // scopes are resolved through it.
  std::vector<std::optional<size_t>> mapping;
  mapping.reserve(gl.sheets.size());
  bool first_sheet = true;
  for (const BoundSheet& b : gl.sheets) {
    mapping.push_back(std::nullopt);
    switch (b.sheet_type) {
      case 0: {
        if (auto v = wb.validate_sheet_name(b.name, std::nullopt); !v) {
          return std::unexpected(spreadsheet_error(v.error()));
        }
        auto read = read_sheet(stream, b, gl, budget, g.warnings);
        if (!read) return std::unexpected(std::move(read.error()));
        if (!*read) {
          xlsx::warnings_push(g.warnings, "Dialog sheets and unreadable sheets were skipped.");
          break;
        }
        (*read)->sheet.visibility = b.visibility;
        // Calculation settings are taken from the first worksheet that is imported, and
        // precision_as_displayed from the globals overrides them below.
        if (first_sheet) wb.calc = (*read)->calc;
        first_sheet = false;
        wb.push_sheet(std::move((*read)->sheet));
        mapping.back() = wb.sheets.size() - 1;
        break;
      }
      case 1: xlsx::warnings_push(g.warnings, "XLM macro sheets were skipped."); break;
      case 2: xlsx::warnings_push(g.warnings, "Chart sheets in .xls files are not imported yet and were skipped."); break;
      default: xlsx::warnings_push(g.warnings, "VBA modules and other non-worksheet sheets were skipped."); break;
    }
  }
  if (wb.sheets.empty()) return std::unexpected(spreadsheet_error("the workbook has no worksheets Tabryn can read"));
  wb.calc.precision_as_displayed = gl.precision_as_displayed;

  // sheet_scope is a 1-based sheet record index and 0 means workbook scope: scope 3 resolves
  // through mapping[2]. Names scoped to a sheet that was not imported are dropped without a
  // warning.
  for (const NameRecord& n : gl.names) {
    std::optional<size_t> scope;
    if (n.sheet_scope != 0) {
      const size_t record = size_t(n.sheet_scope) - 1;
      if (record >= mapping.size() || !mapping[record]) continue;
      scope = mapping[record];
    }
    auto tree = decode_formula(n.tokens, n.extra, 0, 0, true, gl.context);
    if (!tree) {
      // A name with no tokens fails to decode without adding a warning.
      if (!n.tokens.empty()) {
        xlsx::warnings_push(g.warnings, fmt::format("Some defined names use {} and were skipped.", tree.error()));
      }
      continue;
    }
    const std::string text = tree->to_text();
    if (n.builtin) {
      // Print_Area and Print_Titles apply only when sheet-scoped; any other built-in name, and
      // these two at workbook scope, are dropped.
      if (scope && n.builtin_code == kPrintArea) {
        wb.sheet_mut(*scope)->print.print_area = xlsx::parse_print_area(text);
      } else if (scope && n.builtin_code == kPrintTitles) {
        const xlsx::PrintTitles titles = xlsx::parse_print_titles(text);
        Sheet* sheet = wb.sheet_mut(*scope);
        sheet->print.title_rows = titles.rows;
        sheet->print.title_cols = titles.cols;
      }
      continue;
    }
    if (n.macro) {
      xlsx::warnings_push(g.warnings, "Macro names were skipped.");
      continue;
    }
    DefinedName d;
    d.name = n.name;
    d.scope = scope;
    d.formula = text;
    d.hidden = n.hidden;
    wb.names.push_back(std::move(d));
  }

  // The first visible sheet becomes active, with sheet 0 as the fallback when none is visible.
  wb.active_sheet = 0;
  for (size_t i = 0; i < wb.sheets.size(); ++i) {
    if (wb.sheets[i]->visibility == SheetVisibility::Visible) {
      wb.active_sheet = i;
      break;
    }
  }
  // The import note is put before every other warning.
  g.warnings.sentences.insert(g.warnings.sentences.begin(), std::string(kImportNote));
  return std::pair{std::move(wb), std::move(g.warnings)};
}

}  // namespace tabryn::xls
