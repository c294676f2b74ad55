// The strict walker. The tokenizer underneath is lenient on purpose (OOXML parts in the wild need
// it); the strictness lives here, so the readers that want it share one set of rules and one set of
// messages.
#include "xml_ns_walker.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "utf8_util.h"

namespace tabryn::xml {

namespace {

// Above this many attributes on one tag the duplicate checks sort instead of comparing pairs, so a
// hostile tag with many attributes costs n log n.
constexpr size_t kPairwiseAttributeLimit = 16;

// Result of `split_name`; `prefix` and `local` view into the qualified name passed in, and `ok` is
// false for an empty name or one with an empty side of the colon.
struct Split {
  std::string_view prefix;
  std::string_view local;
  bool ok = true;
};

// Split at the first ':'; "a:" and ":b" are not names.
Split split_name(std::string_view qname) noexcept {
  const size_t colon = qname.find(':');
  // No colon: the whole name is local with an empty prefix, valid unless empty. Only the first
  // colon splits, so "a:b:c" gives prefix "a" and local "b:c" and still counts as a name.
  if (colon == std::string_view::npos) return {{}, qname, !qname.empty()};
  Split s{qname.substr(0, colon), qname.substr(colon + 1), true};
  s.ok = !s.prefix.empty() && !s.local.empty();
  return s;
}

// `valid_up_to` counts from the start of the checked text, so `base` shifts it to an offset in the
// whole input; attribute values pass 0 because their position in the input is not known here.
std::string utf8_fault_message(std::string_view what, const xlsx_detail::Utf8Fault& f, size_t base) {
  return fmt::format("invalid UTF-8 in {} at byte {}", what, base + f.valid_up_to);
}

bool is_xml_char(uint32_t c) noexcept {
  // The character ranges XML allows: tab, line feed, carriage return, then everything from 0x20
  // except the surrogates D800–DFFF and FFFE and FFFF, up to the end of Unicode.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// An entry of `keys` equal to an earlier one (the first such in document order when there are few
// keys), or null; `keys` may be reordered.
template <typename T>
const T* find_duplicate(std::vector<T>& keys) {
  // Small sets compare every pair in document order, so for keys {a, b, a} the check stops at i =
  // 2, j = 0 and returns the second "a". Larger sets are sorted, which loses document order; the
  // pointer then names one of the equal entries.
  if (keys.size() <= kPairwiseAttributeLimit) {
    for (size_t i = 1; i < keys.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (keys[i] == keys[j]) return &keys[i];
      }
    }
    return nullptr;
  }
  std::sort(keys.begin(), keys.end());
  auto it = std::adjacent_find(keys.begin(), keys.end());
  return it == keys.end() ? nullptr : &*it;
}

}  // namespace

std::expected<std::optional<char32_t>, std::string> resolve_reference(std::string_view name) {
  // The five predefined entities resolve to their character. Any other name without '#' yields an
  // empty optional rather than an error, so the caller chooses how to report an entity it does not
  // know.
  if (name == "lt") return U'<';
  if (name == "gt") return U'>';
  if (name == "amp") return U'&';
  if (name == "apos") return U'\'';
  if (name == "quot") return U'"';
  if (!name.starts_with('#')) return std::optional<char32_t>();
  // Only a lowercase 'x' marks hexadecimal, matching the tokenizer's `reference_length`. "#x41"
  // and "#65" both give 'A', and "#" or "#x" with no digits is an error.
  const bool hex = name.size() > 1 && name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  auto bad = [&] { return std::unexpected(fmt::format("invalid character reference '&{};'", name)); };
  if (digits.empty()) return bad();
  uint32_t v = 0;
  for (char c : digits) {
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = uint32_t(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      d = uint32_t(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      d = uint32_t(c - 'A' + 10);
    } else {
      return bad();
    }
    // Checking after each digit keeps `v` small enough: the largest value before a multiply is
    // 0x10FFFF, and 0x10FFFF * 16 + 15 still fits in 32 bits.
    v = v * (hex ? 16 : 10) + d;
    // Stop before the number can wrap; anything this large names no character.
    if (v > 0x10FFFF) return bad();
  }
  // Rejects references to characters XML forbids, such as "&#0;" or a surrogate like "&#xD800;",
  // even though they are in range.
  if (!is_xml_char(v)) return bad();
  return std::optional<char32_t>(char32_t(v));
}

bool attribute_needs_unescape(std::string_view raw) noexcept {
  for (char c : raw) {
    // These are exactly the bytes `unescape_attribute` changes. A value without any of them can be
    // used in place, with no copy.
    if (c == '&' || c == '\t' || c == '\n' || c == '\r') return true;
  }
  return false;
}

std::expected<void, std::string> check_attribute_text(std::string_view raw) {
  if (raw.find('<') != std::string_view::npos) return std::unexpected(std::string("'<' in an attribute value"));
  if (auto fault = xlsx_detail::utf8_check(raw)) {
    return std::unexpected(utf8_fault_message("an attribute value", *fault, 0));
  }
  return {};
}

std::expected<void, std::string> unescape_attribute(std::string_view raw, std::string& out) {
  out.clear();
  // The whole value is checked first, so a stray '<' or bad UTF-8 anywhere fails before any
  // reference is read and `out` stays empty.
  if (auto ok = check_attribute_text(raw); !ok) return ok;
  out.reserve(raw.size());
  size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '&') {
      // The reference runs to the next ';' anywhere after the '&'. A value with no ';' after an
      // '&' fails, and anything in between is handed to `resolve_reference` as the name.
      const size_t semi = raw.find(';', i + 1);
      if (semi == std::string_view::npos) return std::unexpected(std::string("'&' without a reference in an attribute value"));
      const std::string_view name = raw.substr(i + 1, semi - i - 1);
      auto ch = resolve_reference(name);
      if (!ch) return std::unexpected(std::move(ch.error()));
      if (!*ch) return std::unexpected(fmt::format("unsupported entity reference '&{};' in an attribute value", name));
      // The resolved character is written as it is, so "&#10;" becomes a real line feed and not a
      // space; only literal white space is normalised below. "a&amp;b" becomes "a&b".
      core::utf8_append(out, **ch);
      i = semi + 1;
      continue;
    }
    // Attribute-value normalisation: literal white-space characters read as spaces.
    out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    ++i;
  }
  return {};
}

