// Tables, hyperlinks, notes, threaded comments and sparklines of a worksheet.
#include "tabryn/xlsx/sheet_objects_read.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/xlsx/formula_text.h"
#include "tabryn/xlsx/protection_read.h"
#include "tabryn/xlsx/reader_ops.h"
#include "tabryn/xlsx/shared_lookups.h"
#include "tabryn/xlsx/styles_read.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::xlsx {

namespace {

// Bounds the recursion of apply_vml_note_visibility through nested VML elements.
constexpr size_t kMaxVmlDepth = 256;

// Matching is exact and case-sensitive. Unknown and empty names give nullopt, which callers treat
// as no totals function.
std::optional<TotalsFunc> totals_func(std::string_view name) {
  static constexpr std::pair<std::string_view, TotalsFunc> kFuncs[] = {
      {"average", TotalsFunc::Average}, {"count", TotalsFunc::Count}, {"countNums", TotalsFunc::CountNums},
      {"max", TotalsFunc::Max},         {"min", TotalsFunc::Min},     {"sum", TotalsFunc::Sum},
      {"stdDev", TotalsFunc::StdDev},   {"var", TotalsFunc::Var},     {"custom", TotalsFunc::Custom},
  };
  for (const auto& [n, f] : kFuncs) {
    if (n == name) return f;
  }
  return std::nullopt;
}

// Trims before parsing, so whitespace around the number does not make it fail.
std::optional<uint32_t> parse_u32_plain(std::string_view s) {
  s = core::trim_white_space(s);
  return xml::parse_u32(s);
}

// Authors are indexed by their position in the authors list. An authorId outside that list leaves
// the author empty.
void read_notes(const XmlElement& root, Sheet& sheet) {
  std::vector<std::string> authors;
  if (const XmlElement* a = root.child("authors")) {
    for (const XmlElement& c : a->children) {
      if (c.name == "author") authors.push_back(c.text);
    }
  }
  const XmlElement* list = root.child("commentList");
  if (list == nullptr) return;
  for (const XmlElement& c : list->children) {
    if (c.name != "comment") continue;
    const auto ref = c.attr("ref");
    const auto cell = ref ? CellRef::parse(*ref) : std::nullopt;
    // Comments whose ref is missing or does not parse are skipped.
    if (!cell) continue;
    Comment note;
    if (const auto id = c.attr_u32("authorId"); id && *id < authors.size()) note.author = authors[*id];
    if (const XmlElement* t = c.child("text")) note.text = xml::string_item_text(*t);
    // An "author:" prefix is stripped, plus one newline after it. Author "Reviewer" with text
    // "Reviewer:\nCheck" gives "Check". A later comment on the same cell replaces an earlier one.
    if (!note.author.empty() && note.text.starts_with(note.author + ":")) {
      note.text.erase(0, note.author.size() + 1);
      if (!note.text.empty() && note.text.front() == '\n') note.text.erase(0, 1);
    }
    sheet.comments[*cell] = std::move(note);
  }
}

// Works in two passes. Top-level comments are stored and their ids are mapped to cells. Replies
// are buffered and attached only after the loop, so a reply listed before its parent still finds
// it.
void read_threaded(const XlsxReadContext& context, const XmlElement& root, Sheet& sheet) {
  struct Reply {
    std::string parent;
    std::string author;
    std::string text;
    std::string date;
  };
  std::unordered_map<std::string, CellRef> threads;
  std::vector<Reply> replies;
  for (const XmlElement& c : root.children) {
    if (c.name != "threadedComment") continue;
    const auto ref = c.attr("ref");
    const auto cell = ref ? CellRef::parse(*ref) : std::nullopt;
    if (!cell) continue;
    std::string author;
    if (const auto person = c.attr("personId")) {
      // A personId missing from context.persons leaves the author empty rather than skipping the
      // comment.
      if (const auto it = context.persons.find(std::string(*person)); it != context.persons.end()) author = it->second;
    }
    const XmlElement* t = c.child("text");
    std::string text = t != nullptr ? t->text : std::string();
    std::string date(c.attr("dT").value_or(""));
    if (const auto parent = c.attr("parentId")) {
      replies.push_back(Reply{std::string(*parent), std::move(author), std::move(text), std::move(date)});
      continue;
    }
    if (const auto id = c.attr("id")) threads[std::string(*id)] = *cell;
    Comment comment;
    comment.author = std::move(author);
    comment.text = std::move(text);
    comment.threaded = true;
    comment.resolved = c.attr_bool("done").value_or(false);
    if (!date.empty()) comment.dates.push_back(std::move(date));
    // A threaded comment replaces any note already stored at the same cell.
    sheet.comments[*cell] = std::move(comment);
  }
  for (Reply& r : replies) {
    const auto thread = threads.find(r.parent);
    // Replies whose parent id is unknown, or whose thread cell no longer holds a comment, are
    // dropped.
    if (thread == threads.end()) continue;
    const auto it = sheet.comments.find(thread->second);
    if (it == sheet.comments.end()) continue;
    Comment& c = it->second;
    if (!r.date.empty()) {
      while (c.dates.size() < c.replies.size() + 1) c.dates.emplace_back();
      c.dates.push_back(std::move(r.date));
    }
    c.replies.emplace_back(std::move(r.author), std::move(r.text));
  }
}

}  // namespace

