// Compound-file directory walk. Only the header, the sector allocation table and the directory
// chain are read; every sector number is checked against the file's size and every chain is
// bounded, so a damaged or hostile file ends the walk instead of looping.
#include "files/compound_sniff.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tabryn/core/text.h"

namespace tabryn::io {

namespace {

// Chain values above kMaxRegularSector are markers, not sector numbers. Only kEndOfChain counts as
// a proper end of the directory chain in stream_names.
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
// Directory entries are 128 bytes each, so a 512-byte sector holds four of them and a 4096-byte
// sector holds 32.
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kDirEntryBytes = 128;

// Reads a little-endian value. The caller must keep off + 4 within b_: init has checked that the
// header's 512 bytes exist, and any other offset comes from sector_offset, which bounds it.
uint32_t u32_at(std::string_view b, size_t off) noexcept {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[off])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[off + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[off + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[off + 3])) << 24;
}
uint16_t u16_at(std::string_view b, size_t off) noexcept {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[off]) | static_cast<unsigned char>(b[off + 1]) << 8);
}

class Compound {
 public:
  explicit Compound(std::string_view b) : b_(b) {}

  // Must succeed before stream_names is called, because it sets the sector size and the FAT list
  // that the walk relies on. The shift must be 9 or 12, giving 512- or 4096-byte sectors.
  bool init() {
    if (b_.size() < 512) return false;
    const uint16_t shift = u16_at(b_, 0x1E);
    if (shift != 9 && shift != 12) return false;
    ssz_ = size_t{1} << shift;
    for (size_t i = 0; i < kHeaderDifatEntries; ++i) {
      const uint32_t s = u32_at(b_, 0x4C + 4 * i);
      if (s <= kMaxRegularSector) fat_sectors_.push_back(s);
    }
    // Further FAT sector numbers sit in the DIFAT chain: each sector's last entry links the next.
    uint32_t difat = u32_at(b_, 0x44);
    const size_t per = ssz_ / 4;
    // The walk stops at a marker or after as many hops as the file has sectors, so a looping chain
    // ends. With 512-byte sectors, per is 128: 127 entries are FAT sector numbers and the last one
    // links to the next DIFAT sector.
    for (size_t guard = 0; difat <= kMaxRegularSector && guard < sector_count(); ++guard) {
      const auto off = sector_offset(difat);
      if (!off) return false;
      for (size_t i = 0; i + 1 < per; ++i) {
        const uint32_t s = u32_at(b_, *off + 4 * i);
        if (s <= kMaxRegularSector) fat_sectors_.push_back(s);
      }
      difat = u32_at(b_, *off + 4 * (per - 1));
    }
    dir_start_ = u32_at(b_, 0x30);
    return true;
  }

  // Stream names of the directory, lower-cased ASCII; empty on a damaged directory.
  std::vector<std::string> stream_names() const {
    std::vector<std::string> names;
    uint32_t s = dir_start_;
    size_t entries = 0;
    // The walk is bounded by the sector count, like the DIFAT walk. A sector that lies beyond the
    // file, or a link that cannot be read, discards every name found so far.
    for (size_t guard = 0; s <= kMaxRegularSector && guard <= sector_count(); ++guard) {
      const auto off = sector_offset(s);
      if (!off) return {};
      for (size_t e = 0; e + kDirEntryBytes <= ssz_; e += kDirEntryBytes) {
        // The count runs across all directory sectors, so the cap applies to the whole directory
        // and not to each sector.
        if (++entries > kMaxCompoundEntries) return names;
        const size_t at = *off + e;
        const uint16_t len = u16_at(b_, at + 0x40);
        const auto type = static_cast<unsigned char>(b_[at + 0x42]);
        // Only entries of type 2 are read as streams. The length is in bytes of UTF-16, including
        // the terminating unit.
        if (type != 2 || len < 2 || len > 64) continue;
        std::string name;
        // For example, "Workbook" is stored with length 18 (nine units). k stops at 14, which
        // gives eight characters and leaves out the terminator. Any non-ASCII unit becomes '?'.
        for (size_t k = 0; k + 2 < len; k += 2) {
          const uint16_t unit = u16_at(b_, at + k);
          name.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        }
        names.push_back(core::ascii_lower(name));
      }
      const auto next = next_sector(s);
      if (!next) return {};
      s = *next;
    }
    // A chain that ends on any other value, including one cut off by the guard, yields no names.
    return s == kEndOfChain ? names : std::vector<std::string>{};
  }

 private:
  size_t sector_count() const noexcept { return b_.size() / ssz_; }
  // Sector s starts at (s + 1) * ssz, because the first sector-sized block holds the header; with
  // 512-byte sectors, sector 0 starts at offset 512. The sum is computed in 64 bits, so a large s
  // cannot wrap around.
  std::optional<size_t> sector_offset(uint32_t s) const noexcept {
    const uint64_t off = (uint64_t{s} + 1) * ssz_;
    if (off + ssz_ > b_.size()) return std::nullopt;
    return static_cast<size_t>(off);
  }
  // The link for sector s is entry s % per of FAT sector s / per. For example, with 512-byte
  // sectors, sector 200 reads entry 72 of the second FAT sector.
  std::optional<uint32_t> next_sector(uint32_t s) const noexcept {
    const size_t per = ssz_ / 4;
    const size_t fat_index = s / per;
    if (fat_index >= fat_sectors_.size()) return std::nullopt;
    const auto off = sector_offset(fat_sectors_[fat_index]);
    if (!off) return std::nullopt;
    return u32_at(b_, *off + 4 * (s % per));
  }

  std::string_view b_;
  size_t ssz_ = 512;
  std::vector<uint32_t> fat_sectors_;
  uint32_t dir_start_ = kEndOfChain;
};

}  // namespace

// "encryptedpackage" returns as soon as it is seen, even if a workbook stream came earlier. The
// names arrive lower-cased, so the matches ignore the case stored in the file.
ContentKind compound_kind(std::string_view bytes) {
  Compound cf(bytes);
  if (!cf.init()) return ContentKind::OtherCompound;
  bool workbook = false;
  for (const std::string& n : cf.stream_names()) {
    if (n == "encryptedpackage") return ContentKind::EncryptedPackage;
    if (n == "workbook" || n == "book") workbook = true;
  }
  return workbook ? ContentKind::XlsWorkbook : ContentKind::OtherCompound;
}

}  // namespace tabryn::io
