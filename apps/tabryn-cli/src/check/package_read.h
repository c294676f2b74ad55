// The check's own look into ZIP packages, independent of the engine's XLSX reader: part names, one
// part read whole (cut at 64 MiB), the start tags of an XML part and relationship targets resolved to
// part names. Errors are texts; nothing here throws for bad input.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabryn::check {

// The most a part is inflated to; bytes past this are not read.
inline constexpr uint64_t kMaxPartRead = 67108864;
// The most archive entries any check looks at.
inline constexpr uint64_t kMaxEntries = 200000;

// An archive opened over bytes held by the caller (they must outlive it).
class Archive {
 public:
  static std::expected<Archive, std::string> open(std::string_view bytes);
  Archive(Archive&&) noexcept;
  Archive& operator=(Archive&&) noexcept;
  ~Archive();

  uint64_t entry_count() const;
  // The name of the entry at `index`; nothing past the end, for an unreadable entry or a folder.
  std::optional<std::string> entry_file_name(uint64_t index) const;
  // The index of the entry whose stored name equals `name` byte for byte.
  std::optional<uint64_t> locate(std::string_view name) const;

  struct Impl;

 private:
  explicit Archive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;

  friend std::expected<std::string, std::string> read_part(Archive& archive, std::string_view name);
  friend class EntryReader;
};

// A stream over one entry's inflated bytes.
class EntryReader {
 public:
  static std::expected<EntryReader, std::string> open(Archive& archive, std::string_view name);
  EntryReader(EntryReader&&) noexcept;
  ~EntryReader();
  // Up to `max` bytes appended to `out`; 0 at the end. An error text on a read failure.
  std::expected<size_t, std::string> read(std::string& out, size_t max);

 private:
  struct Impl;
  explicit EntryReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The names of the file entries in archive order, looking at no more than `max_indexes` indexes.
std::vector<std::string> part_names(const Archive& archive, uint64_t max_indexes = kMaxEntries);
// The part's bytes, at most 64 MiB of them; "{name}: {message}" when it is missing or unreadable.
std::expected<std::string, std::string> read_part(Archive& archive, std::string_view name);

// One start or empty-element tag: local name and attributes (local names, decoded values).
struct XmlStart {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;

  // The value of the first attribute with this local name.
  const std::string* attribute(std::string_view local) const;
  bool operator==(const XmlStart&) const = default;
};

// Every start and empty-element tag in document order, or "invalid XML: {message}". End tags must
// match their start tags and every element must be closed.
std::expected<std::vector<XmlStart>, std::string> xml_start_tags(std::string_view bytes);
// The attributes of a tag's raw attribute text: refused ones (no quoted value, a repeated name)
// skipped, values with their references replaced (the raw value kept when that fails).
std::vector<std::pair<std::string, std::string>> xml_attributes(std::string_view raw_attributes);

// What a tag callback tells the scan.
enum class ScanStep { Continue, Stop };
enum class ScanEnd { Stopped, Eof, Error };
// Streams the entry through the tag reader in 8 KiB reads (at most 64 MiB), calling `on_tag` with the
// local name of each start or empty-element tag until it says Stop.
ScanEnd scan_entry_tags(EntryReader& entry, const std::function<ScanStep(std::string_view local_name)>& on_tag);

// A relationship target resolved against the folder of the part owning the relationships.
std::string resolve_target(std::string_view base, std::string_view target);
// The comparison key of a part name: leading "/" removed, ASCII A-Z lowered.
std::string part_key(std::string_view name);
// The first stored name whose key equals the key of `wanted`.
std::optional<std::string> find_part_name(const std::vector<std::string>& names, std::string_view wanted);
// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace tabryn::check