TableColumn read_table_column(const XmlElement& element) {
  TableColumn col;
  // Column names may carry escapes in the file's _xHHHH_ form, which decode_x_escapes turns back
  // into characters.
  col.name = xml::decode_x_escapes(element.attr("name").value_or(""));
  const auto func = totals_func(element.attr("totalsRowFunction").value_or(""));
  col.totals = func.value_or(TotalsFunc::None);
  // For a custom function, totals_label holds the converted totalsRowFormula. For any other
  // function it holds the plain totalsRowLabel text.
  if (func == TotalsFunc::Custom) {
    if (const XmlElement* f = element.child("totalsRowFormula")) {
      col.totals_label = formula_from_file(core::trim_white_space(f->text));
    }
  } else if (const auto label = element.attr("totalsRowLabel")) {
    col.totals_label = std::string(*label);
  }
  if (const XmlElement* f = element.child("calculatedColumnFormula")) {
    col.formula = formula_from_file(core::trim_white_space(f->text));
  }
  if (const auto u = element.attr("uniqueName")) col.unique_name = std::string(*u);
  if (const XmlElement* x = element.child("xmlColumnPr")) {
    const auto map_id = x->attr_u32("mapId");
    const auto xpath = x->attr("xpath");
    // The XML mapping is kept only when both mapId and xpath are present. The data type defaults
    // to "string".
    if (map_id && xpath) {
      col.xml = XmlColumnPr{*map_id, std::string(*xpath), std::string(x->attr("xmlDataType").value_or("string")),
                            x->attr_bool("denormalized").value_or(false)};
    }
  }
  return col;
}

