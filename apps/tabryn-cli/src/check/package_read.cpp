// ZIP entries through libzip and XML tags through the project's tokenizer. The tokenizer leaves end
// tags unchecked, so the tag reader here keeps the open elements and refuses an end tag that closes
// anything but the innermost one; the check judges packages by what a strict reader would accept.
#include "check/package_read.h"

#include <zip.h>

#include <algorithm>
#include <charconv>

#include "tabryn/core/text.h"
#include "tabryn/xlsx/xml_tokenizer.h"

namespace tabryn::check {

// ---- archive ----

struct Archive::Impl {
  zip_t* za = nullptr;
  // zip_discard closes the archive without writing anything back, which suits one opened
  // ZIP_RDONLY over a buffer the caller owns.
  ~Impl() {
    if (za) zip_discard(za);
  }
};

Archive::Archive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defaulted here, not in the header, because unique_ptr<Impl>
// needs Impl complete where they are defined.
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

std::expected<Archive, std::string> Archive::open(std::string_view bytes) {
  zip_error_t err;
  zip_error_init(&err);
  // libzip refuses a null buffer even at length 0; an empty archive is refused below anyway.
  static const char kNothing = 0;
  // The last argument 0 tells libzip not to free the buffer, which stays the caller's and must
  // outlive the archive.
  zip_source_t* src = zip_source_buffer_create(bytes.empty() ? &kNothing : bytes.data(), bytes.size(), 0, &err);
  if (!src) {
    std::string msg = zip_error_strerror(&err);
    zip_error_fini(&err);
    return std::unexpected(std::move(msg));
  }
  // On success the archive takes over the source; on failure the source is still ours, hence
  // zip_source_free before returning.
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!za) {
    zip_source_free(src);
    std::string msg = zip_error_strerror(&err);
    zip_error_fini(&err);
    return std::unexpected(std::move(msg));
  }
  zip_error_fini(&err);
  auto impl = std::make_unique<Impl>();
  impl->za = za;
  return Archive(std::move(impl));
}

uint64_t Archive::entry_count() const {
  zip_int64_t n = zip_get_num_entries(impl_->za, 0);
  // A negative count from libzip means an error, and it reads here as an empty archive.
  return n < 0 ? 0 : uint64_t(n);
}

std::optional<std::string> Archive::entry_file_name(uint64_t index) const {
  if (index >= entry_count()) return std::nullopt;
  const char* name = zip_get_name(impl_->za, zip_uint64_t(index), ZIP_FL_ENC_GUESS);
  if (!name) return std::nullopt;
  std::string_view n(name);
  // Entries ending in a slash or backslash are folders, not parts, so they give no name even
  // though their index exists.
  if (n.ends_with('/') || n.ends_with('\\')) return std::nullopt;
  return std::string(n);
}

std::optional<uint64_t> Archive::locate(std::string_view name) const {
  // zip_name_locate takes a C string: a name holding a NUL byte can match no stored name.
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  // Without ZIP_FL_NOCASE the lookup is case-sensitive; part_key and find_part_name are where
  // names match regardless of ASCII case.
  zip_int64_t i = zip_name_locate(impl_->za, std::string(name).c_str(), ZIP_FL_ENC_GUESS);
  if (i < 0) return std::nullopt;
  return uint64_t(i);
}

std::vector<std::string> part_names(const Archive& archive, uint64_t max_indexes) {
  std::vector<std::string> out;
  // At most max_indexes indexes are looked at, so a huge entry table costs a bounded number of
  // lookups; folders and nameless entries are skipped, so the result can be shorter than that
  // count.
  const uint64_t n = std::min(archive.entry_count(), max_indexes);
  for (uint64_t i = 0; i < n; ++i)
    if (auto name = archive.entry_file_name(i)) out.push_back(std::move(*name));
  return out;
}

struct EntryReader::Impl {
  zip_file_t* zf = nullptr;
  std::string name;
  ~Impl() {
    if (zf) zip_fclose(zf);
  }
};

EntryReader::EntryReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader::~EntryReader() = default;

std::expected<EntryReader, std::string> EntryReader::open(Archive& archive, std::string_view name) {
  auto index = archive.locate(name);
  if (!index) return std::unexpected(std::string(name) + ": no such part");
  // The index comes from locate, so the entry opened is the one whose stored name matches exactly;
  // flags 0 means the data is inflated as it is read.
  zip_file_t* zf = zip_fopen_index(archive.impl_->za, *index, 0);
  if (!zf) return std::unexpected(std::string(name) + ": " + zip_strerror(archive.impl_->za));
  auto impl = std::make_unique<Impl>();
  impl->zf = zf;
  impl->name = std::string(name);
  return EntryReader(std::move(impl));
}

