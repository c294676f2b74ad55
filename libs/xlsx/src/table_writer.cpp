// The table parts of a worksheet and its tableParts element. Table numbers run across the save;
// names are made unique within one sheet.
#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/formula_text.h"
#include "tabryn/xlsx/shared_rules.h"
#include "tabryn/xlsx/sheet_element_writers.h"
#include "tabryn/xlsx/xml_write.h"
#include "worksheet_parts.h"

namespace tabryn::xlsx::sheet_writer {

namespace {

// Writes one part per table, each with a relationship from the sheet, and appends to out the
// tableParts element that lists them. write_tables walks the sheet's tables, takes the next number
// from the package-wide counter and picks a name with table_name. It then renders the part with
// table_xml, which adds the autoFilter, the columns and the style info.
constexpr std::string_view kTableType = "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
constexpr std::string_view kDefaultTableStyle = "TableStyleMedium2";

// The first character must be an ASCII letter, underscore, backslash or an alphabetic code point
// from 0xAA up; (first | 0x20) folds ASCII capitals to lower case for the range test. A name that
// parses entirely as a cell reference, such as "AB12", is rejected, while "AB12x" leaves a rest
// and passes.
bool usable_table_name(std::string_view name) {
  if (name.empty()) return false;
  size_t i = 0;
  const char32_t first = core::utf8_next(name, i);
  const bool first_ok = (first < 0x80 && ((first | 0x20) >= 'a' && (first | 0x20) <= 'z')) || first == '_' ||
                        first == '\\' || (first >= 0xAA && core::is_alphabetic(first));
  if (!first_ok) return false;
  const auto cell = core::parse_cell_prefix(name);
  return !(cell && cell->rest.empty());
}

// Falls back to Table followed by the table's number, then appends 2, 3, and so on until the name
// is unused ignoring ASCII case. With "Sales" taken, "sales" becomes "sales2". The lower-cased
// result is recorded so later tables avoid it.
std::string table_name(const Table& t, uint32_t number, std::unordered_set<std::string>& used) {
  std::string base = sanitize_table_name(t.name);
  if (!usable_table_name(base)) base = fmt::format("Table{}", number);
  std::string name = base;
  for (uint64_t n = 2; used.contains(core::ascii_lower(name)); ++n) name = fmt::format("{}{}", base, n);
  used.insert(core::ascii_lower(name));
  return name;
}

std::string_view totals_function(TotalsFunc f) {
  switch (f) {
    case TotalsFunc::None: return "";
    case TotalsFunc::Average: return "average";
    case TotalsFunc::Count: return "count";
    case TotalsFunc::CountNums: return "countNums";
    case TotalsFunc::Max: return "max";
    case TotalsFunc::Min: return "min";
    case TotalsFunc::Sum: return "sum";
    case TotalsFunc::StdDev: return "stdDev";
    case TotalsFunc::Var: return "var";
    case TotalsFunc::Custom: return "custom";
  }
  return "";
}

// Ids are 1-based positions. When there are more names than columns, col is null and only the id
// and name are written.
void write_table_column(std::string& out, const Table& t, size_t i, const std::string& name) {
  const TableColumn* col = i < t.columns.size() ? &t.columns[i] : nullptr;
  out += fmt::format("<tableColumn id=\"{}\"", i + 1);
  if (col && col->unique_name) out += " uniqueName=\"" + xml::escape_attr(*col->unique_name) + "\"";
  out += " name=\"" + xml::escape_attr(xml::encode_x_escapes(name)) + "\"";
  // A totals function suppresses the label; for Custom the label text is the totals formula and
  // goes into totalsRowFormula below.
  if (col && t.totals_row) {
    if (col->totals == TotalsFunc::None) {
      if (col->totals_label) out += " totalsRowLabel=\"" + xml::escape_attr(*col->totals_label) + "\"";
    } else {
      out += fmt::format(" totalsRowFunction=\"{}\"", totals_function(col->totals));
    }
  }
  std::string children;
  if (col) {
    if (col->formula && !col->formula->empty()) {
      children += "<calculatedColumnFormula>" + xml::escape_text(formula_to_file(*col->formula)) +
                  "</calculatedColumnFormula>";
    }
    if (col->totals == TotalsFunc::Custom && t.totals_row && col->totals_label) {
      children += "<totalsRowFormula>" + xml::escape_text(formula_to_file(*col->totals_label)) + "</totalsRowFormula>";
    }
    if (col->xml) {
      children += fmt::format("<xmlColumnPr mapId=\"{}\" xpath=\"{}\"", col->xml->map_id, xml::escape_attr(col->xml->xpath));
      if (col->xml->denormalized) children += " denormalized=\"1\"";
      children += " xmlDataType=\"" + xml::escape_attr(col->xml->data_type) + "\"/>";
    }
  }
  if (children.empty()) {
    out += "/>";
  } else {
    out += ">" + children + "</tableColumn>";
  }
}

std::string table_xml(const Table& t, uint32_t number, const std::string& name, PackageParts& package) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  // The same escaped name serves as both name and displayName.
  const std::string escaped = xml::escape_attr(name);
  out += fmt::format(" id=\"{}\" name=\"{}\" displayName=\"{}\" ref=\"{}\"", number, escaped, escaped, t.range.fmt_a1());
  if (!t.header_row) out += " headerRowCount=\"0\"";
  // Without a totals row the count attribute is omitted and totalsRowShown="0" is written instead.
  out += t.totals_row ? " totalsRowCount=\"1\"" : " totalsRowShown=\"0\"";
  if (t.table_type) out += " tableType=\"" + xml::escape_attr(*t.table_type) + "\"";
  if (t.connection_id) out += fmt::format(" connectionId=\"{}\"", *t.connection_id);
  out += '>';
  // With a totals row the filter drops the last row, e.g. A1:C10 filters A1:C9. The corners are
  // then ordered so start is the top-left even if the stored range runs backwards.
  if (t.header_row && t.filter_button) {
    RangeRef filter = t.range;
    if (t.totals_row && filter.end.row > filter.start.row) --filter.end.row;
    const RangeRef ordered{{std::min(filter.start.row, filter.end.row), std::min(filter.start.col, filter.end.col)},
                           {std::max(filter.start.row, filter.end.row), std::max(filter.start.col, filter.end.col)}};
    // write_auto_filter receives package.dxfs, so formats used by the filter join the package's
    // differential format list.
    out += write_auto_filter(ordered, t.filter, package.dxfs);
  }
  // The column count follows table_column_names, not t.columns.
  const std::vector<std::string> names = table_column_names(t);
  out += fmt::format("<tableColumns count=\"{}\">", names.size());
  for (size_t i = 0; i < names.size(); ++i) write_table_column(out, t, i, names[i]);
  out += "</tableColumns>";
  out += fmt::format(
      "<tableStyleInfo name=\"{}\" showFirstColumn=\"{}\" showLastColumn=\"{}\" showRowStripes=\"{}\" "
      "showColumnStripes=\"{}\"/></table>",
      t.style.empty() ? std::string(kDefaultTableStyle) : xml::escape_attr(t.style), int(t.first_col),
      int(t.last_col), int(t.banded_rows), int(t.banded_cols));
  return out;
}

}  // namespace

void write_tables(std::string& out, const Sheet& sheet, Relationships& rels, PackageParts& package) {
  // The used-name set is local, so names are unique only within this sheet, while numbers from
  // package.table_counter run across every sheet and keep part paths distinct.
  std::unordered_set<std::string> used;
  std::string parts;
  size_t count = 0;
  for (const Table& t : sheet.tables) {
    if (t.totals_row && t.range.start.row == t.range.end.row) continue;  // its only row would be the totals
    // The counter advances only for tables that are written, so skipped tables leave no gap in
    // part names.
    const uint32_t number = ++package.table_counter;
    const std::string name = table_name(t, number, used);
    package.add_part(fmt::format("xl/tables/table{}.xml", number), kTableType, table_xml(t, number, name, package));
    const std::string id = rels.add("table", fmt::format("../tables/table{}.xml", number));
    parts += "<tablePart r:id=\"" + id + "\"/>";
    ++count;
  }
  // No tableParts element is written when no table was kept.
  if (count != 0) out += fmt::format("<tableParts count=\"{}\">{}</tableParts>", count, parts);
}

}  // namespace tabryn::xlsx::sheet_writer
