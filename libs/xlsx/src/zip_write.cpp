// The ZIP writer of saved packages, over zlib. Every entry is deflated at level 6, dated
// 1980-01-01 00:00 and marked as a regular file with permissions 0644, so the same parts always
// give the same bytes. A large entry is cut into fixed 512 KiB pieces that are deflated on several
// threads, each primed with the 32 KiB before it and ended on a byte boundary (a sync flush), and
// the pieces are joined into one deflate stream; the cut depends only on the size, never on the
// number of threads, so the bytes stay the same. ZIP64 records are written only when a size, an
// offset or the number of entries does not fit the classic fields.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <unordered_set>

#include "tabryn/xlsx/package.h"

namespace tabryn::package {

namespace {

constexpr size_t kPieceBytes = 512 * 1024;
constexpr size_t kDictionaryBytes = 32 * 1024;
constexpr unsigned kMaxDeflateThreads = 4;
constexpr int kLevel = 6;
constexpr uint16_t kDosTime = 0;       // 00:00:00
constexpr uint16_t kDosDate = 0x0021;  // 1980-01-01
constexpr uint32_t kRegularFile0644 = 0100644u << 16;
constexpr uint16_t kMadeByUnix = (3 << 8) | 45;
constexpr uint32_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kMax16 = 0xFFFF;

struct Piece {
  size_t entry = 0;
  size_t begin = 0;
  size_t end = 0;
  bool last = false;
  std::string out;
  uLong crc = 0;
  bool failed = false;
};

// One worker's deflater and output buffer, reused from piece to piece: a fresh deflater and a
// zero-filled buffer per piece would cost more than the compression of a small piece.
class Deflater {
 public:
  Deflater() { ok_ = deflateInit2(&z_, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~Deflater() {
    if (ok_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void run(std::string_view data, Piece& p) {
    if (!ok_ || deflateReset(&z_) != Z_OK) {
      p.failed = true;
      return;
    }
    const auto* base = reinterpret_cast<const Bytef*>(data.data());
    if (p.begin > 0) {
      const size_t dict = std::min(kDictionaryBytes, p.begin);
      deflateSetDictionary(&z_, base + p.begin - dict, uInt(dict));
    }
    const size_t len = p.end - p.begin;
    const size_t bound = deflateBound(&z_, uLong(len)) + 16;
    if (scratch_.size() < bound) scratch_.reset(bound);
    z_.next_in = const_cast<Bytef*>(base + p.begin);
    z_.avail_in = uInt(len);
    z_.next_out = scratch_.data();
    z_.avail_out = uInt(bound);
    const int rc = deflate(&z_, p.last ? Z_FINISH : Z_SYNC_FLUSH);
    if ((p.last && rc != Z_STREAM_END) || (!p.last && rc != Z_OK) || z_.avail_in != 0) p.failed = true;
    p.out.assign(reinterpret_cast<const char*>(scratch_.data()), bound - z_.avail_out);
    p.crc = crc32(0, base + p.begin, uInt(len));
  }

 private:
  // An uninitialised byte buffer: the deflater writes before anything is read.
  struct Scratch {
    std::unique_ptr<Bytef[]> bytes;
    size_t n = 0;
    size_t size() const { return n; }
    Bytef* data() { return bytes.get(); }
    void reset(size_t size) {
      bytes.reset(new Bytef[size]);
      n = size;
    }
  };
  z_stream z_{};
  bool ok_ = false;
  Scratch scratch_;
};

void put16(std::string& out, uint16_t v) {
  out += char(v & 0xFF);
  out += char(v >> 8);
}
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}
void put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += char((v >> (8 * i)) & 0xFF);
}

struct EntryInfo {
  uint32_t crc = 0;
  uint64_t size = 0;
  uint64_t compressed = 0;
  uint64_t offset = 0;
};

}  // namespace

std::expected<std::string, XlsxError> write_zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  std::vector<ZipEntry> entries;
  entries.reserve(parts.size());
  for (const auto& [name, bytes] : parts) entries.push_back({name, bytes});
  return write_zip_entries(entries);
}

std::expected<std::string, XlsxError> write_zip_entries(std::span<const ZipEntry> parts) {
  std::unordered_set<std::string_view> names;
  for (const auto& [name, bytes] : parts) {
    if (name.empty() || name.size() > kMax16) {
      return std::unexpected(XlsxError::not_zip(std::string(name) + ": Invalid argument"));
    }
    if (!names.insert(name).second) return std::unexpected(XlsxError::not_zip(std::string(name) + ": File already exists"));
  }

  std::vector<Piece> pieces;
  for (size_t i = 0; i < parts.size(); ++i) {
    const size_t size = parts[i].bytes.size();
    size_t begin = 0;
    do {
      const size_t end = std::min(size, begin + kPieceBytes);
      pieces.push_back(Piece{i, begin, end, end == size, {}, 0, false});
      begin = end;
    } while (begin < size);
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    Deflater d;
    for (size_t k = next++; k < pieces.size(); k = next++) d.run(parts[pieces[k].entry].bytes, pieces[k]);
  };
  const unsigned threads = std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), kMaxDeflateThreads,
                                             pieces.size()});
  if (threads > 1) {
    std::vector<std::jthread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
  } else {
    work();
  }

  std::string out;
  size_t total = 0;
  for (const Piece& p : pieces) {
    if (p.failed) return std::unexpected(XlsxError::not_zip(std::string(parts[p.entry].name) + ": Compression error"));
    total += p.out.size();
  }
  out.reserve(total + parts.size() * 128 + 64);
  std::vector<EntryInfo> info(parts.size());
  size_t k = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string_view name = parts[i].name;
    EntryInfo& e = info[i];
    e.size = parts[i].bytes.size();
    e.offset = out.size();
    const size_t first = k;
    while (k < pieces.size() && pieces[k].entry == i) {
      e.crc = uint32_t(crc32_combine(e.crc, pieces[k].crc, z_off_t(pieces[k].end - pieces[k].begin)));
      e.compressed += pieces[k].out.size();
      ++k;
    }
    const bool zip64 = e.size >= kMax32 || e.compressed >= kMax32;
    put32(out, 0x04034b50);
    put16(out, zip64 ? 45 : 20);
    put16(out, 0);  // flags
    put16(out, 8);  // deflate
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, e.crc);
    put32(out, zip64 ? kMax32 : uint32_t(e.compressed));
    put32(out, zip64 ? kMax32 : uint32_t(e.size));
    put16(out, uint16_t(name.size()));
    put16(out, zip64 ? 20 : 0);
    out += name;
    if (zip64) {
      put16(out, 0x0001);
      put16(out, 16);
      put64(out, e.size);
      put64(out, e.compressed);
    }
    for (size_t j = first; j < k; ++j) {
      out += pieces[j].out;
      std::string().swap(pieces[j].out);  // a large save holds its compressed bytes once, not twice
    }
  }

  const uint64_t cd_offset = out.size();
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string_view name = parts[i].name;
    const EntryInfo& e = info[i];
    const bool big_size = e.size >= kMax32 || e.compressed >= kMax32;
    const bool big_offset = e.offset >= kMax32;
    const uint16_t extra = uint16_t((big_size ? 16 : 0) + (big_offset ? 8 : 0));
    put32(out, 0x02014b50);
    put16(out, kMadeByUnix);
    put16(out, big_size || big_offset ? 45 : 20);
    put16(out, 0);
    put16(out, 8);
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, e.crc);
    put32(out, big_size ? kMax32 : uint32_t(e.compressed));
    put32(out, big_size ? kMax32 : uint32_t(e.size));
    put16(out, uint16_t(name.size()));
    put16(out, extra ? uint16_t(extra + 4) : 0);
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, kRegularFile0644);
    put32(out, big_offset ? kMax32 : uint32_t(e.offset));
    out += name;
    if (extra) {
      put16(out, 0x0001);
      put16(out, extra);
      if (big_size) {
        put64(out, e.size);
        put64(out, e.compressed);
      }
      if (big_offset) put64(out, e.offset);
    }
  }
  const uint64_t cd_size = out.size() - cd_offset;
  const uint64_t count = parts.size();
  if (count >= kMax16 || cd_size >= kMax32 || cd_offset >= kMax32) {
    const uint64_t eocd64 = out.size();
    put32(out, 0x06064b50);
    put64(out, 44);
    put16(out, kMadeByUnix);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, count);
    put64(out, count);
    put64(out, cd_size);
    put64(out, cd_offset);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, eocd64);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, uint16_t(std::min<uint64_t>(count, kMax16)));
  put16(out, uint16_t(std::min<uint64_t>(count, kMax16)));
  put32(out, uint32_t(std::min<uint64_t>(cd_size, kMax32)));
  put32(out, uint32_t(std::min<uint64_t>(cd_offset, kMax32)));
  put16(out, 0);
  return out;
}

}  // namespace tabryn::package