std::expected<size_t, std::string> EntryReader::read(std::string& out, size_t max) {
  const size_t old = out.size();
  // The string is grown by `max` first so zip_fread writes straight into it, then shrunk to what
  // was really read; on an error it goes back to its old size, leaving `out` as it was.
  out.resize(old + max);
  zip_int64_t got = zip_fread(impl_->zf, out.data() + old, max);
  if (got < 0) {
    out.resize(old);
    return std::unexpected(impl_->name + ": " + zip_file_strerror(impl_->zf));
  }
  out.resize(old + size_t(got));
  return size_t(got);
}

std::expected<std::string, std::string> read_part(Archive& archive, std::string_view name) {
  auto entry = EntryReader::open(archive, name);
  if (!entry) return std::unexpected(std::move(entry.error()));
  // Grown as the bytes arrive: the declared size of an entry is not trusted.
  constexpr size_t kChunk = 65536;
  std::string out;
  // Reads stop at the first 0-byte read or once kMaxPartRead bytes are held, so a 70 MiB part
  // comes back as its first 64 MiB with no error.
  while (out.size() < kMaxPartRead) {
    const size_t want = std::min<uint64_t>(kChunk, kMaxPartRead - out.size());
    auto got = entry->read(out, want);
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) break;
  }
  return out;
}

// ---- text ----

