// Compound files (the OLE container of legacy workbooks and of password-protected packages), read
// wholly from memory: header, sector and mini-sector allocation tables, directory and named streams.
// Nothing here writes a compound file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabryn::cfb {

// Chains and streams never grow past this many bytes.
inline constexpr size_t kMaxChainBytes = size_t{1} << 30;
// DIFAT sectors followed at most, whatever the file's size says.
inline constexpr size_t kMaxDifatSectors = 65536;
// Sectors the encrypted-package probe walks at most, for the DIFAT and for the directory.
inline constexpr size_t kProbeSectors = 1024;

inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kNoStream = 0xFFFFFFFF;
// Numbers from here up are markers, not sectors.
inline constexpr uint32_t kFirstMarker = 0xFFFFFFFA;

struct DirEntry {
  std::string name;
  uint64_t size = 0;
  uint32_t left = kNoStream;
  uint32_t right = kNoStream;
  uint32_t child = kNoStream;
  uint32_t start_sector = kEndOfChain;
  uint8_t object_type = 0;  // 1 storage, 2 stream, 5 root
};

class CompoundFile {
 public:
  std::vector<uint32_t> fat;
  std::vector<uint32_t> mini_fat;
  std::vector<DirEntry> entries;
  std::span<const uint8_t> bytes;  // borrowed: the file outlives the opened container
  size_t sector_size = 512;
  size_t mini_sector_size = 64;
  size_t mini_stream_cutoff = 4096;

  // The stream's bytes (exactly its declared size), nothing when there is no such stream, or a reason.
  std::expected<std::optional<std::vector<uint8_t>>, std::string> read_stream(std::string_view name) const;
  // The stream entry of that name among the root's children (ASCII case ignored), nothing, or a reason.
  std::expected<std::optional<DirEntry>, std::string> find_entry(std::string_view name) const;
  // find_entry found an entry; a reason counts as not found.
  bool has_stream(std::string_view name) const;
  // The sectors of a chain, concatenated, stopping once `limit` (at most 1 GiB) bytes are held.
  std::expected<std::vector<uint8_t>, std::string> read_chain(uint32_t start, uint64_t limit) const;
  // The same over the mini FAT, inside `mini_stream`, with the limit taken exactly.
  std::expected<std::vector<uint8_t>, std::string> read_mini_chain(std::span<const uint8_t> mini_stream,
                                                                   uint32_t start, uint64_t limit) const;
};

// Opens the container; every reason reads "damaged compound file: {}".
std::expected<CompoundFile, std::string> open(std::span<const uint8_t> bytes);
inline std::expected<CompoundFile, std::string> open(std::string_view bytes) {
  return open(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Whether the file looks like an encrypted package ("EncryptionInfo" or "EncryptedPackage" in its
// directory, or their UTF-16 names anywhere in a file whose directory cannot be walked). Never fails.
bool find_encrypted_package(std::span<const uint8_t> bytes);

// ASCII case folded equality of names of equal byte length.
bool names_equal(std::string_view a, std::string_view b) noexcept;

}  // namespace tabryn::cfb
