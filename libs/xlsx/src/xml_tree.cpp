// Builds XmlElement trees from tokenizer events. Only the chain of open elements is held apart from
// the tree, and streamed elements leave as soon as their end tag is read.
#include "tabryn/xlsx/xml_tree.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tabryn/xlsx/text_decode.h"
#include "tabryn/xlsx/xml_write.h"
#include "utf8_util.h"

namespace tabryn {

using xlsx_detail::utf8_append;
using xlsx_detail::utf8_append_lossy;

namespace {

// Drops any namespace prefix up to the last colon, so "x:row" and "row" give the same name. Tag
// and attribute names are both stored this way, so every later lookup by name compares local
// names.
std::string_view local_name(std::string_view raw) {
  size_t colon = raw.rfind(':');
  return colon == std::string_view::npos ? raw : raw.substr(colon + 1);
}

// ASCII input is copied as is; only input with a byte at or above 0x80 goes through
// utf8_append_lossy.
std::string lossy(std::string_view s) {
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(s);
  std::string out;
  out.reserve(s.size());
  utf8_append_lossy(out, s);
  return out;
}

// Excludes U+0000, the surrogate range and anything past U+10FFFF, so a numeric reference such as
// "#0" or "#xD800" resolves to nothing.
bool valid_char(uint64_t cp) { return cp != 0 && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF; }

// The character named by a reference body ("lt", "#65", "#x41"), or nothing.
std::optional<char32_t> resolve_reference(std::string_view name) {
  if (name == "lt") return U'<';
  if (name == "gt") return U'>';
  if (name == "amp") return U'&';
  if (name == "quot") return U'"';
  if (name == "apos") return U'\'';
  // A body shorter than two characters, or one not starting with '#', is neither a predefined
  // entity nor a numeric reference. The size check also guarantees that digits below has at least
  // one character.
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  int base = 10;
  std::string_view digits = name.substr(1);
  // Only a lowercase 'x' selects hexadecimal, so "#X41" fails on the 'X' in the digit loop.
  if (digits[0] == 'x') {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  uint64_t cp = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    cp = cp * uint64_t(base) + uint64_t(d);
    // Checked on every digit, so a long run of digits cannot overflow cp. For "#x41", cp goes to
    // 4, then 4*16+1 = 65, giving 'A'.
    if (cp > 0x10FFFF) return std::nullopt;
  }
  if (!valid_char(cp)) return std::nullopt;
  return char32_t(cp);
}

// Strict decoding of an attribute value: references resolved and literal tab, line feed and
// carriage return (CR LF as one) turned into spaces. Nothing when the value is not well-formed.
std::optional<std::string> decode_attr_value(std::string_view raw) {
  // utf8_check reports a fault when the bytes are not valid UTF-8, and such a value is refused
  // outright.
  if (xlsx_detail::utf8_check(raw)) return std::nullopt;
  // With no reference and no literal whitespace to normalise, the value is returned unchanged.
  if (raw.find_first_of("&\t\n\r") == std::string_view::npos) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '&') {
      size_t semi = raw.find(';', i + 1);
      // An '&' without a later ';', or with a body that resolve_reference rejects, makes the whole
      // value fail, not just that reference.
      if (semi == std::string_view::npos) return std::nullopt;
      auto ch = resolve_reference(raw.substr(i + 1, semi - i - 1));
      if (!ch) return std::nullopt;
      utf8_append(out, *ch);
      // Jumps to the ';', and the loop's ++i then moves past it.
      i = semi;
    } else if (c == '\t' || c == '\n') {
      out += ' ';
    } else if (c == '\r') {
      out += ' ';
      // Skipping the LF after a CR makes "a\r\nb" decode to "a b" with one space, not two.
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// Appends element text with XML line-end handling (CR LF and a lone CR become LF).
void append_text_lines(std::string& out, std::string_view s) {
  // Text without any CR is appended in one call.
  if (!std::memchr(s.data(), '\r', s.size())) {
    out.append(s);
    return;
  }
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
}

}  // namespace

// Returns the first attribute whose stored local name matches. The view points into this element
// and is valid only while the element lives unchanged.
std::optional<std::string_view> XmlElement::attr(std::string_view n) const {
  for (const auto& [k, v] : attributes) {
    if (k == n) return std::string_view(v);
  }
  return std::nullopt;
}

// A linear search that returns the first direct child with that local name, or null; grandchildren
// are not searched.
const XmlElement* XmlElement::child(std::string_view n) const {
  for (const auto& c : children) {
    if (c.name == n) return &c;
  }
  return nullptr;
}

// Takes one child() step per name. An empty list returns this element, and any missing step
// returns null.
const XmlElement* XmlElement::descend(std::span<const std::string_view> names) const {
  const XmlElement* e = this;
  for (auto n : names) {
    e = e->child(n);
    if (!e) return nullptr;
  }
  return e;
}

// An absent attribute and a value that fails to parse both give nothing, so callers cannot tell
// the two apart.
std::optional<uint32_t> XmlElement::attr_u32(std::string_view n) const {
  auto v = attr(n);
  return v ? xml::parse_u32(*v) : std::nullopt;
}
std::optional<int64_t> XmlElement::attr_i64(std::string_view n) const {
  auto v = attr(n);
  return v ? xml::parse_i64(*v) : std::nullopt;
}
std::optional<double> XmlElement::attr_f64(std::string_view n) const {
  auto v = attr(n);
  return v ? xml::parse_f64(*v) : std::nullopt;
}
std::optional<bool> XmlElement::attr_bool(std::string_view n) const {
  auto v = attr(n);
  return v ? xml::parse_bool(*v) : std::nullopt;
}

namespace xml {

namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<uint32_t> parse_u32(std::string_view text) {
  std::string_view s = xlsx_detail::trim_unicode_white_space(text);
  // One '+' is allowed and skipped, but a '-' fails the digit check, so "-1" gives nothing while
  // "+42" gives 42.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (!all_digits(s)) return std::nullopt;
  uint32_t v = 0;
  // from_chars reports overflow for values above UINT32_MAX, such as "4294967296", which then give
  // nothing.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<int64_t> parse_i64(std::string_view text) {
  std::string_view s = xlsx_detail::trim_unicode_white_space(text);
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (!all_digits(s)) return std::nullopt;
  // Read the magnitude unsigned so that the most negative value fits.
  uint64_t mag = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), mag);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  if (neg) {
    // The magnitude may reach 2^63 only when the value is negative: "-9223372036854775808" gives
    // INT64_MIN, while the same digits without the sign exceed INT64_MAX below and give nothing.
    if (mag > uint64_t(INT64_MAX) + 1) return std::nullopt;
    return mag == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(mag);
  }
  if (mag > uint64_t(INT64_MAX)) return std::nullopt;
  return int64_t(mag);
}

std::optional<double> parse_f64(std::string_view text) {
  std::string_view s = xlsx_detail::trim_unicode_white_space(text);
  // Validate the shape first: sign, digits with an optional point, optional exponent.
  size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // At least one mantissa digit is required across both sides of the point, so ".5" and "5." pass
  // but "." fails. Words such as "inf" and "nan" also fail here.
  if (digits == 0) return std::nullopt;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t ed = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++ed;
    // An 'e' must be followed by at least one digit, so "1e" and "1e+" give nothing.
    if (ed == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  // from_chars does not take a leading '+', so it is removed; a leading '-' stays.
  std::string_view body = s[0] == '+' ? s.substr(1) : s;
  double v = 0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as the nearest double (0 or a subnormal); overflow is not finite.
    std::string copy(body);
    v = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc() || p != body.data() + body.size()) {
    return std::nullopt;
  }
  // Overflow through strtod yields an infinity and is refused here, so "1e400" gives nothing while
  // "1e-400" gives 0.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<bool> parse_bool(std::string_view text) {
  std::string_view s = xlsx_detail::trim_unicode_white_space(text);
  // The comparison is exact and case-sensitive after trimming, so "True" and "yes" give nothing.
  if (s == "1" || s == "t" || s == "true" || s == "on") return true;
  if (s == "0" || s == "f" || s == "false" || s == "off") return false;
  return std::nullopt;
}

// Joins, in document order, the text of direct <t> children and of the <t> children inside each
// <r> run. Any other child is ignored, and the joined text is then unescaped with
// decode_x_escapes.
std::string string_item_text(const XmlElement& element) {
  std::string out;
  for (const auto& c : element.children) {
    if (c.name == "t") {
      out += c.text;
    } else if (c.name == "r") {
      for (const auto& t : c.children) {
        if (t.name == "t") out += t.text;
      }
    }
  }
  return decode_x_escapes(out);
}

std::optional<std::string> decode_attribute(std::string_view raw) { return decode_attr_value(raw); }

// The returned view may point into storage, so storage must outlive every use of the result.
std::string_view decode_input(std::string_view bytes, std::string& storage) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  size_t n = bytes.size();
  // A UTF-8 byte order mark is only cut off, and the rest is returned without copying.
  if (n >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return bytes.substr(3);
  // FF FE marks little-endian UTF-16 and FE FF marks big-endian. The mark is dropped and the rest
  // is decoded into storage.
  if (n >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
    storage = text::decode_utf16_bytes(bytes.substr(2), false);
    return storage;
  }
  if (n >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
    storage = text::decode_utf16_bytes(bytes.substr(2), true);
    return storage;
  }
  // Without a mark, a non-zero byte followed by zeros at indexes 1 and 3 is read as little-endian
  // UTF-16, the way ASCII text such as "<?" would appear in it.
  if (n > 3 && b(0) != 0 && b(1) == 0 && b(3) == 0) {
    storage = text::decode_utf16_bytes(bytes, false);
    return storage;
  }
  // The mirrored pattern, a zero, then a non-zero byte, then a zero, is read as big-endian UTF-16.
  if (n > 3 && b(0) == 0 && b(1) != 0 && b(2) == 0) {
    storage = text::decode_utf16_bytes(bytes, true);
    return storage;
  }
  // Anything else is taken as UTF-8 and returned as is.
  return bytes;
}

namespace {

void fill_from_start_tag(XmlElement& e, const StartTag& tag) {
  e.name = lossy(local_name(tag.name));
  if (tag.attrs.empty()) return;
  AttributeReader reader = tag.attributes();
  RawAttribute a;
  // Raw names seen on this tag, to skip repeats the way a strict reader would refuse them.
  std::string_view seen_small[8];
  std::vector<std::string_view> seen_more;
  size_t seen_count = 0;
  e.attributes.reserve(4);
  while (reader.next(a)) {
    // An attribute the reader marks as malformed is skipped and does not count as seen.
    if (a.malformed) continue;
    bool repeat = false;
    for (size_t i = 0; i < seen_count && !repeat; ++i) {
      // The first eight raw names sit in the fixed array and later ones in seen_more, so index i
      // maps to one or the other.
      repeat = (i < 8 ? seen_small[i] : seen_more[i - 8]) == a.name;
    }
    // Repeats are compared by raw name with the prefix included, so "a:x" and "b:x" are both kept
    // even though both are stored as "x". attr() then finds the first of them.
    if (repeat) continue;
    if (seen_count < 8) {
      seen_small[seen_count] = a.name;
    } else {
      seen_more.push_back(a.name);
    }
    ++seen_count;
    // Namespace declarations are recorded as seen for the repeat check but are never stored as
    // attributes.
    if (a.name == "xmlns" || (a.name.size() >= 6 && a.name.starts_with("xmlns:"))) continue;
    auto value = decode_attr_value(a.value);
    // A value that fails strict decoding is kept as its raw text, with references undecoded,
    // rather than dropped.
    e.attributes.emplace_back(lossy(local_name(a.name)), value ? std::move(*value) : lossy(a.value));
  }
}

}  // namespace

XmlElement element_from_start_tag(const StartTag& tag) {
  XmlElement e;
  fill_from_start_tag(e, tag);
  return e;
}

std::expected<void, XlsxError> finish_element(std::vector<XmlElement>& stack, std::optional<XmlElement>& root,
                                              XmlElement element, std::span<const std::string_view> streamed,
                                              const ElementHandler& handler) {
  // An element with no open parent is top-level. Only the first one becomes the root; later ones
  // are discarded.
  if (stack.empty()) {
    if (!root) root = std::move(element);
    return {};
  }
  // An element whose local name is streamed goes to the handler instead of its parent, so its
  // subtree is not kept in the tree. The handler's result is returned.
  for (auto s : streamed) {
    if (s == element.name) return handler(std::move(element));
  }
  auto& siblings = stack.back().children;
  // The first child gets room for four at once, which saves growth steps for small elements.
  if (siblings.capacity() == 0) siblings.reserve(4);
  siblings.push_back(std::move(element));
  return {};
}

namespace {

// Pops the innermost open element and places it as finish_element does, moving it only once.
std::expected<void, XlsxError> finish_top(std::vector<XmlElement>& stack, std::optional<XmlElement>& root,
                                          std::span<const std::string_view> streamed, const ElementHandler& handler) {
  // A single open element is the root itself, and it is never handed to the handler even when its
  // name is streamed.
  if (stack.size() == 1) {
    if (!root) root = std::move(stack.back());
    stack.pop_back();
    return {};
  }
  XmlElement& top = stack.back();
  for (auto s : streamed) {
    if (s == top.name) {
      // The element is moved out of its stack slot first and the emptied slot is popped
      // afterwards, so it is moved only once.
      auto r = handler(std::move(top));
      stack.pop_back();
      return r;
    }
  }
  // The parent is the element just below the top. The reference stays valid because nothing is
  // pushed before the pop.
  auto& siblings = stack[stack.size() - 2].children;
  if (siblings.capacity() == 0) siblings.reserve(4);
  siblings.push_back(std::move(top));
  stack.pop_back();
  return {};
}

}  // namespace

std::expected<XmlElement, XlsxError> parse_document(std::string_view bytes,
                                                    std::span<const std::string_view> streamed,
                                                    const ElementHandler& handler) {
  // An empty hook means every start tag opens an element.
  return parse_document(bytes, streamed, handler, StartTagHook());
}

std::expected<XmlElement, XlsxError> parse_document(std::string_view bytes,
                                                    std::span<const std::string_view> streamed,
                                                    const ElementHandler& handler, const StartTagHook& hook) {
  std::string storage;
  std::string_view input = decode_input(bytes, storage);
  Tokenizer tok(input);
  std::vector<XmlElement> stack;
  std::optional<XmlElement> root;
  Event ev;
  while (true) {
    // Any tokenizer failure ends parsing with its message and byte offset. The offset counts
    // within the decoded input, which differs from the raw bytes for UTF-16.
    if (!tok.next(ev)) {
      return std::unexpected(
          XlsxError::invalid_xml(fmt::format("{} at byte {}", tok.error(), tok.error_offset())));
    }
    switch (ev.kind) {
      case EventKind::StartTag:
        // Checked before pushing, so at most kMaxDepth elements are ever open.
        if (stack.size() >= kMaxDepth) return std::unexpected(XlsxError::invalid_xml("XML nested too deeply"));
        // The hook is consulted only for tags below the root and receives the tokenizer and the
        // current depth. When it returns true, the tag is not pushed.
        if (hook && !stack.empty() && hook(tok, ev.tag, stack.size())) break;
        fill_from_start_tag(stack.emplace_back(), ev.tag);
        break;
      case EventKind::EndTag: {
        // An end tag with nothing open is ignored. Otherwise its name is not compared with the
        // open element; it always closes the innermost one.
        if (stack.empty()) break;
        if (auto r = finish_top(stack, root, streamed, handler); !r) return std::unexpected(std::move(r.error()));
        break;
      }
      case EventKind::EmptyTag:
        // An empty tag is built and placed at once, without touching the stack.
        if (auto r = finish_element(stack, root, element_from_start_tag(ev.tag), streamed, handler); !r) {
          return std::unexpected(std::move(r.error()));
        }
        break;
      case EventKind::Text: {
        // Text outside any element, such as whitespace around the root, is dropped.
        if (stack.empty()) break;
        if (auto fault = xlsx_detail::utf8_check(ev.text)) {
          // An error_len of zero means the text ended in the middle of a sequence. Otherwise it
          // gives the length of the bad sequence starting at valid_up_to.
          std::string detail =
              fault->error_len == 0
                  ? fmt::format("incomplete utf-8 byte sequence from index {}", fault->valid_up_to)
                  : fmt::format("invalid utf-8 sequence of {} bytes from index {}", fault->error_len,
                                fault->valid_up_to);
          return std::unexpected(XlsxError::invalid_xml("cannot decode input using UTF-8: " + detail));
        }
        append_text_lines(stack.back().text, ev.text);
        break;
      }
      case EventKind::CData:
        // CDATA is appended without the UTF-8 check and without the line-end handling that
        // ordinary text gets.
        if (!stack.empty()) utf8_append_lossy(stack.back().text, ev.text);
        break;
      case EventKind::Reference:
        if (!stack.empty()) {
          std::string& t = stack.back().text;
          if (auto ch = resolve_reference(ev.text)) {
            utf8_append(t, *ch);
          } else {
            // A reference that does not resolve is kept literally, so "&nbsp;" stays as that text.
            t += '&';
            t += ev.text;
            t += ';';
          }
        }
        break;
      case EventKind::Comment:
      case EventKind::Declaration:
      case EventKind::ProcessingInstruction:
      case EventKind::Doctype:
        break;
      case EventKind::Eof: {
        // Elements still open at the end of input are closed innermost first, as if their end tags
        // had been read.
        while (!stack.empty()) {
          if (auto r = finish_top(stack, root, streamed, handler); !r) return std::unexpected(std::move(r.error()));
        }
        if (!root) return std::unexpected(XlsxError::invalid_xml("no root element"));
        return std::move(*root);
      }
    }
  }
}

std::expected<XmlElement, XlsxError> parse_document(std::string_view bytes) {
  // With no streamed names the handler is never called, and the static lambda only fills the
  // parameter.
  static const ElementHandler discard = [](XmlElement) -> std::expected<void, XlsxError> { return {}; };
  return parse_document(bytes, {}, discard);
}

}  // namespace xml
}  // namespace tabryn
