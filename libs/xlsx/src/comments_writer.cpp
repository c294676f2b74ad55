// A sheet's comments as three companion parts (the notes, the threaded conversations and the VML
// drawing that gives every note its shape) and the legacyDrawing element that points to the
// drawing; a sheet without comments gets its kept drawing back instead.
#include <map>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/kept_write.h"
#include "tabryn/xlsx/shared_rules.h"
#include "tabryn/xlsx/xml_write.h"
#include "book_parts.h"
#include "worksheet_parts.h"

namespace tabryn::xlsx::sheet_writer {

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kThreadedNamespace = "http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments";
constexpr std::string_view kCommentsType = "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
constexpr std::string_view kThreadedType = "application/vnd.ms-excel.threadedcomments+xml";
constexpr std::string_view kVmlType = "application/vnd.openxmlformats-officedocument.vmlDrawing";
constexpr std::string_view kThreadedRel = "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment";
constexpr uint32_t kShapeIdBlock = 1024;  // shape ids of one drawing: n * 1024 + 1 ...
// The length bounds sit alongside the pattern length, which is 19. A length shorter than the full
// pattern already fails, so kMinDateBytes never decides the result on its own.
constexpr size_t kMinDateBytes = 4;
constexpr size_t kMaxDateBytes = 40;
constexpr std::string_view kDatePattern = "DDDD-DD-DDTDD:DD:DD";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "2024-05-01T10:00:00" with an optional fraction and zone; a date without a time is no date here.
bool valid_date_text(std::string_view d) {
  // A bare date of 10 characters is shorter than the pattern and is rejected here.
  if (d.size() < kMinDateBytes || d.size() > kMaxDateBytes || d.size() < kDatePattern.size()) return false;
  for (size_t i = 0; i < kDatePattern.size(); ++i) {
    // Each 'D' in the pattern needs a digit at that position, and every other pattern character
    // must match exactly.
    if (kDatePattern[i] == 'D' ? !is_digit(d[i]) : d[i] != kDatePattern[i]) return false;
  }
  // After the pattern only digits and + - . : Z may follow. This admits fractions and zone offsets
  // but does not check their shape.
  for (char c : d.substr(kDatePattern.size())) {
    if (!is_digit(c) && c != '+' && c != '-' && c != '.' && c != ':' && c != 'Z') return false;
  }
  return true;
}

// Returns the package-wide index of a person name, adding the name the first time it is seen. An
// author used on several sheets therefore gets one index.
size_t person_of(PackageParts& package, const std::string& name) {
  if (const auto it = package.person_index.find(name); it != package.person_index.end()) return it->second;
  package.persons.push_back(name);
  package.person_index.emplace(name, package.persons.size() - 1);
  return package.persons.size() - 1;
}

std::string cell_a1(CellRef at) {
  std::string out;
  append_a1(out, at.row, at.col);
  return out;
}

// Flattens a comment and its replies into plain note text, with one reply per line in the form
// "author: text". For example, text "Check" with reply ("A", "ok") gives "Check\nA: ok".
std::string note_text(const Comment& c) {
  std::string out = c.text;
  for (const auto& [author, text] : c.replies) out += "\n" + author + ": " + text;
  return out;
}

std::string threaded_part(const Sheet& sheet, const std::map<CellRef, std::vector<std::string>>& ids,
                          PackageParts& package) {
  std::string out(kDeclaration);
  out += fmt::format("<ThreadedComments xmlns=\"{}\" xmlns:x=\"{}\">", kThreadedNamespace, kMainNamespace);
  for (const auto& [at, list] : ids) {
    const Comment& c = sheet.comments.at(at);
    const std::string ref = cell_a1(at);
    // Writes one threadedComment per id: index 0 is the comment itself and index k is reply k - 1.
    // The loop stops when either the ids or the replies run out.
    for (size_t k = 0; k < list.size() && k <= c.replies.size(); ++k) {
      const std::string& author = k == 0 ? c.author : c.replies[k - 1].first;
      const std::string& text = k == 0 ? c.text : c.replies[k - 1].second;
      out += "<threadedComment ref=\"" + ref + "\"";
      // dT is written only when a date exists at this position and passes valid_date_text.
      if (k < c.dates.size() && valid_date_text(c.dates[k])) out += " dT=\"" + xml::escape_attr(c.dates[k]) + "\"";
      out += " personId=\"" + book_parts::person_id(person_of(package, author)) + "\" id=\"" + list[k] + "\"";
      // Replies name the first id as their parent. Only the top comment can carry done="1", and
      // only when the thread is resolved.
      if (k > 0) {
        out += " parentId=\"" + list[0] + "\"";
      } else if (c.resolved) {
        out += " done=\"1\"";
      }
      out += "><text>" + xml::escape_text(text) + "</text></threadedComment>";
    }
  }
  out += "</ThreadedComments>";
  return out;
}

// Builds one note shape with id n * kShapeIdBlock + i + 1 and z-index i + 1; with n = 2 the first
// note is _x0000_s2049. For a note on B1 (r 0, c 1) the anchor reads 2, 15, 0, 2, 4, 15, 4, 16.
std::string vml_shape(size_t i, uint32_t n, CellRef at, bool visible) {
  const uint64_t r = at.row, c = at.col;
  return fmt::format(
      "<v:shape id=\"_x0000_s{}\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:59.25pt;"
      "margin-top:1.5pt;width:108pt;height:59.25pt;z-index:{};visibility:{}\" fillcolor=\"#ffffe1\" "
      "o:insetmode=\"auto\"><v:fill color2=\"#ffffe1\"/><v:shadow on=\"t\" color=\"black\" obscured=\"t\"/>"
      "<v:path o:connecttype=\"none\"/><v:textbox style=\"mso-direction-alt:auto\"><div style=\"text-align:left\">"
      "</div></v:textbox><x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/>"
      "<x:Anchor>{}, 15, {}, 2, {}, 15, {}, 16</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>{}</x:Row>"
      "<x:Column>{}</x:Column>{}</x:ClientData></v:shape>",
      uint64_t(n) * kShapeIdBlock + i + 1, i + 1, visible ? "visible" : "hidden", c + 1, r, c + 3, r + 4, r, c,
      visible ? "<x:Visible/>" : "");
}

// The idmap data is n, the same block number used for the shape ids, so each sheet's drawing uses
// its own id block.
std::string vml_notes(const Sheet& sheet, uint32_t n) {
  std::string out = fmt::format(
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" "
      "data=\"{}\"/></o:shapelayout><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
      "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" "
      "o:connecttype=\"rect\"/></v:shapetype>",
      n);
  size_t i = 0;
  // Shapes follow the iteration order of sheet.comments and are numbered from 0.
  for (const auto& [at, c] : sheet.comments) out += vml_shape(i++, n, at, c.visible);
  out += "</xml>";
  return out;
}

}  // namespace