std::string lossy_utf8(std::string_view bytes) {
  // Only input that fails validation takes the slow path, which walks it scalar by scalar with
  // utf8_next and re-encodes each one.
  if (core::utf8_valid(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  size_t i = 0;
  while (i < bytes.size()) core::utf8_append(out, core::utf8_next(bytes, i));
  return out;
}

namespace {

std::string_view local_part(std::string_view qualified) {
  // The text after the last colon: "x:sheet" gives "sheet", and a name with no prefix comes back
  // whole.
  const size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// The value with its predefined entities and character references replaced; nothing when a
// reference is unknown or malformed or the result is not UTF-8.
std::optional<std::string> decode_references(std::string_view raw) {
  // With no '&' there is nothing to replace, so only UTF-8 validity decides.
  if (raw.find('&') == std::string_view::npos) {
    if (!core::utf8_valid(raw)) return std::nullopt;
    return std::string(raw);
  }
  std::string out;
  out.reserve(raw.size());
  size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c != '&') {
      out.push_back(c);
      ++i;
      continue;
    }
    // A '&' with no ';' anywhere after it is malformed; otherwise everything up to the first ';'
    // is the reference name.
    const size_t semi = raw.find(';', i + 1);
    if (semi == std::string_view::npos) return std::nullopt;
    const std::string_view ref = raw.substr(i + 1, semi - i - 1);
    i = semi + 1;
    if (ref == "lt") {
      out.push_back('<');
    } else if (ref == "gt") {
      out.push_back('>');
    } else if (ref == "amp") {
      out.push_back('&');
    } else if (ref == "quot") {
      out.push_back('"');
    } else if (ref == "apos") {
      out.push_back('\'');
    } else if (ref.size() >= 2 && ref[0] == '#') {
      std::string_view digits = ref.substr(1);
      int base = 10;
      if (digits.front() == 'x') {
        base = 16;
        digits.remove_prefix(1);
      }
      // "#x" alone leaves no digits.
      if (digits.empty()) return std::nullopt;
      uint32_t cp = 0;
      // from_chars must use every digit: a sign, a space or a trailing letter as in "#12a" fails,
      // and so does a value past uint32_t range.
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, base);
      if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
      // NUL, values beyond U+10FFFF and surrogates are not characters XML may hold.
      if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
      core::utf8_append(out, static_cast<char32_t>(cp));
    } else {
      return std::nullopt;
    }
  }
  // Raw bytes copied between references can still be invalid UTF-8, so the whole result is checked
  // once at the end.
  if (!core::utf8_valid(out)) return std::nullopt;
  return out;
}

// The elements open at the current point of a document, their names kept end to end in one buffer
// so that deep nesting costs a few bytes per level.
class OpenElements {
 public:
  void push(std::string_view name) {
    // Each name is copied onto names_, so the stack stays valid after the caller's buffer grows or
    // is compacted; starts_ records where each name begins.
    starts_.push_back(names_.size());
    names_.append(name);
  }
  bool empty() const { return starts_.empty(); }
  // The innermost name runs from its start to the end of names_; top and pop need a non-empty
  // stack, which callers check with empty() first.
  std::string_view top() const { return std::string_view(names_).substr(starts_.back()); }
  void pop() {
    names_.resize(starts_.back());
    starts_.pop_back();
  }

 private:
  std::string names_;
  std::vector<size_t> starts_;
};

// Tag: a start or empty-element tag is in `tag`; Other: an event the caller needs nothing from, a
// matched end tag included; NeedMore: the buffer ended before the document could be judged.
enum class Step { Tag, Other, Eof, NeedMore, Error };

// One event of the tokenizer, checked against the open elements. With `complete` false the input
// may continue: an event cut by the end of the buffer is given back as NeedMore.
Step next_step(xml::Tokenizer& tz, OpenElements& open, bool complete, size_t base, xml::StartTag& tag,
               std::string& error) {
  // Kept so that an event cut by the end of the buffer is read again from its first byte once more
  // bytes are appended.
  const size_t before = tz.position();
  xml::Event ev;
  if (!tz.next(ev)) {
    if (!complete) {
      tz.rewind(before);
      return Step::NeedMore;
    }
    // Adding base turns the tokenizer's offset within the current buffer into an offset within the
    // whole entry.
    error = tz.error() + " at byte " + std::to_string(base + tz.error_offset());
    return Step::Error;
  }
  switch (ev.kind) {
    case xml::EventKind::Eof:
      // The end of a partial buffer is not the end of the document, so the unclosed-element check
      // waits for complete input.
      if (!complete) return Step::NeedMore;
      if (!open.empty()) {
        error = "element <" + lossy_utf8(open.top()) + "> is not closed at the end of the document";
        return Step::Error;
      }
      return Step::Eof;
    case xml::EventKind::StartTag:
      // Only a real start tag opens an element; an empty-element tag closes itself and leaves the
      // stack alone.
      open.push(ev.tag.name);
      tag = ev.tag;
      return Step::Tag;
    case xml::EventKind::EmptyTag:
      tag = ev.tag;
      return Step::Tag;
    case xml::EventKind::EndTag: {
      std::string_view name = ev.text;
      // "</row >" is a well-formed end tag, so trailing whitespace is dropped before the name is
      // compared.
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r' ||
                               name.back() == '\n'))
        name.remove_suffix(1);
      if (open.empty()) {
        error = "end tag </" + lossy_utf8(name) + "> at byte " + std::to_string(base + ev.offset) +
                " closes no element";
        return Step::Error;
      }
      // Names are compared whole, prefix included, so <x:a> closed by </a> is refused.
      if (open.top() != name) {
        error = "end tag </" + lossy_utf8(name) + "> at byte " + std::to_string(base + ev.offset) +
                " does not match <" + lossy_utf8(open.top()) + ">";
        return Step::Error;
      }
      open.pop();
      return Step::Other;
    }
    case xml::EventKind::Text:
    case xml::EventKind::CData:
    case xml::EventKind::Reference:
    case xml::EventKind::Comment:
    case xml::EventKind::Declaration:
    case xml::EventKind::ProcessingInstruction:
    case xml::EventKind::Doctype:
      return Step::Other;
  }
  // Reached only for a kind value outside the listed enumerators.
  return Step::Other;
}

}  // namespace

