// The value-metadata chain from a cell's `vm` number to a picture. Every index comes from the file,
// so each step is checked against the lists it points into; anything that does not lead to a
// picture gives an empty entry and the cell keeps its fallback value.
#include "tabryn/xlsx/value_metadata.h"

#include "tabryn/core/text.h"

namespace tabryn::xlsx {

std::vector<std::optional<uint32_t>> rich_value_block_index(std::span<const XmlElement* const> blocks) {
  std::vector<std::optional<uint32_t>> out;
  out.reserve(blocks.size());
  for (const XmlElement* bk : blocks) {
    std::optional<uint32_t> index;
    if (const XmlElement* list = bk->child("extLst")) {
      for (const XmlElement& ext : list->children) {
        if (ext.name != "ext") continue;
        const auto uri = ext.attr("uri");
        if (!uri || !core::ascii_iequals(*uri, kRichValueBlockUri)) continue;
        if (const XmlElement* rvb = ext.child("rvb")) index = rvb->attr_u32("i");
        break;
      }
    }
    out.push_back(index);
  }
  return out;
}

std::vector<std::shared_ptr<const CellPicture>> resolve_value_metadata(
    std::span<const XmlElement* const> blocks, uint32_t rich_value_type,
    std::span<const std::optional<uint32_t>> rich_value_blocks,
    std::span<const std::shared_ptr<const CellPicture>> pictures) {
  std::vector<std::shared_ptr<const CellPicture>> out;
  out.reserve(blocks.size());
  for (const XmlElement* bk : blocks) {
    const XmlElement* rc = nullptr;
    for (const XmlElement& c : bk->children) {
      if (c.name == "rc" && c.attr_u32("t") == rich_value_type) {
        rc = &c;
        break;
      }
    }
    std::shared_ptr<const CellPicture> picture;
    if (rc) {
      const auto v = rc->attr_u32("v");
      if (v && *v < rich_value_blocks.size() && rich_value_blocks[*v] && *rich_value_blocks[*v] < pictures.size()) {
        picture = pictures[*rich_value_blocks[*v]];
      }
    }
    out.push_back(std::move(picture));
  }
  return out;
}

}  // namespace tabryn::xlsx

namespace tabryn::package {

std::unordered_map<std::string, PartRecord> index_parts_by_name(std::span<const PartRecord> parts) {
  std::unordered_map<std::string, PartRecord> out;
  out.reserve(parts.size());
  for (const PartRecord& p : parts) out.insert_or_assign(normalize_part_name(p.name), p);
  return out;
}

}  // namespace tabryn::package
