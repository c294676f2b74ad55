// The kept legacy VML drawing of a sheet (form controls, embedded objects and their pictures): its
// note shapes taken out when read, and on save stored alone or merged with the notes' drawing.
#include <fmt/format.h>

#include <algorithm>

#include "tabryn/xlsx/kept_write.h"
#include "utf8_util.h"

namespace tabryn::passthrough {
namespace {

constexpr std::string_view kVmlType = "application/vnd.openxmlformats-officedocument.vmlDrawing";
constexpr std::string_view kShapeMarker = "_x0000_s";
constexpr std::string_view kShapeIdStart = "id=\"_x0000_s";
constexpr std::string_view kNoteShapeType = "id=\"_x0000_t202\"";
constexpr std::string_view kXmlEnd = "</xml>";
constexpr uint64_t kShapesPerBlock = 1024;
constexpr size_t kMaxShapeDigits = 18;  // 18 digits never overflow 64 bits

}  // namespace

// Returns the byte range [start, end) of every v:shape element in document order, whether
// self-closing or closed by its end tag. The scan stops at the first start tag with no '>' or the
// first shape with no "</v:shape>", so shapes after that point are not listed. For example, in
// `<v:shapetype/><v:shape id="a"/>` only the second element is listed.
std::vector<std::pair<size_t, size_t>> find_vml_shapes(std::string_view vml) {
  constexpr std::string_view kOpen = "<v:shape";
  constexpr std::string_view kClose = "</v:shape>";
  std::vector<std::pair<size_t, size_t>> out;
  size_t from = 0;
  while (true) {
    const size_t start = vml.find(kOpen, from);
    if (start == std::string_view::npos) break;
    size_t after = start + kOpen.size();
    // "<v:shapetype" and the like are other elements.
    bool shape = after < vml.size() && (vml[after] == '/' || vml[after] == '>');
    if (!shape && after < vml.size()) {
      size_t i = after;
      shape = xlsx_detail::is_unicode_white_space(xlsx_detail::utf8_decode_at(vml, i));
    }
    if (!shape) {
      // The search resumes just past the prefix and not past the whole tag, so a shape that
      // directly follows a shapetype is still found.
      from = after;
      continue;
    }
    const size_t tag_end = vml.find('>', after);
    if (tag_end == std::string_view::npos) break;
    // tag_end is at least `after`, so tag_end - 1 is never before the prefix's last byte, and the
    // check cannot read before the string.
    if (vml[tag_end - 1] == '/') {
      out.emplace_back(start, tag_end + 1);
      from = tag_end + 1;
      continue;
    }
    const size_t close = vml.find(kClose, tag_end);
    if (close == std::string_view::npos) break;
    out.emplace_back(start, close + kClose.size());
    from = close + kClose.size();
  }
  return out;
}

// Copies the drawing byte for byte except the shapes whose text contains ObjectType="Note". The
// listed shapes are ascending and do not overlap, so `at` only moves forward. For example, with a
// note at [10, 50) and another shape at [60, 90), the output is bytes [0, 10) followed by [50,
// end).
std::string remove_note_shapes(std::string_view vml) {
  std::string out;
  size_t at = 0;
  for (const auto& [start, end] : find_vml_shapes(vml)) {
    if (vml.substr(start, end - start).find("ObjectType=\"Note\"") == std::string_view::npos) continue;
    out.append(vml.substr(at, start - at));
    at = end;
  }
  out.append(vml.substr(at));
  return out;
}


// Reads the decimal digits that start at offset, stopping at the first non-digit, the end of the
// text or the 18th digit. Any further digits are ignored. For example, `_x0000_s1025"` read at the
// digits gives 1025. An offset at or past the end, or a non-digit there, gives nullopt.
std::optional<uint64_t> shape_number_after(std::string_view vml, size_t offset) {
  uint64_t n = 0;
  size_t digits = 0;
  while (digits < kMaxShapeDigits && offset + digits < vml.size() && vml[offset + digits] >= '0' &&
         vml[offset + digits] <= '9') {
    n = n * 10 + uint64_t(vml[offset + digits] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return n;
}

// Writes the relationships part beside part_name, at folder/_rels/file.rels as split by
// split_part_name, or at _rels/file.rels at the root. Nothing is written when there are no
// relationships. kept_rels_xml leaves out internal targets that are absent from new_names.
void write_vml_rels(const KeptWriteContext& context, std::span<const Relationship> rels, std::string_view part_name,
                    PackageParts& package) {
  if (rels.empty()) return;
  const auto [folder, file] = package::split_part_name(part_name);
  const std::string name =
      folder.empty() ? fmt::format("_rels/{}.rels", file) : fmt::format("{}/_rels/{}.rels", folder, file);
  package.add_part(name, std::nullopt, kept_rels_xml(rels, context.new_names));
}

// Used when the sheet's VML drawing is written alone. The drawing is stored under a name from
// kept_part_name, its relationships beside it, and a vmlDrawing relationship is added with an
// absolute target. Returns that relationship's id, or nullopt when nothing was kept.
std::optional<std::string> write_kept_vml(const KeptWriteContext& context, Relationships& rels,
                                          PackageParts& package) {
  if (!context.kept || !context.kept->vml_drawing) return std::nullopt;
  const KeptPart& drawing = *context.kept->vml_drawing;
  const std::string name = kept_part_name(package, drawing.path);
  package.add_shared_part(name, kVmlType, drawing.data);
  write_vml_rels(context, drawing.rels, name, package);
  return rels.add("vmlDrawing", "/" + name);
}

// Merges the sheet's notes drawing into the kept drawing. The result is the kept text up to its
// last "</xml>", with ",block" added to the first o:idmap data list. After that come the notes'
// first shapetype (only when the kept text lacks the note shapetype id) and every notes shape,
// renumbered into a fresh block. Other notes markup outside those elements is not copied. The kept
// relationships are written beside part_name, the name the merged drawing is saved under.
std::string write_vml_notes(const KeptWriteContext& context, std::string notes, std::string_view part_name,
                            PackageParts& package) {
  if (!context.kept || !context.kept->vml_drawing) return notes;
  const KeptPart& drawing = *context.kept->vml_drawing;
  write_vml_rels(context, drawing.rels, part_name, package);
  // With no kept bytes, head is empty and tail is "</xml>", so the result is the inserted notes
  // followed by the closing root tag.
  const std::string_view kept = drawing.data ? std::string_view(*drawing.data) : std::string_view();
  // A kept drawing that never closes its root is merged as if it ended there: dropping it would
  // lose the sheet's controls.
  const size_t close = kept.rfind(kXmlEnd);
  const std::string_view head = close == std::string_view::npos ? kept : kept.substr(0, close);
  const std::string_view tail = close == std::string_view::npos ? kXmlEnd : kept.substr(close);

  // The notes take a block of shape numbers after every block the kept shapes use.
  std::optional<uint64_t> largest;
  // Every "_x0000_s" followed by digits counts, wherever it appears in the kept text. Restarting
  // at at + 1 also catches overlapping occurrences.
  for (size_t at = kept.find(kShapeMarker); at != std::string_view::npos; at = kept.find(kShapeMarker, at + 1)) {
    if (const auto n = shape_number_after(kept, at + kShapeMarker.size())) largest = std::max(largest.value_or(0), *n);
  }
  // Block b covers numbers b × 1024 up to b × 1024 + 1023. For example, a largest number of 1025
  // lies in block 1, so the notes take block 2. With no numbered shape the notes take block 1.
  const uint64_t block = largest ? *largest / kShapesPerBlock + 1 : 1;

  std::string inserted;
  if (kept.find(kNoteShapeType) == std::string_view::npos) {
    const size_t type = notes.find("<v:shapetype");
    const size_t type_end = type == std::string::npos ? type : notes.find("</v:shapetype>", type);
    // 14 is the length of "</v:shapetype>", so the copy runs through the closing tag. Only the
    // first shapetype of the notes is taken.
    if (type_end != std::string::npos) inserted.append(notes, type, type_end + 14 - type);
  }
  uint64_t index = 0;
  for (const auto& [start, end] : find_vml_shapes(notes)) {
    const std::string_view shape = std::string_view(notes).substr(start, end - start);
    // Every notes shape advances the index, including one copied unchanged below, so each number
    // follows the shape's position in the notes. For example, the first shape in block 2 becomes
    // `_x0000_s2049`.
    ++index;
    const size_t id = shape.find(kShapeIdStart);
    // The 4 skipped bytes are `id="`.
    const size_t value = id == std::string_view::npos ? id : id + 4;  // at "_x0000_s", after the opening quote
    const size_t quote = id == std::string_view::npos ? id : shape.find('"', value);
    // A shape with no such id, or no closing quote after it, is copied unchanged.
    if (quote == std::string_view::npos) {
      inserted += shape;
      continue;
    }
    inserted += shape.substr(0, value);
    inserted += fmt::format("{}{}", kShapeMarker, block * kShapesPerBlock + index);
    inserted += shape.substr(quote);
  }

  std::string out;
  // The 24 extra bytes leave room for the ",block" text added to the idmap.
  out.reserve(head.size() + inserted.size() + tail.size() + 24);
  // Only the first o:idmap is touched. For example, data="1" becomes data="1,2". Without an idmap
  // or its data attribute, head is copied unchanged.
  const size_t idmap = head.find("<o:idmap");
  const size_t data = idmap == std::string_view::npos ? idmap : head.find("data=\"", idmap);
  const size_t quote = data == std::string_view::npos ? data : head.find('"', data + 6);
  if (quote == std::string_view::npos) {
    out += head;
  } else {
    out += head.substr(0, quote);
    out += fmt::format(",{}", block);
    out += head.substr(quote);
  }
  out += inserted;
  out += tail;
  return out;
}

}  // namespace tabryn::passthrough
