// Selections over lists for the file readers. The buffer walks clamp the index range to the buffer
// first, so a hostile range of four billion entries costs nothing.
#include "tabryn/xlsx/list_selection.h"

#include <algorithm>

#include "tabryn/core/text.h"

namespace tabryn {

namespace cfb {

namespace {

// Passes each little-endian 32-bit entry with index in [first, last) to keep and appends the ones
// it accepts. The range is first clamped to the whole entries in bytes. For example, a 10-byte
// buffer holds entries 0 and 1 only. When first is not below the clamped end, nothing is read.
template <class Keep>
void append_if(std::vector<uint32_t>& out, std::span<const uint8_t> bytes, uint64_t first, uint64_t last,
               Keep&& keep) {
  // Entry i is whole when 4 × i + 3 < size, that is when i < size / 4.
  const uint64_t end = std::min<uint64_t>(last, bytes.size() / 4);
  for (uint64_t i = first; i < end; ++i) {
    const uint8_t* p = bytes.data() + 4 * i;
    // Bytes are read one at a time in little-endian order, so neither host byte order nor
    // alignment matters.
    const uint32_t value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    if (keep(value)) out.push_back(value);
  }
}

}  // namespace

// Like append_u32_entries, but into a new vector.
std::vector<uint32_t> collect_u32_entries(std::span<const uint8_t> bytes, uint64_t first, uint64_t last) {
  std::vector<uint32_t> out;
  append_u32_entries(out, bytes, first, last);
  return out;
}

// Appends every whole entry in the clamped range.
void append_u32_entries(std::vector<uint32_t>& out, std::span<const uint8_t> bytes, uint64_t first, uint64_t last) {
  append_if(out, bytes, first, last, [](uint32_t) { return true; });
}

// Appends only entries no greater than kMaxRegularSector; larger values in the range are skipped.
void append_sector_numbers(std::vector<uint32_t>& out, std::span<const uint8_t> bytes, uint64_t first,
                           uint64_t last) {
  append_if(out, bytes, first, last, [](uint32_t v) { return v <= kMaxRegularSector; });
}

}  // namespace cfb

namespace pivot {

// Keeps elements with this name whose t attribute is absent or equal to "data", in their original
// order.
std::vector<const XmlElement*> data_item_elements(std::span<const XmlElement> elements, std::string_view name) {
  std::vector<const XmlElement*> out;
  for (const XmlElement& e : elements) {
    if (e.name != name) continue;
    const auto t = e.attr("t");
    if (!t || *t == "data") out.push_back(&e);
  }
  return out;
}

}  // namespace pivot

namespace xlsb {

namespace {

// Copies the relationships whose type equals `type` exactly, in their original order.
std::vector<Relationship> of_type(std::span<const Relationship> relationships, std::string_view type) {
  std::vector<Relationship> out;
  for (const Relationship& r : relationships) {
    if (r.rel_type == type) out.push_back(r);
  }
  return out;
}

}  // namespace

std::vector<Relationship> office_document_relationships(std::span<const Relationship> relationships) {
  return of_type(relationships, "officeDocument");
}

std::vector<Relationship> shared_strings_relationships(std::span<const Relationship> relationships) {
  return of_type(relationships, "sharedStrings");
}

}  // namespace xlsb

namespace chart {

// Advances cursor past every child it looks at and returns the value of the next child_name
// element that has a v child. For numLit the text is trimmed. Otherwise it is quoted with inner
// quotes doubled, so a"b gives "a""b". At the end cursor equals children.size() and the result is
// nullopt.
std::optional<std::string> next_literal_value(std::span<const XmlElement> children, size_t& cursor,
                                              std::string_view child_name, std::string_view literal_name) {
  while (cursor < children.size()) {
    const XmlElement& point = children[cursor++];
    if (point.name != child_name) continue;
    const XmlElement* v = point.child("v");
    if (!v) continue;
    if (literal_name == "numLit") return std::string(core::trim_white_space(v->text));
    std::string quoted = "\"";
    for (char c : v->text) {
      if (c == '"') quoted += '"';
      quoted += c;
    }
    quoted += '"';
    return quoted;
  }
  return std::nullopt;
}

}  // namespace chart

}  // namespace tabryn
