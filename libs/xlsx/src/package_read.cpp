// Package reading over libzip, with deflated parts inflated by libdeflate. The limits are checked
// around the archive reader: the declared size before inflating, and a capped output while
// inflating, because declared sizes can lie.
#include <fmt/format.h>
#include <zip.h>
#include <libdeflate.h>

#include <algorithm>
#include <memory>

#include "tabryn/xlsx/package.h"
#include "package_raw.h"

namespace tabryn {

namespace package_detail {

// Holds the input bytes next to the libzip handle because the buffer source made in open_zip reads
// that buffer in place rather than a copy, so the bytes must live as long as `za`. The destructor
// uses zip_discard, which closes the archive without writing anything back.
struct Archive {
  std::shared_ptr<const std::string> bytes;
  zip_t* za = nullptr;
  // The entry count as libzip reported it at open time, including entries whose name could not be
  // read and so are missing from the part index.
  uint64_t entries = 0;
  ~Archive() {
    if (za) zip_discard(za);
  }
};

}  // namespace package_detail

// These are defaulted here, where package_detail::Archive is fully defined.
Package::Package() = default;
Package::Package(Package&&) noexcept = default;
Package& Package::operator=(Package&&) noexcept = default;
Package::~Package() = default;

// A default-constructed or moved-from package has no archive and reports zero entries.
uint64_t Package::entry_count() const { return archive ? archive->entries : 0; }

namespace package {

namespace {

// Every libzip failure becomes a not_zip error. Only the damaged and unsupported groups keep
// libzip's own message text; the others get a fixed message.
XlsxError open_error(zip_error_t* err) {
  std::string detail = zip_error_strerror(err);
  switch (zip_error_code_zip(err)) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
      return XlsxError::not_zip("invalid Zip archive: " + detail);
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_OPNOTSUPP:
      return XlsxError::not_zip("unsupported Zip archive: " + detail);
    case ZIP_ER_NOENT:
      return XlsxError::not_zip("specified file not found in archive");
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD:
      return XlsxError::not_zip("provided password is incorrect");
    default:
      return XlsxError::not_zip("i/o error");
  }
}

// The smallest archive (an end-of-central-directory record alone) is 22 bytes.
constexpr size_t kMinZipBytes = 22;
// The 64 KiB step used for capped reads. It is also the smallest room inflate_whole grows to and
// part of the slack it tolerates before shrinking.
constexpr size_t kReadChunk = 1 << 16;

}  // namespace

// Gives the key used by the part index: backslashes become slashes, leading slashes are dropped
// and only ASCII A–Z are lowered, so bytes of 0x80 and above pass through unchanged. For example
// "\\XL/Workbook.xml" becomes "xl/workbook.xml".
std::string normalize_part_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  size_t i = 0;
  // Leading slashes (after backslashes became slashes) are dropped.
  while (i < name.size() && (name[i] == '/' || name[i] == '\\')) ++i;
  for (; i < name.size(); ++i) {
    char c = name[i];
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    out += c;
  }
  return out;
}

// The size test turns tiny inputs away before libzip sees them. On success the source belongs to
// the opened archive; when zip_open_from_source fails it does not, so it is freed here.
std::expected<Package, XlsxError> open_zip(std::shared_ptr<const std::string> bytes) {
  if (!bytes || bytes->size() < kMinZipBytes) {
    return std::unexpected(XlsxError::not_zip("invalid Zip archive: Not a zip archive"));
  }
  auto archive = std::make_unique<package_detail::Archive>();
  archive->bytes = std::move(bytes);
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(archive->bytes->data(), archive->bytes->size(), 0, &err);
  if (!src) {
    XlsxError e = open_error(&err);
    zip_error_fini(&err);
    return std::unexpected(std::move(e));
  }
  archive->za = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!archive->za) {
    zip_source_free(src);
    XlsxError e = open_error(&err);
    zip_error_fini(&err);
    return std::unexpected(std::move(e));
  }
  zip_error_fini(&err);
  zip_int64_t n = zip_get_num_entries(archive->za, 0);
  // A negative count means libzip could not count the entries; that case is treated as an archive
  // with no entries.
  if (n < 0) n = 0;
  // Returning here destroys the unique_ptr, and with it the Archive, which discards the libzip
  // handle.
  if (uint64_t(n) > kMaxEntries) return std::unexpected(XlsxError::too_large(fmt::format("{} zip entries", n)));
  archive->entries = uint64_t(n);
  Package pkg;
  pkg.part_index.reserve(size_t(n));
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(archive->za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    if (!name) continue;
    // try_emplace keeps the first index when two stored names fold to the same key, as "Foo.xml"
    // and "foo.xml" do, so the later entry cannot be reached by name.
    pkg.part_index.try_emplace(normalize_part_name(name), uint64_t(i));
  }
  pkg.archive = std::move(archive);
  return pkg;
}

