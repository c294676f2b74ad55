// Where a pivot cache takes its data from: a pivot table's source text (a table name, a reference
// with or without a sheet, or a defined name) resolved to a range on a sheet, with the
// "worksheetSource" element that names it in the cache definition.
#include "tabryn/xlsx/pivot_write.h"

#include <algorithm>

#include "tabryn/core/text.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::pivot {

namespace {

// A defined name that refers to another name goes this deep at most, so a cycle ends.
constexpr int kMaxSourceDepth = 4;
constexpr size_t kMaxSheetNameChars = 31;

// Whether a name can stand in "worksheetSource name": letters, digits, "." and "_", beginning with
// a letter or "_", and not readable as a cell reference.
bool usable_as_source_name(std::string_view name) {
  if (name.empty()) return false;
  size_t i = 0;
  bool first = true;
  while (i < name.size()) {
    const char32_t cp = core::utf8_next(name, i);
    const bool letter = core::is_alphabetic(cp);
    const bool ok = first ? (letter || cp == '_') : (letter || (cp >= '0' && cp <= '9') || cp == '.' || cp == '_');
    if (!ok) return false;
    first = false;
  }
  return !CellRef::parse(name).has_value();
}

std::string unquote_sheet(std::string_view text) {
  while (!text.empty() && text.front() == '\'') text.remove_prefix(1);
  while (!text.empty() && text.back() == '\'') text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') ++i;
  }
  return out;
}

bool whole_lines(const RangeRef& r) {
  return (r.start.row == 0 && r.end.row == kLastRow) || (r.start.col == 0 && r.end.col == kLastCol);
}

// Whole rows and columns cut to what the sheet uses; nothing when they do not meet it.
std::optional<RangeRef> cut_to_used(const Workbook& wb, size_t sheet, RangeRef r) {
  if (!whole_lines(r)) return r;
  const Sheet* s = wb.sheet(sheet);
  if (s == nullptr) return std::nullopt;
  const auto used = s->used_range();
  if (!used) return std::nullopt;
  RangeRef cut{{std::max(r.start.row, used->start.row), std::max(r.start.col, used->start.col)},
               {std::min(r.end.row, used->end.row), std::min(r.end.col, used->end.col)}};
  if (cut.start.row > cut.end.row || cut.start.col > cut.end.col) return std::nullopt;
  return cut;
}

std::optional<ResolvedSource> on_sheet(const Workbook& wb, size_t sheet, RangeRef range) {
  const auto cut = cut_to_used(wb, sheet, range);
  if (!cut) return std::nullopt;
  return ResolvedSource{*cut, sheet, worksheet_source_ref(wb.sheets[sheet]->name, *cut)};
}

}  // namespace

std::string worksheet_source_ref(std::string_view sheet_name, const RangeRef& range) {
  const std::string_view cut(sheet_name.data(), core::utf8_offset_of_scalar(sheet_name, kMaxSheetNameChars));
  return "<worksheetSource ref=\"" + range.fmt_a1() + "\" sheet=\"" + xml::escape_attr(cut) + "\"/>";
}

std::optional<ResolvedSource> resolve_cache_source(const Workbook& wb, std::string_view source, size_t pivot_sheet,
                                                   int depth) {
  std::string_view text = core::trim_white_space(source);
  while (!text.empty() && text.front() == '=') text.remove_prefix(1);
  text = core::trim_white_space(text);
  if (text.empty() || depth > kMaxSourceDepth) return std::nullopt;

  if (const auto found = wb.find_table(text)) {
    const Table& t = wb.sheets[found->first]->tables[found->second];
    if (!t.header_row) return std::nullopt;
    RangeRef r = t.range;
    const uint32_t totals = t.totals_row ? 1 : 0;
    r.end.row = std::max(r.start.row, r.end.row >= totals ? r.end.row - totals : 0);
    const auto cut = cut_to_used(wb, found->first, r);
    if (!cut) return std::nullopt;
    std::string element = usable_as_source_name(t.name)
                              ? "<worksheetSource name=\"" + xml::escape_attr(t.name) + "\"/>"
                              : worksheet_source_ref(wb.sheets[found->first]->name, *cut);
    return ResolvedSource{*cut, found->first, std::move(element)};
  }

  if (const size_t bang = text.rfind('!'); bang != std::string_view::npos) {
    const auto range = RangeRef::parse(text.substr(bang + 1));
    if (!range) return std::nullopt;
    const auto sheet = wb.sheet_index(unquote_sheet(text.substr(0, bang)));
    if (!sheet) return std::nullopt;
    return on_sheet(wb, *sheet, *range);
  }

  if (const auto range = RangeRef::parse(text)) {
    if (pivot_sheet >= wb.sheets.size()) return std::nullopt;
    return on_sheet(wb, pivot_sheet, *range);
  }
  const DefinedName* name = wb.find_defined_name(text, pivot_sheet);
  if (name == nullptr) return std::nullopt;
  auto inner = resolve_cache_source(wb, name->formula, pivot_sheet, depth + 1);
  if (!inner) return std::nullopt;
  if (name->scope) {
    inner->element = worksheet_source_ref(wb.sheets[inner->sheet]->name, inner->range);
  } else {
    inner->element = "<worksheetSource name=\"" + xml::escape_attr(name->name) + "\"/>";
  }
  return inner;
}

}  // namespace tabryn::pivot
