// The event tokenizer under the XML tree. Its leniency is deliberate: OOXML producers write stray
// end tags, bare ampersands and unclosed elements, and the files still have to open.
#include "tabryn/xlsx/xml_tokenizer.h"

#include <cstring>

namespace tabryn::xml {

namespace {

// The four white-space characters of XML; other control bytes count as name or text bytes.
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Only ASCII letters, '_' and ':' start a name here, so an ampersand followed by any other byte is
// left as text.
inline bool is_name_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
inline bool is_name_char(unsigned char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
inline bool is_hex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Length of a complete reference "&...;" starting at s[i] (which is '&'), or 0 when the ampersand
// does not begin one and is plain text.
size_t reference_length(std::string_view s, size_t i) {
  // Examples: "&amp;" gives 5, "&#65;x" gives 5, while "&#x;", "&#;" and "&amp" without a ';' give
  // 0, so the '&' stays in the text.
  size_t j = i + 1, n = s.size();
  if (j >= n) return 0;
  auto c = static_cast<unsigned char>(s[j]);
  if (c == '#') {
    ++j;
    // Only a lowercase 'x' starts a hexadecimal reference; "&#X41;" has no decimal digits after
    // '#' and gives 0.
    if (j < n && s[j] == 'x') {
      ++j;
      size_t d = j;
      while (j < n && is_hex(static_cast<unsigned char>(s[j]))) ++j;
      if (j == d) return 0;
    } else {
      size_t d = j;
      while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
      if (j == d) return 0;
    }
  } else if (is_name_start(c)) {
    ++j;
    while (j < n && is_name_char(static_cast<unsigned char>(s[j]))) ++j;
  } else {
    return 0;
  }
  if (j < n && s[j] == ';') return j + 1 - i;
  return 0;
}

}  // namespace

// `s_` holds the tag text after its name. Each call reads one attribute, and a malformed one is
// still returned, flagged, so the caller can report it by name.
bool AttributeReader::next(RawAttribute& out) noexcept {
  size_t n = s_.size();
  while (pos_ < n && is_space(s_[pos_])) ++pos_;
  if (pos_ >= n) return false;
  size_t name_start = pos_;
  while (pos_ < n && !is_space(s_[pos_]) && s_[pos_] != '=') ++pos_;
  out = RawAttribute{s_.substr(name_start, pos_ - name_start), {}, false};
  // The name stops at white space or '=', so an '=' here means nothing came before it; skipping it
  // keeps the loop moving.
  if (pos_ == name_start) {
    // "=" with no name before it.
    ++pos_;
    out.malformed = true;
    return true;
  }
  size_t p = pos_;
  while (p < n && is_space(s_[p])) ++p;
  // A name not followed by '=', such as a lone "checked", is malformed and leaves `pos_` after the
  // name.
  if (p >= n || s_[p] != '=') {
    out.malformed = true;
    return true;
  }
  ++p;
  while (p < n && is_space(s_[p])) ++p;
  if (p < n && (s_[p] == '"' || s_[p] == '\'')) {
    char q = s_[p];
    size_t close = s_.find(q, p + 1);
    // An unclosed quote makes the rest of the tag unreadable, so reading ends after this
    // attribute.
    if (close == std::string_view::npos) {
      out.malformed = true;
      pos_ = n;
      return true;
    }
    // The value is raw, between the quotes, with references and white space untouched.
    out.value = s_.substr(p + 1, close - p - 1);
    pos_ = close + 1;
    return true;
  }
  // Unquoted value: skip it as one malformed attribute.
  while (p < n && !is_space(s_[p])) ++p;
  pos_ = p;
  out.malformed = true;
  return true;
}

Tokenizer::Tokenizer(std::string_view input) : s_(input) {
  // Skips a UTF-8 byte order mark only at the very start; event offsets still count it.
  if (s_.size() >= 3 && s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

// Returns false so a failing branch can end with `return fail(...)`; the message and offset stay
// readable through the accessors.
bool Tokenizer::fail(std::string msg, size_t at) {
  error_ = std::move(msg);
  error_offset_ = at;
  return false;
}

bool Tokenizer::next(Event& ev) {
  size_t n = s_.size();
  // At the end of input every call yields Eof with the input length as its offset.
  if (pos_ >= n) {
    ev = Event{EventKind::Eof, {}, {}, n};
    return true;
  }
  const char* base = s_.data();
  if (s_[pos_] == '<') return markup(ev);
  if (s_[pos_] == '&') {
    // A complete reference becomes its own event, with the text between '&' and ';'.
    size_t len = reference_length(s_, pos_);
    if (len) {
      ev = Event{EventKind::Reference, s_.substr(pos_ + 1, len - 2), {}, pos_};
      pos_ += len;
      return true;
    }
  }
  // Text up to the next markup or complete reference; an ampersand that starts no reference stays.
  size_t start = pos_;
  // A leading '&' was just shown to start no reference, so the scan skips it rather than testing
  // it again.
  size_t p = pos_ + (s_[pos_] == '&' ? 1 : 0);
  // Texts in sheets are mostly a few bytes long, where a plain loop beats two library scans.
  while (p < n) {
    char c = base[p];
    if (c == '<') break;
    // Text ends before a complete reference, so "a&amp;b" yields Text "a", Reference "amp", Text
    // "b", while "a & b" stays one Text.
    if (c == '&' && reference_length(s_, p)) break;
    ++p;
  }
  ev = Event{EventKind::Text, s_.substr(start, p - start), {}, start};
  pos_ = p;
  return true;
}

bool Tokenizer::markup(Event& ev) {
  size_t n = s_.size();
  size_t start = pos_;
  std::string_view rest = s_.substr(pos_);
  // The comment body lies between "<!--" and the first "-->"; a "--" inside it is not refused.
  if (rest.starts_with("<!--")) {
    size_t end = s_.find("-->", pos_ + 4);
    if (end == std::string_view::npos) return fail("unclosed comment", start);
    ev = Event{EventKind::Comment, s_.substr(pos_ + 4, end - pos_ - 4), {}, start};
    pos_ = end + 3;
    return true;
  }
  if (rest.starts_with("<![CDATA[")) {
    size_t end = s_.find("]]>", pos_ + 9);
    if (end == std::string_view::npos) return fail("unclosed CDATA section", start);
    ev = Event{EventKind::CData, s_.substr(pos_ + 9, end - pos_ - 9), {}, start};
    pos_ = end + 3;
    return true;
  }
  if (rest.starts_with("<!")) {
    // "<!DOCTYPE" is nine bytes, and only all-upper or all-lower spelling is recognised; any other
    // "<!" markup fails.
    if (rest.size() < 9 || !(rest.substr(2, 7) == "DOCTYPE" || rest.substr(2, 7) == "doctype")) {
      return fail("unknown markup declaration", start);
    }
    // Skip to the ">" that closes the declaration, past quoted texts and the internal subset.
    size_t p = pos_ + 9;
    int depth = 0;
    while (p < n) {
      char c = s_[p];
      if (c == '"' || c == '\'') {
        size_t close = s_.find(c, p + 1);
        if (close == std::string_view::npos) return fail("unclosed document type declaration", start);
        p = close + 1;
        continue;
      }
      // Brackets track the internal subset so a '>' inside it does not end the declaration, and
      // quoted text is skipped so a '>' in a literal does not end it either.
      if (c == '[') ++depth;
      if (c == ']' && depth > 0) --depth;
      if (c == '>' && depth == 0) break;
      ++p;
    }
    if (p >= n) return fail("unclosed document type declaration", start);
    ev = Event{EventKind::Doctype, s_.substr(pos_ + 9, p - pos_ - 9), {}, start};
    pos_ = p + 1;
    return true;
  }
  if (rest.starts_with("<?")) {
    size_t end = s_.find("?>", pos_ + 2);
    if (end == std::string_view::npos) return fail("unclosed processing instruction", start);
    std::string_view body = s_.substr(pos_ + 2, end - pos_ - 2);
    // The declaration target must be exactly "xml" followed by white space or the end, so
    // "<?xml-stylesheet ...?>" stays a processing instruction.
    bool decl = body.starts_with("xml") && (body.size() == 3 || body[3] == ' ' || body[3] == '\t' ||
                                            body[3] == '\r' || body[3] == '\n');
    ev = Event{decl ? EventKind::Declaration : EventKind::ProcessingInstruction, body, {}, start};
    pos_ = end + 2;
    return true;
  }
  if (rest.starts_with("</")) {
    const void* gt = std::memchr(s_.data() + pos_ + 2, '>', n - pos_ - 2);
    if (!gt) return fail("unclosed end tag", start);
    size_t end = size_t(static_cast<const char*>(gt) - s_.data());
    // The end tag's name is everything up to the first '>' with trailing white space trimmed; its
    // content is not checked here.
    std::string_view name = s_.substr(pos_ + 2, end - pos_ - 2);
    while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
    ev = Event{EventKind::EndTag, name, {}, start};
    pos_ = end + 1;
    return true;
  }
  // Start or empty-element tag.
  size_t p = pos_ + 1;
  size_t name_start = p;
  while (p < n && !is_space(s_[p]) && s_[p] != '/' && s_[p] != '>') ++p;
  if (p == name_start) return fail("invalid tag name", start);
  size_t name_end = p;
  // Find the closing ">" outside quoted values.
  while (p < n) {
    char c = s_[p];
    if (c == '>') break;
    // Quoted values are jumped over so a '>' inside a value does not close the tag.
    if (c == '"' || c == '\'') {
      const void* close = std::memchr(s_.data() + p + 1, c, n - p - 1);
      if (!close) return fail("unclosed tag", start);
      p = size_t(static_cast<const char*>(close) - s_.data()) + 1;
      continue;
    }
    ++p;
  }
  if (p >= n) return fail("unclosed tag", start);
  size_t attrs_end = p;
  // An empty-element tag has '/' right before '>' and after the name. For "<a x='1'/>" the name is
  // "a", the attribute text is " x='1'" without the slash, and the kind is EmptyTag.
  bool empty = attrs_end > name_end && s_[attrs_end - 1] == '/';
  if (empty) --attrs_end;
  ev.kind = empty ? EventKind::EmptyTag : EventKind::StartTag;
  ev.text = {};
  ev.tag = StartTag{s_.substr(name_start, name_end - name_start), s_.substr(name_end, attrs_end - name_end)};
  ev.offset = start;
  pos_ = p + 1;
  return true;
}

// Finds the first well-formed attribute that has a prefix and the local name "id", such as "r:id".
// An unprefixed "id" needs a colon here and so never matches.
bool find_id_attribute(const StartTag& tag, std::string_view& raw_value) {
  AttributeReader reader = tag.attributes();
  RawAttribute a;
  while (reader.next(a)) {
    if (a.malformed) continue;
    size_t colon = a.name.find(':');
    if (colon != std::string_view::npos && a.name.substr(colon + 1) == "id") {
      raw_value = a.value;
      return true;
    }
  }
  return false;
}

}  // namespace tabryn::xml