const std::string* XmlStart::attribute(std::string_view local) const {
  // Linear search in tag order; when two prefixes share a local name, the first one's value is
  // returned.
  for (const auto& [n, v] : attributes)
    if (n == local) return &v;
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> xml_attributes(std::string_view raw_attributes) {
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<std::string_view> seen;
  xml::AttributeReader reader(raw_attributes);
  xml::RawAttribute a;
  while (reader.next(a)) {
    // Malformed attributes and any repeat of a raw name already seen are dropped, so the first
    // occurrence wins.
    if (a.malformed) continue;
    if (std::find(seen.begin(), seen.end(), a.name) != seen.end()) continue;
    seen.push_back(a.name);
    auto value = decode_references(a.value);
    // Names are cut to their local part after the repeat check, so "a:id" and "b:id" both stay and
    // share the name "id".
    out.emplace_back(lossy_utf8(local_part(a.name)), value ? std::move(*value) : lossy_utf8(a.value));
  }
  return out;
}

std::expected<std::vector<XmlStart>, std::string> xml_start_tags(std::string_view bytes) {
  std::vector<XmlStart> out;
  xml::Tokenizer tz(bytes);
  OpenElements open;
  std::string error;
  xml::StartTag tag;
  while (true) {
    // With complete true next_step never gives NeedMore; the case only keeps the switch covering
    // every Step.
    switch (next_step(tz, open, true, 0, tag, error)) {
      case Step::Tag:
        out.push_back(XmlStart{lossy_utf8(local_part(tag.name)), xml_attributes(tag.attrs)});
        break;
      case Step::Other:
      case Step::NeedMore:
        break;
      case Step::Eof:
        return out;
      case Step::Error:
        return std::unexpected("invalid XML: " + error);
    }
  }
}

ScanEnd scan_entry_tags(EntryReader& entry, const std::function<ScanStep(std::string_view)>& on_tag) {
  constexpr size_t kReadBuffer = 8192;
  // Consumed bytes are dropped once this many have piled up before the read position.
  constexpr size_t kCompactAt = 1 << 20;
  std::string buf;
  size_t pos = 0;   // read position within buf
  size_t base = 0;  // bytes dropped from the front of buf
  uint64_t total = 0;
  bool complete = false;
  bool started = false;
  OpenElements open;
  std::string error;
  xml::StartTag tag;
  while (true) {
    if (!complete) {
      // Each pass appends up to 8 KiB, never more than what is left of kMaxPartRead.
      const size_t want = size_t(std::min<uint64_t>(kReadBuffer, kMaxPartRead - total));
      auto got = want == 0 ? std::expected<size_t, std::string>(0) : entry.read(buf, want);
      if (!got) return ScanEnd::Error;
      total += *got;
      // Reaching the cap counts as the end of input, so a cut document is judged as complete and
      // its unclosed elements are reported.
      if (*got == 0 || total >= kMaxPartRead) complete = true;
    }
    // A fresh tokenizer is made on every pass because appending may have moved buf's storage.
    xml::Tokenizer tz(buf);
    // The first tokenizer skips a byte order mark; later ones resume exactly where the last stopped.
    if (started) tz.rewind(pos);
    started = true;
    bool need_more = false;
    while (!need_more) {
      switch (next_step(tz, open, complete, base, tag, error)) {
        case Step::Tag:
          if (on_tag(lossy_utf8(local_part(tag.name))) == ScanStep::Stop) return ScanEnd::Stopped;
          break;
        case Step::Other:
          break;
        case Step::NeedMore:
          need_more = true;
          break;
        case Step::Eof:
          return ScanEnd::Eof;
        case Step::Error:
          return ScanEnd::Error;
      }
    }
    // Everything before pos is consumed; once a megabyte of it piles up it is erased and base
    // records the shift, e.g. pos 1048600 adds 1048600 to base and sets pos to 0.
    pos = tz.position();
    if (pos >= kCompactAt) {
      buf.erase(0, pos);
      base += pos;
      pos = 0;
    }
  }
}

// ---- part names ----

std::string resolve_target(std::string_view base, std::string_view target) {
  // The fragment after '#' names no part and is dropped first.
  if (const size_t hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string decoded;
  decoded.reserve(target.size());
  for (size_t i = 0; i < target.size(); ++i) {
    // A '%' is decoded only when two hex digits follow, so "%G1", or a '%' with fewer than two
    // bytes after it, is kept literally.
    if (target[i] == '%' && i + 2 < target.size()) {
      const int hi = hex(target[i + 1]);
      const int lo = hex(target[i + 2]);
      if (hi >= 0 && lo >= 0) {
        decoded.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    decoded.push_back(target[i]);
  }
  std::string text = lossy_utf8(decoded);
  std::string path;
  // A leading '/' means a path from the package root; otherwise the target is relative to base.
  if (text.starts_with('/')) {
    path = text.substr(1);
  } else if (!base.empty()) {
    path = std::string(base) + "/" + text;
  } else {
    path = std::move(text);
  }
  std::vector<std::string_view> kept;
  std::string_view rest(path);
  while (true) {
    const size_t slash = rest.find('/');
    const std::string_view seg = rest.substr(0, slash);
    // ".." removes the previous segment and is ignored at the root, while empty and "." segments
    // vanish; e.g. base "xl/worksheets" with target "../media/a%20b.png#x" gives "xl/media/a
    // b.png".
    if (seg == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!seg.empty() && seg != ".") {
      kept.push_back(seg);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out.push_back('/');
    out.append(kept[i]);
  }
  return out;
}

std::string part_key(std::string_view name) {
  while (name.starts_with('/')) name.remove_prefix(1);
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<std::string> find_part_name(const std::vector<std::string>& names, std::string_view wanted) {
  const std::string key = part_key(wanted);
  // Every stored name is keyed again on each call, one part_key per name.
  for (const auto& n : names)
    if (part_key(n) == key) return n;
  return std::nullopt;
}

}  // namespace tabryn::check