NsWalker::NsWalker(std::string_view input) : tok_(input) {}

// The first fault is kept in `error_`; from then on every `next` call returns it unchanged.
void NsWalker::fail(NsErrorKind kind, std::string message) { error_ = NsError{kind, std::move(message)}; }

std::optional<std::string_view> NsWalker::lookup(std::string_view prefix) const noexcept {
  if (prefix == "xml") return kXmlNamespace;
  // Searches from the newest binding backwards, so a prefix redeclared on an inner element shadows
  // the outer one until the inner element's bindings are dropped.
  for (size_t i = bindings_.size(); i-- > 0;) {
    if (bindings_[i].prefix == prefix) {
      const std::string_view uri = bindings_[i].value();
      // xmlns="" takes the default namespace away again.
      if (uri.empty()) return std::nullopt;
      return uri;
    }
  }
  return std::nullopt;
}

NsName NsWalker::resolve_element(std::string_view qname) const noexcept {
  const Split s = split_name(qname);
  // An unprefixed element looks up the empty prefix and gets the default namespace if one is in
  // scope. Only a named prefix with no binding clears `bound`, so an element with no default
  // namespace still counts as bound with an empty `ns`.
  NsName n{qname, s.prefix, s.local, {}, true};
  if (auto uri = lookup(s.prefix)) {
    n.ns = *uri;
  } else if (!s.prefix.empty()) {
    n.bound = false;
  }
  return n;
}

