// Look-ups a reader builds before it walks a package: the pictures that the value-metadata blocks
// of xl/metadata.xml stand for (a cell's `vm` number n takes entry n - 1), the rich-value number of
// each XLRICHVALUE future-metadata block, and the package's parts by normalised name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
struct CellPicture;
}  // namespace tabryn

namespace tabryn::xlsx {

// The extension uri that carries a rich-value block ("rvb") in future metadata.
inline constexpr std::string_view kRichValueBlockUri = "{3E2802C4-A4D2-4D8B-9148-E3BE6C30E623}";

// For each `bk` of a futureMetadata element, the `i` of the first `rvb` in the first `ext` (of the
// first `extLst`) whose uri is kRichValueBlockUri (ASCII case ignored); nothing when a step is
// missing or `i` is no unsigned 32-bit number.
std::vector<std::optional<uint32_t>> rich_value_block_index(std::span<const XmlElement* const> blocks);

// One entry per value-metadata block: the picture reached through its first `rc` whose `t` equals
// `rich_value_type` (`v` naming a rich-value block, whose index names a picture), shared; else null.
std::vector<std::shared_ptr<const CellPicture>> resolve_value_metadata(
    std::span<const XmlElement* const> blocks, uint32_t rich_value_type,
    std::span<const std::optional<uint32_t>> rich_value_blocks,
    std::span<const std::shared_ptr<const CellPicture>> pictures);

}  // namespace tabryn::xlsx

namespace tabryn::package {

// A part of a package with its relationships, as a walk over parts holds it.
struct PartRecord {
  std::string name;
  std::vector<Relationship> relationships;
};

// The parts by normalize_part_name of their names; of two parts with one key the later wins.
std::unordered_map<std::string, PartRecord> index_parts_by_name(std::span<const PartRecord> parts);

}  // namespace tabryn::package
