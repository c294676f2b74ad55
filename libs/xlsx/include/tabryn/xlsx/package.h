// OOXML packages read from memory: a ZIP archive of parts, read by name under limits that stop
// archives which expand without bound, with relationships and content types.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {

// One relationship. As read from a package `rel_type` is the last segment of the Type and `target`
// the resolved part name (or the Target as written when external); in relationships being written
// and in kept content `rel_type` is the whole type URI.
struct Relationship {
  std::string id;
  std::string rel_type;
  std::string target;
  bool external = false;
  bool operator==(const Relationship&) const = default;
};

// The content types of a package, with the keep budgets of the round trip of unmodelled content.
struct ContentTypes {
  std::unordered_map<std::string, std::string> defaults;   // extension (lowered) -> content type
  std::unordered_map<std::string, std::string> overrides;  // normalised part name -> content type
  uint64_t keep_budget_bytes = 268435456;
  uint64_t keep_budget_parts = 4096;
  bool keep_unmodelled = true;
  bool strict = false;
};

namespace package {

inline constexpr uint64_t kMaxEntries = 200000;
inline constexpr uint64_t kMaxPartBytes = 536870912;     // one part, whatever the caller asks
inline constexpr uint64_t kMaxPackageBytes = 1073741824;  // all parts of one package together
inline constexpr uint64_t kMaxXmlPartBytes = 536870912;   // relationships parts and parsed XML parts
inline constexpr uint64_t kMaxContentTypesBytes = 16777216;
inline constexpr uint64_t kMaxReserveBytes = 16777216;  // buffer reserved before a read that is not inflated
inline constexpr size_t kMaxRootRelationships = 10000;

}  // namespace package

namespace package_detail {
struct Archive;
}

// An opened package. Move-only; one thread at a time (reads move the archive's position).
class Package {
 public:
  Package();
  Package(Package&&) noexcept;
  Package& operator=(Package&&) noexcept;
  ~Package();

  // Normalised part name -> entry index; of two entries with one normalised name, the first wins.
  std::unordered_map<std::string, uint64_t> part_index;
  // Decompressed bytes returned so far; counts against the 1 GiB budget of the whole package.
  uint64_t bytes_read = 0;
  // The archive reader over the shared file bytes (empty in a default-constructed package).
  std::unique_ptr<package_detail::Archive> archive;

  uint64_t entry_count() const;
};

namespace package {

// Opens an archive held in memory (shared, not copied).
std::expected<Package, XlsxError> open_zip(std::shared_ptr<const std::string> bytes);
std::expected<Package, XlsxError> open_zip(std::string bytes);

// Backslashes to slashes, leading slashes dropped, ASCII letters lowered.
std::string normalize_part_name(std::string_view name);
bool part_exists(const Package& pkg, std::string_view name);

// The part's bytes, nothing when there is no such part, or TooLarge when it expands beyond `limit`
// (at most 512 MiB) or beyond what is left of the package's 1 GiB. Declared sizes are checked
// before inflating and never trusted: inflating stops one byte past the allowance.
std::expected<std::optional<std::string>, XlsxError> read_part(Package& pkg, std::string_view name,
                                                               uint64_t limit);
// The part parsed into a tree; parse errors carry the part name ("xl/styles.xml: no root element").
std::expected<std::optional<XmlElement>, XlsxError> read_xml_part(Package& pkg, std::string_view name);

// (folder, file name) after dropping leading slashes.
std::pair<std::string, std::string> split_part_name(std::string_view name);
// A relationship target resolved against a folder: "\" as "/", fragment dropped, "." and ".."
// segments applied (never above the root), a leading "/" meaning the package root.
std::string resolve_target(std::string_view folder, std::string_view target);
std::optional<Relationship> relationship_from_element(std::string_view folder, const XmlElement& element);
// The relationships of a part ("" for the package root); missing or unparsable relationships parts
// give an empty list, read failures are passed on.
std::expected<std::vector<Relationship>, XlsxError> read_rels(Package& pkg, std::string_view part_name);
// Never fails: missing or malformed parts give empty maps.
ContentTypes read_content_types(Package& pkg);

// One entry of an archive being written; the bytes are read in place, never copied.
struct ZipEntry {
  std::string_view name;
  std::string_view bytes;
};

// The ZIP bytes of the given parts in the given order, deflated, with fixed timestamps so the same
// parts always give the same bytes.
std::expected<std::string, XlsxError> write_zip_entries(std::span<const ZipEntry> entries);
std::expected<std::string, XlsxError> write_zip(const std::vector<std::pair<std::string, std::string>>& parts);

}  // namespace package

namespace xls {
// 0 (xlsx), 1 (xlsm), 2 (xltx) or 3 (xltm), by the extension of the path's final component.
int file_kind_by_extension(std::string_view path);
}  // namespace xls

}  // namespace tabryn
