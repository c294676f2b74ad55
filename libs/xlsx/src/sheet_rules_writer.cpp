// The elements after sheetData that say what users may change and where cells lead: protection,
// allowed edit ranges, the sheet filter, merged cells, data validation and hyperlinks.
#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/protection_hash.h"
#include "tabryn/xlsx/sheet_element_writers.h"
#include "tabryn/xlsx/xml_write.h"
#include "worksheet_parts.h"

namespace tabryn::xlsx::sheet_writer {

namespace {

// Bounds are inclusive on both axes, so ranges that share a single cell overlap. For example,
// A1:B2 and B2:C3 overlap. Each range must have start not after end.
bool overlaps(const RangeRef& a, const RangeRef& b) {
  return a.end.row >= b.start.row && b.end.row >= a.start.row && a.end.col >= b.start.col && b.end.col >= a.start.col;
}

// Maps a validation kind to its type attribute value. Any maps to "none", as does a value outside
// the listed kinds.
std::string_view validation_type(ValidationKind kind) {
  switch (kind) {
    case ValidationKind::Any: return "none";
    case ValidationKind::Whole: return "whole";
    case ValidationKind::Decimal: return "decimal";
    case ValidationKind::List: return "list";
    case ValidationKind::Date: return "date";
    case ValidationKind::Time: return "time";
    case ValidationKind::TextLength: return "textLength";
    case ValidationKind::Custom: return "custom";
  }
  return "none";
}

// A link is external when it is flagged as external, contains "://", starts with mailto: or file:
// (ignoring ASCII case), or begins with two backslashes. Everything else is written as a location
// inside the workbook.
bool is_external_target(std::string_view target, bool flagged) {
  return flagged || target.find("://") != std::string_view::npos || core::ascii_istarts_with(target, "mailto:") ||
         core::ascii_istarts_with(target, "file:") || (target.size() > 1 && target.starts_with("\\\\"));
}

// Writes one dataValidation element. The caller has already dropped validations with no ranges, so
// sqref is never empty here.
void write_validation(std::string& out, const Validation& v) {
  out += "<dataValidation type=\"";
  out += validation_type(v.kind);
  out += '"';
  switch (v.error_style) {
    // Stop is the file's default error style, so it writes nothing.
    case ErrorStyle::Stop: break;
    case ErrorStyle::Warning: out += " errorStyle=\"warning\""; break;
    case ErrorStyle::Information: out += " errorStyle=\"information\""; break;
  }
  // Only kinds that compare a value take an operator, and between is the default, so it is left
  // out.
  const bool takes_operator =
      v.kind != ValidationKind::Any && v.kind != ValidationKind::List && v.kind != ValidationKind::Custom;
  if (takes_operator && v.op != CfOperator::Between) {
    out += " operator=\"";
    out += cf_operator_name(v.op);
    out += '"';
  }
  if (v.allow_blank) out += " allowBlank=\"1\"";
  // This attribute works in reverse in the file: when set it hides the in-cell list. It is
  // therefore written only when the dropdown is off.
  if (!v.in_cell_dropdown) out += " showDropDown=\"1\"";
  if (v.show_input) out += " showInputMessage=\"1\"";
  if (v.show_error) out += " showErrorMessage=\"1\"";
  const std::pair<std::string_view, const std::string*> texts[] = {{"errorTitle", &v.error_title},
                                                                   {"error", &v.error_message},
                                                                   {"promptTitle", &v.input_title},
                                                                   {"prompt", &v.input_message}};
  // Each message attribute is written only when non-empty, escaped, in the order errorTitle,
  // error, promptTitle, prompt.
  for (const auto& [name, text] : texts) {
    if (text->empty()) continue;
    out += fmt::format(" {}=\"", name);
    xml::append_escaped_attr(out, *text);
    out += '"';
  }
  out += " sqref=\"" + sqref_text(v.ranges) + "\">";
  if (!v.f1.empty()) out += "<formula1>" + write_validation_formula(v.f1) + "</formula1>";
  // The second formula is optional. It is written only when present and non-empty, even if
  // formula1 is empty.
  if (v.f2 && !v.f2->empty()) out += "<formula2>" + write_validation_formula(*v.f2) + "</formula2>";
  out += "</dataValidation>";
}

}  // namespace

// Joins the A1 form of each range with single spaces, with no leading or trailing space. An empty
// span gives an empty string.
std::string sqref_text(std::span<const RangeRef> ranges) {
  std::string out;
  for (const RangeRef& r : ranges) {
    if (!out.empty()) out += ' ';
    out += r.fmt_a1();
  }
  return out;
}

// Maps a comparison operator to its file name, falling back to "between" for a value outside the
// listed operators.
std::string_view cf_operator_name(CfOperator op) {
  switch (op) {
    case CfOperator::Between: return "between";
    case CfOperator::NotBetween: return "notBetween";
    case CfOperator::Equal: return "equal";
    case CfOperator::NotEqual: return "notEqual";
    case CfOperator::Greater: return "greaterThan";
    case CfOperator::Less: return "lessThan";
    case CfOperator::GreaterOrEqual: return "greaterThanOrEqual";
    case CfOperator::LessOrEqual: return "lessThanOrEqual";
  }
  return "between";
}

// The sheet, objects and scenarios attributes are always written as locked when protection is set.
// Only the per-action flags and the password vary.
void write_protection(std::string& out, const Sheet& sheet) {
  if (sheet.protection) {
    const SheetProtection& p = *sheet.protection;
    out += "<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\"";
    const std::pair<bool, std::string_view> flags[] = {
        {p.format_cells, "formatCells"},     {p.format_columns, "formatColumns"}, {p.format_rows, "formatRows"},
        {p.insert_columns, "insertColumns"}, {p.insert_rows, "insertRows"},       {p.delete_columns, "deleteColumns"},
        {p.delete_rows, "deleteRows"},       {p.sort, "sort"},                    {p.autofilter, "autoFilter"}};
    // The model stores what users are allowed to do, while each file attribute marks the action as
    // locked. An allowed action is therefore written as "0", and a forbidden one is left to the
    // attribute's default.
    for (const auto& [allowed, name] : flags) {
      if (allowed) out += fmt::format(" {}=\"0\"", name);
    }
    // The file attribute forbids selection when set, so it is written only when the model forbids
    // selecting those cells.
    if (!p.select_locked) out += " selectLockedCells=\"1\"";
    if (!p.select_unlocked) out += " selectUnlockedCells=\"1\"";
    // The older 64-bit hash has no form in the file: such a sheet stays protected without one.
    if (p.password) out += write_protection_hash(*p.password, "");
    out += "/>";
  }
  // Protected ranges are collected in a separate buffer so the wrapper is written only when at
  // least one range is written. This runs whether or not the sheet itself is protected. An edit
  // range with no cell ranges is skipped.
  std::string ranges;
  for (const EditRange& r : sheet.edit_ranges) {
    if (r.ranges.empty()) continue;
    ranges += "<protectedRange name=\"";
    xml::append_escaped_attr(ranges, r.title);
    ranges += "\" sqref=\"" + sqref_text(r.ranges) + "\"";
    if (r.password) ranges += write_protection_hash(*r.password, "");
    if (r.security_descriptor) {
      ranges += " securityDescriptor=\"";
      xml::append_escaped_attr(ranges, *r.security_descriptor);
      ranges += '"';
    }
    ranges += "/>";
  }
  if (!ranges.empty()) out += "<protectedRanges>" + ranges + "</protectedRanges>";
}

void write_sheet_filter(std::string& out, const Sheet& sheet, PackageParts& package) {
  if (!sheet.autofilter) return;
  const RangeRef& range = sheet.autofilter->range;
  for (const Table& t : sheet.tables) {
    // Any overlap counts, even one shared corner cell, and the first overlapping table stops the
    // sheet filter from being written.
    if (overlaps(range, t.range)) return;  // the table's own filter stands for it
  }
  out += write_auto_filter(range, sheet.autofilter->criteria, package.dxfs);
}

void write_merges(std::string& out, const Sheet& sheet) {
  size_t count = 0;
  // Single-cell merges (start equal to end) are dropped. The count comes first because the
  // attribute is written before the children. Both loops use the same test so the count matches
  // the written elements. For example, A1:B1 plus C3:C3 gives count 1.
  for (const RangeRef& m : sheet.merges) count += m.start != m.end;
  if (count == 0) return;
  out += fmt::format("<mergeCells count=\"{}\">", count);
  for (const RangeRef& m : sheet.merges) {
    if (m.start != m.end) out += "<mergeCell ref=\"" + m.fmt_a1() + "\"/>";
  }
  out += "</mergeCells>";
}

void write_validations(std::string& out, const Sheet& sheet) {
  size_t count = 0;
  // The count is taken before writing because it goes in the opening tag. Validations with no
  // ranges are dropped in both passes so the count matches.
  for (const Validation& v : sheet.validations) count += !v.ranges.empty();
  if (count == 0) return;
  out += fmt::format("<dataValidations count=\"{}\">", count);
  for (const Validation& v : sheet.validations) {
    if (!v.ranges.empty()) write_validation(out, v);
  }
  out += "</dataValidations>";
}

void write_hyperlinks(std::string& out, const Sheet& sheet, Relationships& rels) {
  std::string links;
  for (const auto& [at, link] : sheet.hyperlinks) {
    // The target is trimmed first, and a target that is blank after trimming writes no element.
    const std::string_view target = core::trim_white_space(link.target);
    if (target.empty()) continue;
    links += "<hyperlink ref=\"";
    append_a1(links, at.row, at.col);
    links += '"';
    // For an external target, the part before the first '#' goes into a relationship and the rest
    // becomes location. For example, "file:book.xlsx#Sheet2!A1" gives relationship target
    // "file:book.xlsx" and location "Sheet2!A1". A '#' at position 0 does not split.
    if (is_external_target(target, link.external)) {
      const size_t hash = target.find('#');
      const bool split = hash != std::string_view::npos && hash != 0;
      const std::string id = rels.add_external("hyperlink", split ? target.substr(0, hash) : target);
      links += " r:id=\"" + id + "\"";
      if (split) {
        links += " location=\"";
        xml::append_escaped_attr(links, target.substr(hash + 1));
        links += '"';
      }
    } else {
      // An internal target loses every leading '#'. The same escaped text serves as both location
      // and display, so "##Sheet2!A1" writes "Sheet2!A1" twice.
      std::string_view place = target;
      while (place.starts_with('#')) place.remove_prefix(1);
      const std::string escaped = xml::escape_attr(place);
      links += " location=\"" + escaped + "\" display=\"" + escaped + "\"";
    }
    if (link.tooltip) {
      links += " tooltip=\"";
      xml::append_escaped_attr(links, *link.tooltip);
      links += '"';
    }
    links += "/>";
  }
  // The wrapper is written only when at least one link survived the blank-target filter.
  if (!links.empty()) out += "<hyperlinks>" + links + "</hyperlinks>";
}

}  // namespace tabryn::xlsx::sheet_writer