void write_comments(std::string& out, const Sheet& sheet, size_t sheet_index, Relationships& rels,
                    const passthrough::KeptWriteContext& kept, PackageParts& package) {
  // A sheet without comments only re-emits a kept VML drawing, if there is one, followed by its
  // kept fragments.
  if (sheet.comments.empty()) {
    if (const auto id = passthrough::write_kept_vml(kept, rels, package)) out += "<legacyDrawing r:id=\"" + *id + "\"/>";
    out += passthrough::sheet_fragments_xml(kept);
    return;
  }
  // The package counter is pre-incremented, so the first sheet with comments gets 1. The number
  // names all three parts and sets the VML shape id block.
  const uint32_t n = ++package.comments_counter;

  std::map<CellRef, std::vector<std::string>> ids;
  // The same running counter is passed for every threaded comment on this sheet. Each comment asks
  // for one id for itself plus one per reply.
  uint64_t running = 0;
  for (const auto& [at, c] : sheet.comments) {
    if (c.threaded) ids[at] = threaded_comment_ids(uint32_t(sheet_index), running, c.replies.size() + 1);
  }

  std::vector<std::string> authors;
  std::unordered_map<std::string, size_t> author_index;
  std::vector<size_t> comment_author;
  // Authors are deduplicated in first-seen order, and comment_author records each comment's index
  // into authors. A threaded comment's author is "tc=" plus its first id rather than a name.
  for (const auto& [at, c] : sheet.comments) {
    const auto list = ids.find(at);
    std::string author = list != ids.end() ? "tc=" + list->second.front() : c.author;
    auto [it, added] = author_index.emplace(author, authors.size());
    if (added) authors.push_back(std::move(author));
    comment_author.push_back(it->second);
  }

  std::string notes(kDeclaration);
  // The mc and xr namespaces are declared only when threaded ids exist, because only then are
  // xr:uid attributes written.
  if (!ids.empty()) {
    notes += fmt::format(
        "<comments xmlns=\"{}\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "mc:Ignorable=\"xr\" xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\"><authors>",
        kMainNamespace);
  } else {
    notes += fmt::format("<comments xmlns=\"{}\"><authors>", kMainNamespace);
  }
  for (const std::string& a : authors) notes += "<author>" + xml::escape_text(a) + "</author>";
  notes += "</authors><commentList>";
  size_t i = 0;
  for (const auto& [at, c] : sheet.comments) {
    // i walks sheet.comments in the same order as the author loop above, so comment_author[i]
    // belongs to this comment.
    notes += fmt::format("<comment ref=\"{}\" authorId=\"{}\"", cell_a1(at), comment_author[i++]);
    if (const auto list = ids.find(at); list != ids.end()) {
      // A threaded comment's note carries its first id as xr:uid, the same id that the top
      // threadedComment uses.
      notes += " shapeId=\"0\" xr:uid=\"" + list->second.front() + "\"";
    }
    notes += "><text><r>" + xml::escape_cell_text(note_text(c)) + "</r></text></comment>";
  }
  notes += "</commentList></comments>";
  package.add_part(fmt::format("xl/comments{}.xml", n), kCommentsType, std::move(notes));

  // The threaded part is added, and related from the sheet, only when at least one comment is
  // threaded.
  if (!ids.empty()) {
    const std::string name = fmt::format("threadedComment{}.xml", n);
    package.add_part("xl/threadedComments/" + name, kThreadedType, threaded_part(sheet, ids, package));
    rels.add_uri(kThreadedRel, "../threadedComments/" + name);
  }

  package.add_default("vml", kVmlType);
  // The generated notes drawing is passed with the kept context to passthrough::write_vml_notes,
  // and that call's result is stored as the part.
  const std::string vml_name = fmt::format("xl/drawings/vmlDrawing{}.vml", n);
  package.add_part(vml_name, std::nullopt, passthrough::write_vml_notes(kept, vml_notes(sheet, n), vml_name, package));

  // The sheet gets relationships to both the notes and the drawing. Only the drawing's
  // relationship id goes into legacyDrawing.
  rels.add("comments", fmt::format("../comments{}.xml", n));
  const std::string vml_id = rels.add("vmlDrawing", fmt::format("../drawings/vmlDrawing{}.vml", n));
  out += "<legacyDrawing r:id=\"" + vml_id + "\"/>";
  out += passthrough::sheet_fragments_xml(kept);
}

}  // namespace tabryn::xlsx::sheet_writer
