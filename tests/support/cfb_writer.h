// A small compound-file writer for tests and benchmarks: every stream sits directly below the root
// (linked as a chain of right siblings); streams below the cutoff go to the mini stream. FAT sectors
// beyond the header's 109 slots are listed in DIFAT sectors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tabryn::test_cfb {

// Type 2 is a stream; a storage gets start kEnd and size 0.
struct Stream {
  std::u16string name;
  std::string data;
  uint8_t type = 2;  // 1 makes a storage (its data is ignored)
};

struct Options {
  // Shift 9 gives 512-byte sectors. Non-empty streams shorter than mini_cutoff are stored in
  // 64-byte mini sectors. major_version is only written to the header.
  uint16_t sector_shift = 9;
  uint32_t mini_cutoff = 4096;
  uint16_t major_version = 3;
};

// These write little-endian values in place, so the buffer must already reach at + 2 or at + 4;
// get32 reads such a word back.
inline void put16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
inline void put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
inline uint32_t get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(b[at + size_t(i)]);
  return v;
}

// Sectors follow a one-sector header in this order: large streams, the mini stream, the mini FAT,
// the directory, then the FAT and DIFAT sectors. The FAT vector grows with each placement and its
// index equals the sector number.
inline std::string build(const std::vector<Stream>& streams, Options o = {}) {
  constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatMark = 0xFFFFFFFD, kDifatMark = 0xFFFFFFFC;
  const size_t ssz = size_t{1} << o.sector_shift;
  const size_t per = ssz / 4;
  std::vector<uint32_t> fat;
  std::string body;  // the sectors after the header, in order
  // place appends whole zero-padded sectors, chains them consecutively in the FAT and returns the
  // first. Empty data takes no sector and yields kEnd.
  auto place = [&](const std::string& data) -> uint32_t {
    if (data.empty()) return kEnd;
    const size_t n = (data.size() + ssz - 1) / ssz;
    const uint32_t first = uint32_t(fat.size());
    for (size_t i = 0; i < n; ++i) fat.push_back(i + 1 < n ? uint32_t(first + i + 1) : kEnd);
    std::string padded = data;
    padded.resize(n * ssz, '\0');
    body += padded;
    return first;
  };
  // Mini stream.
  std::string mini;
  std::vector<uint32_t> mini_fat;
  std::vector<uint32_t> starts(streams.size(), kEnd);
  for (size_t i = 0; i < streams.size(); ++i) {
    const Stream& s = streams[i];
    if (s.type != 2 || s.data.size() >= o.mini_cutoff || s.data.empty()) continue;
    // A 100-byte stream takes 2 mini sectors, chained first to first + 1 to kEnd.
    const size_t n = (s.data.size() + 63) / 64;
    const uint32_t first = uint32_t(mini_fat.size());
    for (size_t k = 0; k < n; ++k) mini_fat.push_back(k + 1 < n ? uint32_t(first + k + 1) : kEnd);
    std::string padded = s.data;
    padded.resize(n * 64, '\0');
    mini += padded;
    starts[i] = first;
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    const Stream& s = streams[i];
    if (s.type == 2 && s.data.size() >= o.mini_cutoff) starts[i] = place(s.data);
  }
  // The mini stream is itself a regular chain; its start and size go on the root entry.
  const uint32_t mini_start = place(mini);
  std::string mini_fat_bytes(mini_fat.size() * 4, '\0');
  for (size_t i = 0; i < mini_fat.size(); ++i) put32(mini_fat_bytes, 4 * i, mini_fat[i]);
  const uint32_t mini_fat_start = place(mini_fat_bytes);
  // Directory.
  std::string dir((streams.size() + 1) * 128, '\0');
  auto entry = [&](size_t index, std::u16string_view name, uint8_t type, uint32_t start, uint64_t size,
                   uint32_t child, uint32_t right) {
    const size_t at = index * 128;
    for (size_t k = 0; k < name.size() && k < 31; ++k) put16(dir, at + 2 * k, uint16_t(name[k]));
    // Names are cut to 31 units. The length field counts bytes including the terminating zero, so
    // "Root Entry", at 10 units, gives 22.
    put16(dir, at + 64, uint16_t((std::min<size_t>(name.size(), 31) + 1) * 2));
    dir[at + 66] = char(type);
    // Left siblings are always empty; each stream's right sibling is the next entry, which makes
    // the chain.
    put32(dir, at + 68, kFree);
    put32(dir, at + 72, right);
    put32(dir, at + 76, child);
    put32(dir, at + 116, start);
    put32(dir, at + 120, uint32_t(size));
    put32(dir, at + 124, uint32_t(size >> 32));
  };
  // Type 5 is the root; its child is entry 1 unless there are no streams.
  entry(0, u"Root Entry", 5, mini_start, mini.size(), streams.empty() ? kFree : 1, kFree);
  for (size_t i = 0; i < streams.size(); ++i) {
    const Stream& s = streams[i];
    entry(i + 1, s.name, s.type, s.type == 2 ? starts[i] : kEnd, s.type == 2 ? s.data.size() : 0, kFree,
          i + 1 < streams.size() ? uint32_t(i + 2) : kFree);
  }
  const uint32_t dir_start = place(dir);
  // FAT and DIFAT sectors.
  const size_t data_sectors = fat.size();
  // Finds the smallest FAT sector count whose entries cover all sectors, including the FAT and
  // DIFAT sectors. Each DIFAT sector lists per - 1 FAT sectors beyond the header's 109 and keeps
  // its last slot as a link. For example, with per = 128 and 1000 sectors, 7 FAT sectors give 896
  // < 1007 entries, while 8 give 1024 ≥ 1008.
  size_t fat_count = 1, difat_count = 0;
  for (;;) {
    difat_count = fat_count > 109 ? (fat_count - 109 + per - 2) / (per - 1) : 0;
    if (fat_count * per >= data_sectors + fat_count + difat_count) break;
    ++fat_count;
  }
  std::vector<uint32_t> fat_ids, difat_ids;
  for (size_t i = 0; i < fat_count; ++i) {
    fat_ids.push_back(uint32_t(fat.size()));
    fat.push_back(kFatMark);
  }
  for (size_t i = 0; i < difat_count; ++i) {
    difat_ids.push_back(uint32_t(fat.size()));
    fat.push_back(kDifatMark);
  }
  // Pads the FAT to whole sectors with free entries.
  fat.resize(fat_count * per, kFree);
  for (uint32_t v : fat) {
    std::string w(4, '\0');
    put32(w, 0, v);
    body += w;
  }
  for (size_t d = 0; d < difat_count; ++d) {
    // Unused slots stay 0xFFFFFFFF. The last slot links to the next DIFAT sector, or holds kEnd in
    // the final one.
    std::string sec(ssz, '\xFF');
    for (size_t k = 0; k + 1 < per; ++k) {
      // DIFAT sector d lists FAT sector ids starting at 109 + d * (per - 1).
      const size_t idx = 109 + d * (per - 1) + k;
      if (idx < fat_ids.size()) put32(sec, 4 * k, fat_ids[idx]);
    }
    put32(sec, ssz - 4, d + 1 < difat_count ? difat_ids[d + 1] : kEnd);
    body += sec;
  }
  std::string header(ssz, '\0');
  const char sig[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  header.replace(0, 8, sig, 8);
  // This sets minor version 0x3E, the byte-order mark 0xFFFE and mini sector shift 6, which gives
  // 64-byte mini sectors.
  put16(header, 24, 0x3E);
  put16(header, 26, o.major_version);
  put16(header, 28, 0xFFFE);
  put16(header, 30, o.sector_shift);
  put16(header, 32, 6);
  put32(header, 44, uint32_t(fat_count));
  put32(header, 48, dir_start);
  put32(header, 56, o.mini_cutoff);
  put32(header, 60, mini_fat_start);
  // The mini FAT sector count is 0 when no stream went to the mini stream.
  put32(header, 64, uint32_t(mini_fat.empty() ? 0 : (mini_fat_bytes.size() + ssz - 1) / ssz));
  put32(header, 68, difat_ids.empty() ? kEnd : difat_ids[0]);
  put32(header, 72, uint32_t(difat_count));
  // The first 109 FAT sector ids are stored in the header itself.
  for (size_t i = 0; i < 109; ++i) put32(header, 76 + 4 * i, i < fat_ids.size() ? fat_ids[i] : kFree);
  return header + body;
}

// Byte offset of regular sector n in a built file.
inline size_t sector_offset(uint32_t n, uint16_t sector_shift = 9) { return (size_t(n) + 1) << sector_shift; }

}  // namespace tabryn::test_cfb
