// Look-up tables and relationship searches shared by the file readers.
#include "tabryn/xlsx/shared_lookups.h"

#include "tabryn/xlsx/builtin_num_fmts.h"

namespace tabryn::xlsx {

// Linear search of the built-in table; an unknown id has no code.
std::optional<std::string_view> builtin_number_format(uint32_t id) {
  for (const auto& f : builtin_num_fmts) {
    if (f.id == id) return f.code;
  }
  return std::nullopt;
}

// Any byte not listed falls back to the #N/A error.
CellError cell_error_from_biff(uint8_t byte) {
  switch (byte) {
    case 0x00:
      return CellError::Null;
    case 0x07:
      return CellError::Div0;
    case 0x0F:
      return CellError::Value;
    case 0x17:
      return CellError::Ref;
    case 0x1D:
      return CellError::Name;
    case 0x24:
      return CellError::Num;
    case 0x2B:
      return CellError::GettingData;
    default:
      return CellError::NA;
  }
}

XlsxError xlsb_error(std::string_view message) { return XlsxError::not_spreadsheet("XLSB: " + std::string(message)); }

// The first relationship with that id wins.
std::optional<Relationship> find_relationship_by_id(std::span<const Relationship> rels, std::string_view id) {
  for (const auto& r : rels) {
    if (r.id == id) return r;
  }
  return std::nullopt;
}

namespace {

// Compares only the part after the last '/' with "externallink", ASCII case-insensitively, so
// ".../externalLink" matches.
bool is_external_link_type(std::string_view type) {
  size_t slash = type.rfind('/');
  std::string_view last = slash == std::string_view::npos ? type : type.substr(slash + 1);
  constexpr std::string_view kWant = "externallink";
  if (last.size() != kWant.size()) return false;
  for (size_t i = 0; i < last.size(); ++i) {
    char c = last[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != kWant[i]) return false;
  }
  return true;
}

// All or nothing: an id without an accepted relationship makes the whole result empty; the output
// follows the order of ids and repeats duplicates.
template <class Accept>
std::optional<std::vector<Relationship>> by_ids(std::span<const std::string> ids, std::span<const Relationship> rels,
                                                Accept accept) {
  std::vector<Relationship> out;
  out.reserve(ids.size());
  for (const auto& id : ids) {
    const Relationship* found = nullptr;
    for (const auto& r : rels) {
      if (r.id == id && accept(r)) {
        found = &r;
        break;
      }
    }
    if (!found) return std::nullopt;
    out.push_back(*found);
  }
  return out;
}

}  // namespace

std::optional<std::vector<Relationship>> relationships_by_ids(std::span<const std::string> ids,
                                                              std::span<const Relationship> rels) {
  return by_ids(ids, rels, [](const Relationship&) { return true; });
}

std::optional<std::vector<Relationship>> external_link_relationships_by_ids(std::span<const std::string> ids,
                                                                            std::span<const Relationship> rels) {
  return by_ids(ids, rels, [](const Relationship& r) { return is_external_link_type(r.rel_type); });
}

// Appends in order the t text of each element with the given name; elements without a t child add
// nothing.
void append_run_texts(std::span<const XmlElement> elements, std::string_view name, std::string& text) {
  for (const auto& e : elements) {
    if (e.name != name) continue;
    if (const XmlElement* t = e.child("t")) text += t->text;
  }
}

}  // namespace tabryn::xlsx