// Wraps the string in a shared buffer so the archive can keep it alive.
std::expected<Package, XlsxError> open_zip(std::string bytes) {
  return open_zip(std::make_shared<const std::string>(std::move(bytes)));
}

// The lookup goes through the same folding as the index, so "/XL\\Workbook.xml" matches the entry
// "xl/workbook.xml".
bool part_exists(const Package& pkg, std::string_view name) {
  return pkg.part_index.contains(normalize_part_name(name));
}

namespace {

// Reads from `zf` into `buf` until the stream ends or more than `allowed` bytes came out.
std::expected<void, std::string> read_capped(zip_file_t* zf, std::string& buf, uint64_t allowed) {
  // Allows one byte past `allowed`, so callers detect an overflow by checking size() > allowed.
  // For example, with allowed = 100 the first request is min(65536, 101) = 101 bytes. If all 101
  // arrive, the loop ends and the caller sees 101 > 100. On a read error the buffer is trimmed to
  // the bytes already read.
  uint64_t got = 0;
  while (got <= allowed) {
    uint64_t want = std::min<uint64_t>(kReadChunk, allowed + 1 - got);
    buf.resize(size_t(got + want));
    zip_int64_t n = zip_fread(zf, buf.data() + got, want);
    if (n < 0) {
      buf.resize(size_t(got));
      return std::unexpected(std::string(zip_file_strerror(zf)));
    }
    if (n == 0) break;
    got += uint64_t(n);
  }
  buf.resize(size_t(got));
  return {};
}

// Output a deflate stream can give per input byte: the format's own ceiling (258 bytes from one
// length code of at best two bits, about 1,032 : 1) plus room to spare. A declared size beyond what
// the compressed bytes could give is a lie and is not reserved.
constexpr uint64_t kMaxDeflateRatio = 1100;

// Inflates a whole raw deflate stream into `buf`. Gives false, with `buf` empty, when the output
// would pass `allowed` bytes. The first try has room for `hint` bytes (at most one past the
// allowance); a stream that needs more is inflated again with twice the room, so a declared size
// that lies costs at most about twice the work and never more memory than the allowance. Inflating
// from memory in one call is several times faster than streaming through the archive reader.
std::expected<bool, std::string> inflate_whole(std::string_view compressed, std::string& buf, uint64_t allowed,
                                               uint64_t hint) {
  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  const std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
  if (!d) return std::unexpected(std::string("cannot start inflating"));
  // A room of allowed + 1 bytes lets an output of exactly `allowed` bytes succeed. Anything longer
  // either reaches that cap and fails for lack of space, or fills it and is rejected by the size
  // check below.
  const uint64_t cap = allowed + 1;
  uint64_t room = std::clamp<uint64_t>(hint, 1, cap);
  while (true) {
    libdeflate_result rc = LIBDEFLATE_SUCCESS;
    buf.clear();
    // The output is written by the inflater before anything reads it, so the room is not filled first.
    buf.resize_and_overwrite(size_t(room), [&](char* out, size_t size) {
      size_t got = 0;
      rc = libdeflate_deflate_decompress_ex(d.get(), compressed.data(), compressed.size(), out, size, nullptr, &got);
      // On failure the string's new size is 0, so a failed attempt leaves `buf` empty.
      return rc == LIBDEFLATE_SUCCESS ? got : 0;
    });
    if (rc == LIBDEFLATE_SUCCESS) break;
    if (rc != LIBDEFLATE_INSUFFICIENT_SPACE) return std::unexpected(std::string("invalid compressed data"));
    if (room >= cap) {
      std::string().swap(buf);
      return false;
    }
    // Room doubles each round, never drops below 64 KiB and never passes the cap. For example, a
    // hint of 10 gives rooms of 10, then 65536, then 131072, and so on.
    room = std::min<uint64_t>(std::max<uint64_t>(room * 2, kReadChunk), cap);
  }
  if (buf.size() > allowed) {
    std::string().swap(buf);
    return false;
  }
  // A declared size far beyond the real one leaves the spare room to the allocator.
  if (buf.capacity() - buf.size() > kReadChunk + buf.size() / 4) buf.shrink_to_fit();
  return true;
}

}  // namespace