std::expected<void, XlsxError> read_table_parts(XlsxReadContext& context, std::span<const Relationship> rels,
                                                const XmlElement& table_parts, Sheet& sheet) {
  for (const XmlElement& part : table_parts.children) {
    if (part.name != "tablePart") continue;
    const auto id = part.attr("id");
    const auto rel = id ? find_relationship_by_id(rels, *id) : std::nullopt;
    if (!rel) continue;
    auto root = require_part(context, rel->target);
    // A failure to read a table part aborts the whole read. A part that comes back empty, or a
    // table without a valid ref, is only skipped.
    if (!root) return std::unexpected(std::move(root.error()));
    if (!*root) continue;
    const XmlElement& t = **root;
    const auto ref = t.attr("ref");
    const auto range = ref ? RangeRef::parse(*ref) : std::nullopt;
    if (!range) continue;
    Table table;
    if (const auto d = t.attr("displayName")) {
      // displayName wins over name, and "Table" is used when both are missing.
      table.name = std::string(*d);
    } else {
      table.name = std::string(t.attr("name").value_or("Table"));
    }
    table.range = *range;
    // A missing headerRowCount means a header row; only an explicit 0 turns it off.
    table.header_row = t.attr_u32("headerRowCount") != std::optional<uint32_t>(0);
    table.totals_row = t.attr_u32("totalsRowCount").value_or(0) != 0;
    if (const XmlElement* cols = t.child("tableColumns")) {
      for (const XmlElement& c : cols->children) {
        if (c.name == "tableColumn") table.columns.push_back(read_table_column(c));
      }
    }
    if (const XmlElement* info = t.child("tableStyleInfo")) {
      table.style = std::string(info->attr("name").value_or(""));
      table.banded_rows = info->attr_bool("showRowStripes").value_or(false);
      table.banded_cols = info->attr_bool("showColumnStripes").value_or(false);
      table.first_col = info->attr_bool("showFirstColumn").value_or(false);
      table.last_col = info->attr_bool("showLastColumn").value_or(false);
    }
    if (const XmlElement* af = t.child("autoFilter")) {
      // The filter button is set whenever an autoFilter element exists, even if its criteria fail
      // to read.
      table.filter_button = true;
      if (auto f = read_auto_filter(context, *af)) table.filter = std::move(f->criteria);
    }
    if (t.attr("tableType") == "xml") {
      table.table_type = "xml";
      table.connection_id = t.attr_u32("connectionId");
    }
    table.id = context.next_object_id;
    // Ids are handed out in reading order and stop growing at the uint32 maximum, so tables read
    // after that all share that id.
    if (context.next_object_id != std::numeric_limits<uint32_t>::max()) ++context.next_object_id;
    sheet.tables.push_back(std::move(table));
  }
  return {};
}

void read_hyperlinks(XlsxReadContext& context, std::span<const Relationship> rels, const XmlElement& hyperlinks,
                     Sheet& sheet) {
  // Counts cells across all hyperlinks of the sheet for the kMaxHyperlinkCells cap.
  uint64_t stored = 0;
  for (const XmlElement& h : hyperlinks.children) {
    if (h.name != "hyperlink") continue;
    const auto ref = h.attr("ref");
    const auto range = ref ? RangeRef::parse(*ref) : std::nullopt;
    if (!range) continue;
    std::string target_part;
    if (const auto id = h.attr("id")) {
      if (const auto rel = find_relationship_by_id(rels, *id)) target_part = rel->target;
    }
    std::string_view location = h.attr("location").value_or("");
    std::string target;
    if (!location.empty()) {
      if (!target_part.empty()) {
        // With both a relationship target and a location, the location becomes a fragment of the
        // target.
        target = target_part + "#" + std::string(location);
      } else {
        while (!location.empty() && location.front() == '#') location.remove_prefix(1);
        target = std::string(location);
      }
    } else {
      target = target_part;
    }
    if (target.empty()) continue;
    // The link counts as external exactly when it came through a relationship.
    Hyperlink link{target, std::nullopt, !target_part.empty()};
    if (const auto tip = h.attr("tooltip")) link.tooltip = std::string(*tip);
    for (uint32_t r = range->start.row; r <= range->end.row; ++r) {
      for (uint32_t c = range->start.col; c <= range->end.col; ++c) {
        // At the cap a warning is recorded and reading stops. Later cells and all later hyperlink
        // elements are dropped.
        if (stored == kMaxHyperlinkCells) {
          warnings_push(context.warnings, fmt::format("sheet \"{}\": hyperlinks past the first {} cells were dropped",
                                                      sheet.name, kMaxHyperlinkCells));
          return;
        }
        // The same link is copied to every cell of its range, and a later link on a cell replaces
        // an earlier one.
        sheet.hyperlinks[{r, c}] = link;
        ++stored;
      }
    }
  }
}

