// Kept chart sheets on save: whether each still fits the workbook (its name free, every sheet its
// charts read still there) and its entry in the workbook's sheet list.
#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "tabryn/core/text.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/kept_write.h"
#include "tabryn/xlsx/xml_tree.h"
#include "tabryn/xlsx/xml_write.h"
#include "utf8_util.h"

namespace tabryn::passthrough {
namespace {

// Sheet names are compared and written with at most 31 Unicode scalars.
constexpr size_t kSheetNameChars = 31;

// Sheet names are told apart by their first 31 characters, ASCII case ignored.
bool sheet_names_match(std::string_view a, std::string_view b) {
  return core::ascii_iequals(a.substr(0, core::utf8_offset_of_scalar(a, kSheetNameChars)),
                             b.substr(0, core::utf8_offset_of_scalar(b, kSheetNameChars)));
}

bool has_sheet_named(const Workbook& workbook, std::string_view name) {
  return std::ranges::any_of(workbook.sheets, [&](const auto& s) { return sheet_names_match(s->name, name); });
}

// Returns the first relationship with that id, or null.
const Relationship* part_rel_with_id(const KeptContent& kept, std::string_view id) {
  const auto it = std::ranges::find_if(kept.part_rels, [&](const Relationship& r) { return r.id == id; });
  return it == kept.part_rels.end() ? nullptr : &*it;
}

bool ends_unquoted_run(char c) { return c == ' ' || c == '!' || c == '\'' || c == '(' || c == ')' || c == ','; }

}  // namespace

// Visits in document order, because children are pushed in reverse. Each `f` element's trimmed
// text is collected, including `f` nested in other `f`, and empty ones are skipped.
void collect_formula_texts(const XmlElement& element, std::vector<std::string>& texts) {
  // Depth first with an explicit stack: the parser bounds the depth, but nothing here relies on it.
  std::vector<const XmlElement*> stack{&element};
  while (!stack.empty()) {
    const XmlElement* e = stack.back();
    stack.pop_back();
    if (e->name == "f") {
      const std::string_view text = xlsx_detail::trim_unicode_white_space(e->text);
      if (!text.empty()) texts.emplace_back(text);
    }
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) stack.push_back(&*it);
  }
}

// In "SUM(Data!B2,'Q 1'!C3)", "SUM" and "B2" are not followed by '!', so the result is {"Data", "Q
// 1"}. Inside quotes, '' stands for one quote. An unclosed quote ends the scan. Names starting
// with '[' are dropped.
std::vector<std::string> sheet_qualifiers(std::string_view formula) {
  std::vector<std::string> out;
  auto keep = [&](std::string name) {
    if (!name.empty() && name[0] != '[') out.push_back(std::move(name));
  };
  size_t i = 0;
  while (i < formula.size()) {
    if (formula[i] == '\'') {
      std::string name;
      size_t j = i + 1;
      bool closed = false;
      while (j < formula.size()) {
        if (formula[j] != '\'') {
          name += formula[j++];
        } else if (j + 1 < formula.size() && formula[j + 1] == '\'') {
          name += '\'';
          j += 2;
        } else {
          closed = true;
          break;
        }
      }
      // Everything after an unterminated quote is ignored, and the names found before it are kept.
      if (!closed) break;
      i = j + 1;  // after the closing quote
      if (i < formula.size() && formula[i] == '!' && !name.empty() && name[0] != '[') {
        out.push_back(std::move(name));
        ++i;
      }
      continue;
    }
    size_t j = i;
    while (j < formula.size() && !ends_unquoted_run(formula[j])) ++j;
    // A delimiter with no run before it is stepped over one character at a time.
    if (j == i) {
      ++i;
      continue;
    }
    if (j < formula.size() && formula[j] == '!' && formula[i] != '[') {
      keep(std::string(formula.substr(i, j - i)));
      i = j + 1;
    } else {
      i = j;
    }
  }
  return out;
}

// False when a workbook sheet already has the name, when the relationship is missing, or when any
// formula in a reachable part with "chart" in its content type names a sheet the workbook lacks.
// Parts that fail to parse add no formulas.
bool chart_sheet_writable(const Workbook& workbook, const KeptContent& kept, const KeptChartSheet& chart_sheet) {
  if (has_sheet_named(workbook, chart_sheet.name)) return false;
  const Relationship* rel = part_rel_with_id(kept, chart_sheet.rel_id);
  if (rel == nullptr) return false;
  const std::set<std::string> reached = reachable_parts(kept, *rel);
  std::vector<std::string> texts;
  for (const KeptPart& p : kept.parts) {
    if (part_not_in(reached, p) || p.content_type.find("chart") == std::string::npos || !p.data) continue;
    if (auto root = xml::parse_document(*p.data)) collect_formula_texts(*root, texts);
  }
  for (const std::string& text : texts) {
    for (const std::string& sheet : sheet_qualifiers(text)) {
      if (!has_sheet_named(workbook, sheet)) return false;
    }
  }
  return true;
}

void names_reachable_from_chart_sheets(std::set<std::string>& names, std::span<const KeptChartSheet> chart_sheets,
                                       const KeptContent& kept) {
  for (const KeptChartSheet& c : chart_sheets) {
    // Chart sheets whose relationship is missing add nothing.
    if (const Relationship* rel = part_rel_with_id(kept, c.rel_id)) names.merge(reachable_parts(kept, *rel));
  }
}

std::optional<KeptChartSheet> remap_chart_sheet(const std::map<std::string, std::string>& ids,
                                                const KeptChartSheet& chart_sheet) {
  const auto it = ids.find(chart_sheet.rel_id);
  // A chart sheet whose old relationship id has no new id is dropped.
  if (it == ids.end()) return std::nullopt;
  KeptChartSheet out = chart_sheet;
  out.rel_id = it->second;
  return out;
}

// An ordinary call writes the chart sheets whose `position` equals `position`. The final call
// writes every one at or past it. Sheet ids run on from `next_id`, and the next unused id is
// returned: with 4 and two entries, ids 4 and 5 are written and 6 is returned.
std::pair<std::string, uint32_t> write_chart_sheet_entries(std::span<const KeptChartSheet> chart_sheets,
                                                           size_t position, bool final_call, uint32_t next_id) {
  std::string out;
  for (const KeptChartSheet& c : chart_sheets) {
    if (final_call ? c.position < position : c.position != position) continue;
    const std::string_view name(c.name.data(), core::utf8_offset_of_scalar(c.name, kSheetNameChars));
    out += "<sheet name=\"";
    xml::append_escaped_attr(out, name);
    out += fmt::format("\" sheetId=\"{}\"", next_id++);
    // State 0 writes no attribute, 1 writes hidden, and any other value writes veryHidden.
    if (c.state == 1) {
      out += " state=\"hidden\"";
    } else if (c.state != 0) {
      out += " state=\"veryHidden\"";
    }
    out += " r:id=\"";
    xml::append_escaped_attr(out, c.rel_id);
    out += "\"/>";
  }
  return {std::move(out), next_id};
}

}  // namespace tabryn::passthrough