std::expected<std::optional<std::string>, XlsxError> read_part(Package& pkg, std::string_view name,
                                                               uint64_t limit) {
  // The caller's limit can only narrow the fixed per-part ceiling, never widen it.
  uint64_t p_limit = std::min(limit, kMaxPartBytes);
  auto it = pkg.part_index.find(normalize_part_name(name));
  // A name that is not in the index is not an error: the result is an empty optional.
  if (it == pkg.part_index.end() || !pkg.archive) return std::optional<std::string>();
  zip_t* za = pkg.archive->za;
  zip_stat_t st;
  zip_stat_init(&st);
  bool have_stat = zip_stat_index(za, it->second, 0, &st) == 0;
  // Only unencrypted stored or deflated entries are read raw (ZIP_FL_COMPRESSED), which lets
  // deflate go through libdeflate. Every other entry is decoded by libzip, which reports
  // unsupported methods when it is opened.
  bool plain = have_stat && (st.valid & ZIP_STAT_COMP_METHOD) && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
               st.encryption_method == ZIP_EM_NONE &&
               (st.comp_method == ZIP_CM_DEFLATE || st.comp_method == ZIP_CM_STORE);
  zip_file_t* zf = zip_fopen_index(za, it->second, plain ? ZIP_FL_COMPRESSED : 0);
  if (!zf) return std::unexpected(XlsxError::not_zip(fmt::format("{}: {}", name, zip_strerror(za))));
  struct Closer {
    zip_file_t* f;
    ~Closer() { zip_fclose(f); }
  } closer{zf};

  uint64_t declared = have_stat && (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  // The declared size is checked before any byte is read. A missing size counts as 0 and passes
  // here, leaving the real check to the capped reads.
  if (declared > p_limit) {
    return std::unexpected(XlsxError::too_large(fmt::format("{} expands to {} bytes", name, declared)));
  }
  // What is left of the package-wide budget shared by all reads of this package; it is zero once
  // the budget is spent.
  uint64_t remaining = pkg.bytes_read >= kMaxPackageBytes ? 0 : kMaxPackageBytes - pkg.bytes_read;
  uint64_t allowed = std::min(remaining, p_limit);

  std::string buf;
  bool within = true;
  std::expected<void, std::string> done;
  if (plain && st.comp_method == ZIP_CM_DEFLATE) {
    // The compressed bytes lie inside the archive, which is in memory already: their copy is bounded.
    const uint64_t archive_bytes = pkg.archive->bytes->size();
    const uint64_t comp =
        (st.valid & ZIP_STAT_COMP_SIZE) ? std::min<uint64_t>(st.comp_size, archive_bytes) : archive_bytes;
    std::string compressed;
    compressed.reserve(size_t(comp));
    // The compressed bytes can never exceed the archive, so the archive size is their cap.
    done = read_capped(zf, compressed, archive_bytes);
    if (done) {
      // The declared size (one more byte, so that an exact size is not taken for an overflow) is the
      // first room when the compressed bytes could give that much; the allowance holds whatever it says.
      uint64_t hint = declared == 0 ? kReadChunk : declared + 1;
      hint = std::min(hint, compressed.size() * kMaxDeflateRatio + kReadChunk);
      auto inflated = inflate_whole(compressed, buf, allowed, hint);
      if (!inflated) {
        done = std::unexpected(std::move(inflated.error()));
      } else {
        within = *inflated;
      }
    }
  } else {
    // The reserve never exceeds the declared size, the fixed reserve ceiling or one byte past the
    // allowance, so a false declared size cannot force a large allocation.
    buf.reserve(size_t(std::min({declared, kMaxReserveBytes, allowed + 1})));
    done = read_capped(zf, buf, allowed);
    // A failed read counts as within the limit, so the error reported below is the read failure,
    // not the size.
    within = !done || buf.size() <= allowed;
  }
  if (!done) return std::unexpected(XlsxError::not_zip(fmt::format("{}: {}", name, done.error())));
  if (!within) {
    // The message names the package budget when that budget, not the part limit, set the
    // allowance.
    if (remaining < p_limit) return std::unexpected(XlsxError::too_large("package expands to more than 1 GB"));
    return std::unexpected(XlsxError::too_large(fmt::format("{} expands to more than {} bytes", name, p_limit)));
  }
  const uint64_t got = buf.size();
  // Raw reads skip the archive reader's own checksum test, so do it here.
  if (plain && (st.valid & ZIP_STAT_CRC) && libdeflate_crc32(0, buf.data(), buf.size()) != st.crc) {
    return std::unexpected(XlsxError::not_zip(fmt::format("{}: CRC error", name)));
  }
  // Only successful reads are charged to the package budget; failed or oversized reads cost it
  // nothing.
  pkg.bytes_read += got;
  return std::optional<std::string>(std::move(buf));
}

// zip_name_locate without ZIP_FL_NOCASE compares names exactly, and ZIP_FL_ENC_RAW compares the
// stored bytes without converting them. The entry is opened without ZIP_FL_COMPRESSED, so libzip
// decodes it and checks it itself. A max_bytes of 0 gives an entry with empty bytes.
std::optional<RawEntry> read_entry_exact(const Package& pkg, std::string_view name, size_t max_bytes) {
  if (!pkg.archive) return std::nullopt;
  zip_t* za = pkg.archive->za;
  const std::string wanted(name);
  const zip_int64_t index = zip_name_locate(za, wanted.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, zip_uint64_t(index), 0, &st) != 0) return std::nullopt;
  RawEntry out;
  out.declared_size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(index), 0);
  if (!zf) return std::nullopt;
  struct Closer {
    zip_file_t* f;
    ~Closer() { zip_fclose(f); }
  } closer{zf};
  // The buffer is sized to the full request up front and trimmed to what arrived.
  out.bytes.resize(max_bytes);
  size_t got = 0;
  while (got < max_bytes) {
    const zip_int64_t n = zip_fread(zf, out.bytes.data() + got, max_bytes - got);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += size_t(n);
  }
  out.bytes.resize(got);
  return out;
}