void apply_vml_note_visibility(const XmlElement& root, Sheet& sheet, size_t depth) {
  if (depth > kMaxVmlDepth) return;
  for (const XmlElement& c : root.children) {
    // Non-shape elements are searched recursively. Shapes are not searched further down.
    if (c.name != "shape") {
      apply_vml_note_visibility(c, sheet, depth + 1);
      continue;
    }
    const XmlElement* data = c.child("ClientData");
    // Only note shapes with a Visible child count.
    if (data == nullptr || data->attr("ObjectType") != "Note" || data->child("Visible") == nullptr) continue;
    const XmlElement* row = data->child("Row");
    const XmlElement* col = data->child("Column");
    const auto r = row != nullptr ? parse_u32_plain(row->text) : std::nullopt;
    const auto k = col != nullptr ? parse_u32_plain(col->text) : std::nullopt;
    if (!r || !k) continue;
    // Row and Column are used as the comment's cell key exactly as read. Threaded comments never
    // become visible this way.
    const auto it = sheet.comments.find({*r, *k});
    if (it != sheet.comments.end() && !it->second.threaded) it->second.visible = true;
  }
}

std::expected<void, XlsxError> read_comment_parts(XlsxReadContext& context, std::span<const Relationship> rels,
                                                  Sheet& sheet) {
  // Notes are read before threaded comments, so a threaded comment wins on a cell that has both.
  for (const Relationship& r : rels) {
    if (r.rel_type != "comments") continue;
    auto root = require_part(context, r.target);
    if (!root) return std::unexpected(std::move(root.error()));
    if (*root) read_notes(**root, sheet);
  }
  for (const Relationship& r : rels) {
    if (r.rel_type != "threadedComment") continue;
    auto root = require_part(context, r.target);
    if (!root) return std::unexpected(std::move(root.error()));
    if (*root) read_threaded(context, **root, sheet);
  }
  // VML only affects existing comments, so it is not read when there are none.
  if (sheet.comments.empty()) return {};
  for (const Relationship& r : rels) {
    if (r.rel_type != "vmlDrawing") continue;
    auto root = package::read_xml_part(context.package, r.target);
    // Unlike the comment parts, VML read failures are ignored rather than returned.
    if (root && *root) apply_vml_note_visibility(**root, sheet);
  }
  return {};
}

void read_sparkline_groups(const XlsxReadContext& context, const XmlElement& groups, Sheet& sheet) {
  for (const XmlElement& g : groups.children) {
    if (g.name != "sparklineGroup") continue;
    const auto type = g.attr("type");
    // A missing or unknown type gives a line sparkline.
    const SparklineKind kind = type == "stacked" ? SparklineKind::WinLoss
                               : type == "column" ? SparklineKind::Column
                                                  : SparklineKind::Line;
    Color color;
    // Without colorSeries, the sparkline keeps a default-constructed Color.
    if (const XmlElement* c = g.child("colorSeries")) color = read_color(*c, context.indexed_colors);
    const bool markers = g.attr_bool("markers").value_or(false);
    const XmlElement* list = g.child("sparklines");
    if (list == nullptr) continue;
    for (const XmlElement& s : list->children) {
      if (s.name != "sparkline") continue;
      const XmlElement* f = s.child("f");
      const XmlElement* sq = s.child("sqref");
      if (sq == nullptr) continue;
      const auto p = core::parse_cell_prefix(core::trim_white_space(sq->text));
      // sqref must be exactly one cell with nothing after it. A sparkline without f keeps an empty
      // source.
      if (!p || !p->rest.empty()) continue;
      sheet.sparklines.push_back(Sparkline{{p->row, p->col},
                                           f != nullptr ? std::string(core::trim_white_space(f->text)) : std::string(),
                                           kind, color, markers});
    }
  }
}

}  // namespace tabryn::xlsx