std::expected<void, NsError> NsWalker::next(NsEvent& ev) {
  if (error_) return std::unexpected(*error_);
  // `pending_pop_` holds SIZE_MAX when nothing is waiting. Otherwise it holds the size `bindings_`
  // had before the last ended or empty element's declarations. They are dropped only now, because
  // the previous event's views may have pointed into them.
  if (pending_pop_ != SIZE_MAX) {
    bindings_.resize(pending_pop_);
    pending_pop_ = SIZE_MAX;
  }
  ev = NsEvent{};
  ev.depth = open_.size();
  // After Eof each call reports Eof again, at the end offset; `ev` was just reset and its default
  // kind is already Eof.
  if (done_) {
    ev.offset = tok_.position();
    return {};
  }
  Event raw;
  if (!tok_.next(raw)) {
    fail(NsErrorKind::Markup, fmt::format("{} at byte {}", tok_.error(), tok_.error_offset()));
    return std::unexpected(*error_);
  }
  ev.offset = raw.offset;
  switch (raw.kind) {
    case EventKind::StartTag:
    case EventKind::EmptyTag: return start(raw, ev);
    case EventKind::EndTag: {
      // A stray end tag is reported rather than failed on, so the reader can word the error or
      // ignore it.
      if (open_.empty()) {
        ev.kind = NsEventKind::EndWithoutStart;
        ev.name.qname = raw.text;
        return {};
      }
      // End tags must match the open element by exact qualified name, so "</x:a>" does not close
      // "<y:a>" even when both prefixes name the same namespace.
      if (open_.back().qname != raw.text) {
        fail(NsErrorKind::Markup, fmt::format("end tag </{}> at byte {} does not match the open element <{}>",
                                              raw.text, raw.offset, open_.back().qname));
        return std::unexpected(*error_);
      }
      ev.kind = NsEventKind::EndElement;
      // Resolved before the pop, so the closing element's own declarations still apply to its
      // name.
      ev.name = resolve_element(raw.text);
      // The element's bindings go at the next call: `ev.name` may point into them.
      pending_pop_ = open_.back().bindings;
      open_.pop_back();
      // After the pop, `depth` equals the depth the element had when it started.
      ev.depth = open_.size();
      return {};
    }
    case EventKind::Text: {
      // The tokenizer hands every complete reference over on its own; an ampersand left in text
      // starts none.
      if (const size_t amp = raw.text.find('&'); amp != std::string_view::npos) {
        // The offset points at the ampersand itself, for example raw.offset + 3 for "abc& d".
        fail(NsErrorKind::Markup, fmt::format("invalid character or entity reference at byte {}", raw.offset + amp));
        return std::unexpected(*error_);
      }
      if (auto fault = xlsx_detail::utf8_check(raw.text)) {
        fail(NsErrorKind::Markup, utf8_fault_message("text", *fault, raw.offset));
        return std::unexpected(*error_);
      }
      ev.kind = NsEventKind::Text;
      ev.text = raw.text;
      return {};
    }
    case EventKind::CData: {
      if (auto fault = xlsx_detail::utf8_check(raw.text)) {
        // The content starts after "<![CDATA[".
        fail(NsErrorKind::Markup, utf8_fault_message("a CDATA section", *fault, raw.offset + 9));
        return std::unexpected(*error_);
      }
      ev.kind = NsEventKind::CData;
      ev.text = raw.text;
      return {};
    }
    // These kinds pass through with their body as written; they share the `text` assignment after
    // the switch.
    case EventKind::Reference: ev.kind = NsEventKind::Reference; break;
    case EventKind::Comment: ev.kind = NsEventKind::Comment; break;
    case EventKind::Declaration: ev.kind = NsEventKind::Declaration; break;
    case EventKind::ProcessingInstruction: ev.kind = NsEventKind::ProcessingInstruction; break;
    case EventKind::Doctype: ev.kind = NsEventKind::Doctype; break;
    case EventKind::Eof:
      done_ = true;
      ev.kind = NsEventKind::Eof;
      return {};
  }
  ev.text = raw.text;
  return {};
}

