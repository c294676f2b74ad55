// Compound-file reading. Every sector number comes from the file, so each one is checked against
// the tables and the file's length before it is used, every chain keeps a visited flag per sector
// and every walk has a fixed cap: no input makes the reader loop, overflow or grow without bound.
#include "tabryn/xlsx/cfb.h"

#include <algorithm>
#include <array>

#include "tabryn/xlsx/text_decode.h"

namespace tabryn::cfb {

namespace {

// The eight bytes every compound file must start with; `has_signature` compares the first eight
// bytes of the input against them.
constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderDifatSlots = 109;
constexpr size_t kHeaderDifatOffset = 76;
constexpr size_t kDirEntryBytes = 128;
constexpr size_t kMiniSectorBytes = 64;

// Little-endian reads with no bounds check of their own, so every caller first makes sure that `at
// + 2` or `at + 4` bytes lie in the span.
uint16_t u16_at(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t u32_at(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::string damaged(std::string_view why) { return "damaged compound file: " + std::string(why); }

bool has_signature(std::span<const uint8_t> b) {
  return b.size() >= kSignature.size() && std::equal(kSignature.begin(), kSignature.end(), b.begin());
}

// Byte offset of sector n when the whole sector lies in the file.
std::optional<size_t> whole_sector(std::span<const uint8_t> b, uint64_t n, size_t ssz) {
  // Sector n begins one sector size past the start, because the header fills the first
  // sector-sized block. For example, n = 0 with 512-byte sectors gives offset 512; in a 1000-byte
  // file only 488 bytes follow, so the sector is rejected.
  const uint64_t off = (n + 1) * ssz;  // n < 2^32 and ssz <= 4096: no overflow in 64 bits
  if (off > b.size() || b.size() - off < ssz) return std::nullopt;
  return size_t(off);
}

std::string entry_name(std::span<const uint8_t> entry) {
  // The stored length counts bytes, including a two-byte terminator, and is capped at the 64-byte
  // name field. A length of 16 gives (16 - 2) / 2 = 7 UTF-16 units, or 14 bytes; an odd 17 also
  // gives 7.
  const size_t n = std::min<size_t>(u16_at(entry, 64), 64);
  if (n < 2) return {};
  const size_t units = (n - 2) / 2;
  return text::decode_utf16_bytes(std::string_view(reinterpret_cast<const char*>(entry.data()), units * 2), false);
}

// The header's FAT sector slots that lie in the file and hold sector numbers.
void header_fat_sectors(std::span<const uint8_t> b, std::vector<uint32_t>& out) {
  // The header holds 109 four-byte slots from offset 76. Reading stops at the end of a short
  // input, and values at or above `kFirstMarker` are markers rather than sector numbers, so they
  // are skipped.
  for (size_t i = 0; i < kHeaderDifatSlots; ++i) {
    const size_t at = kHeaderDifatOffset + 4 * i;
    if (at + 4 > b.size()) break;
    const uint32_t s = u32_at(b, at);
    if (s < kFirstMarker) out.push_back(s);
  }
}

}  // namespace

// Folds only the ASCII letters A to Z. Any other byte, including each byte of a multi-byte UTF-8
// character, must match exactly.
bool names_equal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::expected<CompoundFile, std::string> open(std::span<const uint8_t> b) {
  if (!has_signature(b)) return std::unexpected(damaged("missing signature"));
  // `has_signature` already needs 8 bytes. Each later length check guards the header fields read
  // just after it: 32 bytes for the shift at 30, 34 for the mini sector field at 32, and 72 for
  // the DIFAT start at 68.
  if (b.size() < 32) return std::unexpected(damaged("truncated header"));
  const uint16_t shift = u16_at(b, 30);
  if (shift != 9 && shift != 12) return std::unexpected(damaged("unsupported sector size"));
  CompoundFile cf;
  cf.bytes = b;
  cf.sector_size = size_t{1} << shift;
  if (b.size() < 34) return std::unexpected(damaged("truncated header"));
  if (u16_at(b, 32) != 6) return std::unexpected(damaged("unsupported mini sector size"));

  std::vector<uint32_t> fat_sectors;
  header_fat_sectors(b, fat_sectors);
  if (b.size() < 72) return std::unexpected(damaged("truncated header"));

  const size_t ssz = cf.sector_size;
  // The number of whole sectors after the header. A 2048-byte file with 512-byte sectors gives 4 -
  // 1 = 3; a file shorter than one sector gives 0, so any DIFAT chain then fails at once.
  const size_t sectors_after_header = std::max<size_t>(b.size() / ssz, 1) - 1;
  const size_t per_sector = ssz / 4;
  uint32_t difat = u32_at(b, 68);
  // A DIFAT chain can be no longer than the file has sectors, and never longer than
  // `kMaxDifatSectors`. Reaching the cap is treated as a loop, because no visited flags are kept
  // here.
  const size_t difat_cap = std::min(sectors_after_header, kMaxDifatSectors);
  for (size_t read = 0; difat < kFirstMarker; ++read) {
    if (read >= difat_cap) return std::unexpected(damaged("DIFAT chain loops"));
    const auto off = whole_sector(b, difat, ssz);
    if (!off) return std::unexpected(damaged("DIFAT sector out of range"));
    // In each DIFAT sector all slots but the last list FAT sectors; the last slot links to the
    // next DIFAT sector. With 512-byte sectors that is 127 FAT entries and one link.
    for (size_t i = 0; i + 1 < per_sector; ++i) {
      const uint32_t s = u32_at(b, *off + 4 * i);
      if (s < kFirstMarker) fat_sectors.push_back(s);
    }
    difat = u32_at(b, *off + 4 * (per_sector - 1));
  }
  // Bounds the FAT at one table sector per sector in the file, so the reserve below cannot be
  // driven by repeated or invented entries beyond the file's size.
  if (fat_sectors.size() > sectors_after_header) {
    return std::unexpected(damaged("more FAT sectors than the file holds"));
  }
  cf.fat.reserve(fat_sectors.size() * per_sector);
  for (uint32_t s : fat_sectors) {
    const auto off = whole_sector(b, s, ssz);
    if (!off) return std::unexpected(damaged("FAT sector out of range"));
    // Each FAT sector adds `per_sector` entries in order, so FAT index i maps to entry i %
    // per_sector of table sector i / per_sector.
    for (size_t i = 0; i < per_sector; ++i) cf.fat.push_back(u32_at(b, *off + 4 * i));
  }

  // The directory is read through the FAT, which must therefore be complete first; the chain
  // starts at the sector number stored at offset 48.
  auto dir = cf.read_chain(u32_at(b, 48), kMaxChainBytes);
  if (!dir) return std::unexpected(std::move(dir.error()));
  // When the header field at 26 is above 3, the four bytes at 124 of each entry are added as the
  // high half of the stream size; otherwise only the low 32 bits count.
  const bool wide_sizes = u16_at(b, 26) > 3;
  cf.entries.reserve(dir->size() / kDirEntryBytes);
  // A trailing piece shorter than one 128-byte entry is ignored.
  for (size_t at = 0; at + kDirEntryBytes <= dir->size(); at += kDirEntryBytes) {
    const std::span<const uint8_t> e(dir->data() + at, kDirEntryBytes);
    DirEntry d;
    d.name = entry_name(e);
    d.object_type = e[66];
    d.left = u32_at(e, 68);
    d.right = u32_at(e, 72);
    d.child = u32_at(e, 76);
    d.start_sector = u32_at(e, 116);
    d.size = u32_at(e, 120);
    if (wide_sizes) d.size += uint64_t(u32_at(e, 124)) << 32;
    cf.entries.push_back(std::move(d));
  }
  // Entry 0 must be the root. `find_entry` starts its walk at its child, and `read_stream` reads
  // the mini stream from its chain.
  if (cf.entries.empty() || cf.entries[0].object_type != 5) return std::unexpected(damaged("missing root entry"));

  cf.mini_stream_cutoff = u32_at(b, 56);
  const uint32_t mini_fat_start = u32_at(b, 60);
  // Without a mini FAT, `mini_fat` stays empty, and any later mini chain fails with "mini sector
  // missing from the mini FAT".
  if (mini_fat_start < kFirstMarker) {
    auto mf = cf.read_chain(mini_fat_start, kMaxChainBytes);
    if (!mf) return std::unexpected(std::move(mf.error()));
    cf.mini_fat.reserve(mf->size() / 4);
    for (size_t at = 0; at + 4 <= mf->size(); at += 4) cf.mini_fat.push_back(u32_at(*mf, at));
  }
  return cf;
}

std::expected<std::vector<uint8_t>, std::string> CompoundFile::read_chain(uint32_t start, uint64_t limit) const {
  // Sectors are appended whole, so `out` may pass the cap by up to one sector. `read_stream` trims
  // the result to the declared size.
  const uint64_t cap = std::min<uint64_t>(limit, kMaxChainBytes);
  // One flag per FAT entry. A sector reached twice means a cycle, which ends the walk with an
  // error instead of reading forever.
  std::vector<uint8_t> visited(fat.size(), 0);
  std::vector<uint8_t> out;
  bool cut_short = false;
  for (uint32_t cur = start;;) {
    // End of chain and the byte cap are tested before `cut_short`. A short last sector is
    // therefore accepted when the chain stops there, but is an error when the chain continues past
    // it.
    if (cur == kEndOfChain || out.size() >= cap) return out;
    if (cut_short) return std::unexpected(damaged("sector out of range (the file may be truncated)"));
    if (cur >= kFirstMarker) return std::unexpected(damaged("broken sector chain"));
    if (cur >= fat.size()) return std::unexpected(damaged("sector missing from the FAT"));
    if (visited[cur]) return std::unexpected(damaged("sector chain loops"));
    visited[cur] = 1;
    const uint64_t off = (uint64_t(cur) + 1) * sector_size;
    // The sector must start inside the file, but it may run past the end; `end` is clipped to the
    // file length, and the shortfall sets `cut_short`.
    if (off >= bytes.size()) return std::unexpected(damaged("sector out of range (the file may be truncated)"));
    const size_t end = size_t(std::min<uint64_t>(off + sector_size, bytes.size()));
    if (end - off < sector_size) cut_short = true;
    out.insert(out.end(), bytes.begin() + ptrdiff_t(off), bytes.begin() + ptrdiff_t(end));
    cur = fat[cur];
  }
}

std::expected<std::vector<uint8_t>, std::string> CompoundFile::read_mini_chain(std::span<const uint8_t> mini_stream,
                                                                               uint32_t start, uint64_t limit) const {
  std::vector<uint8_t> visited(mini_fat.size(), 0);
  std::vector<uint8_t> out;
  bool cut_short = false;
  for (uint32_t cur = start;;) {
    if (cur == kEndOfChain || out.size() >= limit) return out;
    if (cut_short) return std::unexpected(damaged("mini sector out of range"));
    if (cur >= kFirstMarker) return std::unexpected(damaged("broken mini sector chain"));
    if (cur >= mini_fat.size()) return std::unexpected(damaged("mini sector missing from the mini FAT"));
    if (visited[cur]) return std::unexpected(damaged("mini sector chain loops"));
    visited[cur] = 1;
    // Mini sectors are counted from the start of the mini stream, with no header offset: mini
    // sector 3 starts at byte 192.
    const uint64_t off = uint64_t(cur) * kMiniSectorBytes;
    if (off >= mini_stream.size()) return std::unexpected(damaged("mini sector out of range"));
    const size_t end = size_t(std::min<uint64_t>(off + kMiniSectorBytes, mini_stream.size()));
    if (end - off < kMiniSectorBytes) cut_short = true;
    out.insert(out.end(), mini_stream.begin() + ptrdiff_t(off), mini_stream.begin() + ptrdiff_t(end));
    cur = mini_fat[cur];
  }
}

std::expected<std::optional<DirEntry>, std::string> CompoundFile::find_entry(std::string_view name) const {
  if (entries.empty()) return std::nullopt;
  // An iterative depth-first walk of the red-black tree under the root. The stack holds entry
  // numbers still to visit, and `kNoStream` marks an empty side.
  std::vector<uint32_t> stack{entries[0].child};
  size_t visits = 0;
  while (!stack.empty()) {
    const uint32_t n = stack.back();
    if (n == kNoStream) {
      stack.pop_back();
      continue;
    }
    // Every real visit is counted, including out-of-range numbers. More visits than there are
    // entries means some entry is reachable twice, so the tree is treated as looping.
    if (++visits > entries.size()) return std::unexpected(damaged("directory tree loops"));
    if (n >= entries.size()) {
      stack.pop_back();
      continue;
    }
    const DirEntry& e = entries[n];
    // Only object type 2 entries match, so a storage with the same name is passed over.
    if (e.object_type == 2 && names_equal(e.name, name)) return e;
    // The current slot is reused for the left child, and the right child is pushed on top, so the
    // right subtree is searched first.
    stack.back() = e.left;
    stack.push_back(e.right);
  }
  return std::nullopt;
}

bool CompoundFile::has_stream(std::string_view name) const {
  auto e = find_entry(name);
  // A damaged directory counts as having no such stream, because an error result fails the first
  // test.
  return e && e->has_value();
}

std::expected<std::optional<std::vector<uint8_t>>, std::string> CompoundFile::read_stream(std::string_view name) const {
  auto found = find_entry(name);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!found->has_value()) return std::nullopt;
  const DirEntry& e = **found;
  if (e.size > kMaxChainBytes) return std::unexpected(std::string("the workbook stream is larger than 1 GiB"));
  std::expected<std::vector<uint8_t>, std::string> data;
  // Streams below the cutoff live in the mini stream. That whole stream is read first from the
  // root entry's chain, limited to the root's size, and the stream's mini chain is then followed
  // inside it.
  if (e.size < mini_stream_cutoff) {
    auto mini = read_chain(entries[0].start_sector, entries[0].size);
    if (!mini) return std::unexpected(std::move(mini.error()));
    data = read_mini_chain(*mini, e.start_sector, e.size);
  } else {
    data = read_chain(e.start_sector, e.size);
  }
  if (!data) return std::unexpected(std::move(data.error()));
  // A chain that ends before the declared size is an error. A longer result is cut to size, for
  // example 1024 bytes read for a 700-byte stream.
  if (data->size() < e.size) {
    return std::unexpected(damaged("a stream is shorter than its declared size (the file may be truncated)"));
  }
  data->resize(size_t(e.size));
  return std::optional<std::vector<uint8_t>>(std::move(*data));
}

namespace {

// Builds the UTF-16LE bytes of the name, low byte first, and searches for them anywhere in the raw
// input, aligned or not.
bool contains_utf16(std::span<const uint8_t> b, std::u16string_view name) {
  std::string needle;
  for (char16_t c : name) {
    needle += char(c & 0xFF);
    needle += char(c >> 8);
  }
  const std::string_view hay(reinterpret_cast<const char*>(b.data()), b.size());
  return hay.find(needle) != std::string_view::npos;
}

// The directory walk of the probe: the answer, or nothing when the walk had to be abandoned.
std::optional<bool> probe_directory(std::span<const uint8_t> b) {
  if (b.size() < 32 || !has_signature(b)) return std::nullopt;
  const uint16_t shift = u16_at(b, 30);
  if (shift != 9 && shift != 12) return std::nullopt;
  if (b.size() < 72) return std::nullopt;
  const size_t ssz = size_t{1} << shift;
  const size_t per_sector = ssz / 4;
  std::vector<uint32_t> fat_sectors;
  header_fat_sectors(b, fat_sectors);
  uint32_t difat = u32_at(b, 68);
  // Unlike `open`, hitting the `kProbeSectors` cap simply stops reading DIFAT sectors. Only a
  // sector outside the file abandons the probe.
  for (size_t read = 0; difat < kFirstMarker && read < kProbeSectors; ++read) {
    const auto off = whole_sector(b, difat, ssz);
    if (!off) return std::nullopt;
    for (size_t i = 0; i + 1 < per_sector; ++i) {
      const uint32_t s = u32_at(b, *off + 4 * i);
      if (s < kFirstMarker) fat_sectors.push_back(s);
    }
    difat = u32_at(b, *off + 4 * (per_sector - 1));
  }
  bool found = false;
  uint32_t cur = u32_at(b, 48);
  // At most `kProbeSectors` directory sectors are scanned. The chain is followed through the
  // on-disk FAT sectors directly, without building the table.
  for (size_t walked = 0; walked < kProbeSectors && cur != kEndOfChain; ++walked) {
    if (cur >= kFirstMarker) return std::nullopt;
    const auto off = whole_sector(b, cur, ssz);
    if (!off) return std::nullopt;
    for (size_t at = 0; at + kDirEntryBytes <= ssz; at += kDirEntryBytes) {
      const auto e = b.subspan(*off + at, kDirEntryBytes);
      const uint16_t n = u16_at(e, 64);
      // Entries with a length outside 2 to 64 are unused or damaged, and are skipped rather than
      // decoded.
      if (n < 2 || n > 64) continue;
      const std::string name = entry_name(e);
      if (names_equal(name, "EncryptionInfo") || names_equal(name, "EncryptedPackage")) found = true;
    }
    // The FAT entry for sector `cur` is slot `cur % per_sector` of FAT sector `cur / per_sector`.
    // With 512-byte sectors, sector 300 is slot 44 of the third FAT sector (index 2).
    const size_t fat_index = cur / per_sector;
    if (fat_index >= fat_sectors.size()) return std::nullopt;
    const auto fat_off = whole_sector(b, fat_sectors[fat_index], ssz);
    if (!fat_off) return std::nullopt;
    cur = u32_at(b, *fat_off + 4 * (cur % per_sector));
  }
  return found;
}

}  // namespace

bool find_encrypted_package(std::span<const uint8_t> b) {
  // A walk that completes is taken as the answer. When it is abandoned, a raw byte search for
  // either stream name decides instead.
  if (auto walked = probe_directory(b)) return *walked;
  return contains_utf16(b, u"EncryptedPackage") || contains_utf16(b, u"EncryptionInfo");
}

}  // namespace tabryn::cfb