// A missing part gives an empty optional. XML syntax errors get the part name put in front of
// their message; other error kinds are passed on unchanged.
std::expected<std::optional<XmlElement>, XlsxError> read_xml_part(Package& pkg, std::string_view name) {
  auto bytes = read_part(pkg, name, kMaxXmlPartBytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) return std::optional<XmlElement>();
  auto root = xml::parse_document(**bytes);
  if (!root) {
    if (root.error().kind == XlsxError::Kind::InvalidXml) {
      return std::unexpected(XlsxError::invalid_xml(fmt::format("{}: {}", name, root.error().message)));
    }
    return std::unexpected(std::move(root.error()));
  }
  return std::optional<XmlElement>(std::move(*root));
}

// Splits at the last slash after dropping leading slashes, without folding case. For example
// "/xl/worksheets/sheet1.xml" gives {"xl/worksheets", "sheet1.xml"}, and "workbook.xml" gives {"",
// "workbook.xml"}.
std::pair<std::string, std::string> split_part_name(std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {std::string(), std::string(name)};
  return {std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

// Relative targets start from the folder's segments; targets with a leading slash start from the
// root. Empty and "." segments are dropped, and ".." removes one segment, or nothing at the root.
// For example, folder "xl/worksheets" with target "../media/image1.png" gives
// "xl/media/image1.png". The result never starts with a slash.
std::string resolve_target(std::string_view folder, std::string_view target) {
  std::string t(target);
  std::replace(t.begin(), t.end(), '\\', '/');
  if (size_t hash = t.find('#'); hash != std::string::npos) t.resize(hash);
  // These views point into `folder` and the local copy `t`, both of which outlive them.
  std::vector<std::string_view> segs;
  auto split = [](std::string_view s, auto&& each) {
    size_t start = 0;
    // The loop uses <= so that an empty string or a trailing slash still yields a final empty
    // segment, which the callbacks skip.
    while (start <= s.size()) {
      size_t end = s.find('/', start);
      if (end == std::string_view::npos) end = s.size();
      each(s.substr(start, end - start));
      start = end + 1;
    }
  };
  if (t.empty() || t[0] != '/') {
    split(folder, [&](std::string_view seg) {
      if (!seg.empty()) segs.push_back(seg);
    });
  }
  std::string_view tv(t);
  split(tv, [&](std::string_view seg) {
    if (seg.empty() || seg == ".") return;
    if (seg == "..") {
      if (!segs.empty()) segs.pop_back();
      return;
    }
    segs.push_back(seg);
  });
  std::string out;
  for (size_t i = 0; i < segs.size(); ++i) {
    if (i) out += '/';
    out += segs[i];
  }
  return out;
}

// Entries without Id or Target are dropped. The type keeps only its last path segment, so
// ".../relationships/worksheet" becomes "worksheet", and a missing Type becomes "". External
// targets are kept exactly as written, because they are not part names.
std::optional<Relationship> relationship_from_element(std::string_view folder, const XmlElement& e) {
  auto id = e.attr("Id");
  auto target = e.attr("Target");
  if (!id || !target) return std::nullopt;
  Relationship r;
  r.id = std::string(*id);
  std::string_view type = e.attr("Type").value_or("");
  size_t slash = type.rfind('/');
  r.rel_type = std::string(slash == std::string_view::npos ? type : type.substr(slash + 1));
  auto mode = e.attr("TargetMode");
  auto iequals = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             auto lo = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
             return lo(x) == lo(y);
           });
  };
  if (mode && iequals(*mode, "External")) {
    r.external = true;
    r.target = std::string(*target);
  } else {
    r.target = resolve_target(folder, *target);
  }
  return r;
}

