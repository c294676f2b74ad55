// Writes ZIP bytes directly, so tests can build archives that a ZIP library refuses to make:
// lying declared sizes, huge entry counts (with ZIP64 records), duplicate names.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tabryn::testing {

// declared_size lets a test write an uncompressed size that disagrees with data; the CRC is still
// computed from the real data.
struct ZipEntry {
  std::string name;
  std::string data;              // uncompressed content
  bool deflate = false;
  int64_t declared_size = -1;    // uncompressed size written in the headers; -1 = the real size
};

// The put helpers append little-endian bytes: put32 writes the low 16-bit half first, and put64
// the low 32 bits first.
inline void put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
inline void put64(std::string& s, uint64_t v) {
  put32(s, uint32_t(v));
  put32(s, uint32_t(v >> 32));
}

// windowBits -15 gives raw deflate with no zlib header or trailer, the form ZIP method 8 stores.
// deflateBound sizes the buffer so one Z_FINISH call can finish, and the result is trimmed to
// total_out.
inline std::string raw_deflate(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, uLong(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = uInt(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Appends each local header and its body, and builds a matching central-directory record that
// remembers the local header's offset. The central directory and end records follow the last
// entry. Sizes and offsets are written as 32-bit values.
inline std::string build_zip(const std::vector<ZipEntry>& entries) {
  std::string out, central;
  for (const auto& e : entries) {
    std::string body = e.deflate ? raw_deflate(e.data) : e.data;
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
    // The real size is used only when declared_size is negative; the compressed size is always the
    // real body length.
    uint32_t usize = uint32_t(e.declared_size >= 0 ? uint64_t(e.declared_size) : e.data.size());
    uint32_t method = e.deflate ? 8 : 0;
    uint32_t offset = uint32_t(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, uint32_t(body.size()));
    put32(out, usize);
    put16(out, uint32_t(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += body;

    put32(central, 0x02014b50);
    put16(central, 20);
    put16(central, 20);
    put16(central, 0);
    put16(central, method);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, uint32_t(body.size()));
    put32(central, usize);
    put16(central, uint32_t(e.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, offset);
    central += e.name;
  }
  uint64_t cd_offset = out.size();
  out += central;
  uint64_t n = entries.size();
  // With more entries than the 16-bit count fields can hold, a ZIP64 end record and its locator
  // are written first. The classic record's counts are then set to 0xFFFF.
  if (n > 0xFFFF) {
    uint64_t eocd64 = out.size();
    put32(out, 0x06064b50);
    // 44 is the length of the ZIP64 end record after its signature and this size field.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, n);
    put64(out, n);
    put64(out, central.size());
    put64(out, cd_offset);
    put32(out, 0x07064b50);
    put32(out, 0);
    // The locator points back at the ZIP64 end record; the final 1 is the total number of disks.
    put64(out, eocd64);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, n > 0xFFFF ? 0xFFFF : uint32_t(n));
  put16(out, n > 0xFFFF ? 0xFFFF : uint32_t(n));
  put32(out, uint32_t(central.size()));
  put32(out, uint32_t(cd_offset));
  put16(out, 0);
  return out;
}

}  // namespace tabryn::testing
