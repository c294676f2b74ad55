// Structural checks of a written package and the relationship kinds a package really uses, read with
// the check's own package readers (not the engine's XLSX reader).
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tabryn::check {

// Lower-cased relationship kind -> the kind as first written in the package.
using KindMap = std::map<std::string, std::string>;

// Finding lines for the package just written; empty for a sound package.
std::vector<std::string> check_package(std::string_view bytes);
// The override keys that name no part, in no particular order.
std::vector<std::string> overrides_without_part(const std::unordered_set<std::string>& overrides,
                                                const std::unordered_set<std::string>& parts);
// The kinds of relationships whose targets hold something, or "not a zip package: {}".
std::expected<KindMap, std::string> relationship_kinds(std::string_view bytes);
// part_key of each name -> a stored name with that key.
std::unordered_map<std::string, std::string> part_key_map(const std::vector<std::string>& names);
// "lost relationship {kind}" for each kind of `file` missing from `written`, calcChain aside.
std::vector<std::string> lost_relationships(const KindMap& file, const KindMap& written);

}  // namespace tabryn::check