namespace {

// Example: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and "workbook.xml" gives
// "_rels/workbook.xml.rels".
std::string rels_part_name(std::string_view part) {
  auto [folder, file] = split_part_name(part);
  if (folder.empty()) return "_rels/" + file + ".rels";
  return folder + "/_rels/" + file + ".rels";
}

}  // namespace

// Read errors are passed on, but a missing relationships part or XML that does not parse gives an
// empty list rather than an error.
std::expected<std::vector<Relationship>, XlsxError> read_rels(Package& pkg, std::string_view part_name) {
  auto folder = split_part_name(part_name).first;
  auto bytes = read_part(pkg, rels_part_name(part_name), kMaxXmlPartBytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::vector<Relationship> out;
  if (!*bytes) return out;
  auto root = xml::parse_document(**bytes);
  if (!root) return out;
  for (const auto& c : root->children) {
    if (c.name != "Relationship") continue;
    if (auto r = relationship_from_element(folder, c)) out.push_back(std::move(*r));
  }
  return out;
}

ContentTypes read_content_types(Package& pkg) {
  ContentTypes ct;
  // Any failure to read or parse the root relationships is ignored; only the content types read
  // below can clear keep_unmodelled after this.
  if (auto rels = read_part(pkg, "_rels/.rels", kMaxContentTypesBytes); rels && *rels) {
    if (auto root = xml::parse_document(**rels)) {
      size_t count = 0;
      bool strict = false;
      for (const auto& c : root->children) {
        if (c.name != "Relationship") continue;
        ++count;
        // A relationship counts only when it has Id and Target and its Type starts with the prefix
        // tested here.
        if (c.attr("Id") && c.attr("Target") && c.attr("Type").value_or("").starts_with("http://purl.oclc.org/")) {
          strict = true;
        }
      }
      // Strict mode also needs the root relationship count to stay within kMaxRootRelationships.
      if (count <= kMaxRootRelationships && strict) {
        ct.strict = true;
        ct.keep_unmodelled = false;
      }
    }
  }
  auto bytes = read_part(pkg, "[Content_Types].xml", kMaxContentTypesBytes);
  if (!bytes || !*bytes) {
    ct.keep_unmodelled = false;
    return ct;
  }
  auto root = xml::parse_document(**bytes);
  if (!root) {
    ct.keep_unmodelled = false;
    return ct;
  }
  for (const auto& c : root->children) {
    if (c.name == "Default") {
      auto ext = c.attr("Extension");
      auto type = c.attr("ContentType");
      if (!ext || !type) continue;
      std::string lowered(*ext);
      for (char& ch : lowered) {
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
      }
      // Extensions are stored lowered, and a later Default for the same extension replaces an
      // earlier one.
      ct.defaults[lowered] = std::string(*type);
    } else if (c.name == "Override") {
      auto name = c.attr("PartName");
      auto type = c.attr("ContentType");
      if (!name || !type) continue;
      // PartNames are folded like the part index so the two can be matched; a repeated name keeps
      // the last type.
      ct.overrides[normalize_part_name(*name)] = std::string(*type);
    }
  }
  return ct;
}

}  // namespace package

namespace xls {

// Looks only at the last path component, splitting on either slash. It gives 1, 2 or 3 for the
// three extensions below, compared after ASCII lowering, and 0 for anything else. That includes
// names with no dot and names whose only dot comes first, such as ".xlsm".
int file_kind_by_extension(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "..") return 0;
  size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return 0;
  std::string ext(last.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  if (ext == "xlsm") return 1;
  if (ext == "xltx") return 2;
  if (ext == "xltm") return 3;
  return 0;
}

}  // namespace xls
}  // namespace tabryn