std::expected<void, NsError> NsWalker::start(const Event& raw, NsEvent& ev) {
  const std::string_view qname = raw.tag.name;
  // Only the element name's colon shape is checked here; other characters in it are accepted as
  // the tokenizer cut them.
  if (!split_name(qname).ok) {
    fail(NsErrorKind::Markup, fmt::format("invalid element name '{}' at byte {}", qname, raw.offset));
    return std::unexpected(*error_);
  }
  auto attribute_error = [&](std::string message) {
    fail(NsErrorKind::Attribute, fmt::format("{} in <{}> at byte {}", message, qname, raw.offset));
    return std::unexpected(*error_);
  };
  // The size of `bindings_` before this tag's declarations. It becomes the element's scope marker
  // in `open_`, or `pending_pop_` for an empty element.
  const size_t mark = bindings_.size();
  attrs_.clear();
  AttributeReader reader = raw.tag.attributes();
  RawAttribute a;
  while (reader.next(a)) {
    const Split s = split_name(a.name);
    // Covers both what the attribute reader flags (no '=', an unquoted or unclosed value, a bare
    // '=') and names such as ":a" or "a:".
    if (a.malformed || !s.ok) return attribute_error(fmt::format("malformed attribute '{}'", a.name));
    NsAttribute attr{{a.name, s.prefix, s.local, {}, true}, a.value, false};
    // "xmlns" declares the default namespace and "xmlns:p" declares prefix p. Both become bindings
    // at once, so later attributes of the same tag resolve with them.
    const bool default_decl = s.prefix.empty() && s.local == "xmlns";
    if (default_decl || s.prefix == "xmlns") {
      attr.declaration = true;
      // `uri` views the raw value in the input. Only a value with references or white space to
      // normalise is copied into `owned`.
      Binding b{default_decl ? std::string_view() : s.local, a.value, {}, false};
      if (attribute_needs_unescape(a.value)) {
        auto un = unescape_attribute(a.value, b.owned);
        if (!un) return attribute_error(std::move(un.error()));
        b.uses_owned = true;
      } else if (auto ok = check_attribute_text(a.value); !ok) {
        return attribute_error(std::move(ok.error()));
      }
      if (!default_decl) {
        if (s.local == "xmlns") return attribute_error("the prefix 'xmlns' cannot be declared");
        // Fails both when "xml" is bound to another namespace and when any other prefix is bound
        // to the xml namespace. Binding "xml" to its own namespace passes.
        if ((s.local == "xml") != (b.value() == kXmlNamespace)) {
          return attribute_error("the prefix 'xml' is bound to its own namespace only");
        }
        // An empty value is allowed only for the default namespace, where `lookup` treats it as
        // unbinding.
        if (b.value().empty()) return attribute_error(fmt::format("empty namespace name for the prefix '{}'", s.local));
      }
      bindings_.push_back(std::move(b));
    }
    // Declarations stay in the attribute list too, marked, so readers see every attribute in
    // document order.
    attrs_.push_back(attr);
  }
  // Duplicates, first as written, then by namespace and local name once the prefixes resolve.
  std::vector<std::string_view>& written = scratch_names_;
  written.clear();
  for (const NsAttribute& x : attrs_) written.push_back(x.name.qname);
  // Catches the same qualified name written twice, declarations included, for example two
  // "xmlns:p".
  if (const std::string_view* dup = find_duplicate(written)) {
    return attribute_error(fmt::format("duplicate attribute '{}'", *dup));
  }
  std::vector<std::pair<std::string_view, std::string_view>>& expanded = scratch_pairs_;
  expanded.clear();
  for (NsAttribute& x : attrs_) {
    // Unprefixed attributes keep an empty namespace, and an unbound prefix is marked rather than
    // failed. Resolution runs only after every declaration of the tag is in `bindings_`, so a
    // declaration written after the attribute still applies, and no later `push_back` moves a
    // string an `ns` view points into.
    if (x.declaration || x.name.prefix.empty()) continue;
    if (auto uri = lookup(x.name.prefix)) {
      x.name.ns = *uri;
      expanded.emplace_back(x.name.ns, x.name.local);
    } else {
      x.name.bound = false;
    }
  }
  // Catches distinct prefixes bound to one namespace: with xmlns:a="u" and xmlns:b="u", the
  // attributes a:x and b:x both expand to ("u", "x").
  if (const auto* dup = find_duplicate(expanded)) {
    return attribute_error(fmt::format("duplicate attribute '{}' in namespace '{}'", dup->second, dup->first));
  }
  ev.name = resolve_element(qname);
  // The span views `attrs_`, which is cleared at the next start tag, hence the header's rule that
  // views last until the next call.
  ev.attributes = attrs_;
  if (raw.kind == EventKind::StartTag) {
    ev.kind = NsEventKind::StartElement;
    open_.push_back(Open{qname, mark});
  } else {
    ev.kind = NsEventKind::EmptyElement;
    // An empty element opens no scope, but its bindings must outlive this event because `ev.name`
    // and the attribute namespaces may view them.
    pending_pop_ = mark;
  }
  return {};
}

}  // namespace tabryn::xml
