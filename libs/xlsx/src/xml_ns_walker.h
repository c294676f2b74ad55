// A strict, namespace-resolving event walker over the XML tokenizer, for the readers whose formats
// want well-formed input rather than the tree's leniency: namespace bindings kept in scope, end tags
// matched to the open element, malformed and duplicate attributes refused, text checked as UTF-8.
// Entity references, DOCTYPE, comments, processing instructions and CDATA come through as events,
// so each reader decides what they mean for it; nothing is expanded and no DTD is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/xlsx/xml_tokenizer.h"

namespace tabryn::xml {

// The namespace the prefix "xml" is always bound to.
inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

enum class NsEventKind {
  StartElement,     // a start tag; the element is open until its EndElement
  EmptyElement,     // an empty-element tag: start and end at once, nothing stays open
  EndElement,       // the end tag of the open element
  EndWithoutStart,  // an end tag while no element is open (the reader words its own error)
  Text,             // character data, valid UTF-8, with no references in it
  CData,            // the content of a CDATA section, valid UTF-8
  Reference,        // "&name;" or "&#n;": `text` is what stands between '&' and ';'
  Comment,
  ProcessingInstruction,
  Declaration,      // the XML declaration
  Doctype,          // a document type declaration, reported and never read
  Eof,              // end of input; elements may still be open (`depth` says how many)
};

// A qualified name split at its first ':' with its prefix resolved. An unprefixed element takes
// the default namespace; an unprefixed attribute has none. `bound` is false for an unbound prefix
// (its `ns` is then empty).
struct NsName {
  std::string_view qname;
  std::string_view prefix;
  std::string_view local;
  std::string_view ns;
  bool bound = true;

  bool is(std::string_view uri, std::string_view local_name) const noexcept {
    return bound && !ns.empty() && ns == uri && local == local_name;
  }
};

// One attribute of a start or empty-element tag, in document order. Namespace declarations
// ("xmlns", "xmlns:p") are listed too, marked `declaration`. The value is raw: see
// `unescape_attribute`.
struct NsAttribute {
  NsName name;
  std::string_view raw_value;
  bool declaration = false;
};

// One event. Views point into the input or into the walker and stay valid until the next call of
// `NsWalker::next`.
struct NsEvent {
  NsEventKind kind = NsEventKind::Eof;
  // Elements open before the event: the depth of a starting or empty element (the root is 0), and
  // for an end tag the depth of the element it closes.
  size_t depth = 0;
  NsName name;  // StartElement, EmptyElement, EndElement (EndWithoutStart: the raw name only)
  std::span<const NsAttribute> attributes;  // StartElement, EmptyElement
  // Text and CData: the characters; Reference: the name; Comment, ProcessingInstruction,
  // Declaration and Doctype: their body as written.
  std::string_view text;
  size_t offset = 0;  // byte offset of the event in the input
};

// What kind of fault ended the walk: malformed markup or text, or an attribute that cannot be read
// (malformed, duplicated, a bad namespace declaration). Some readers word the two differently.
enum class NsErrorKind { Markup, Attribute };

struct NsError {
  NsErrorKind kind = NsErrorKind::Markup;
  std::string message;
};

class NsWalker {
 public:
  // UTF-8 input; a byte order mark at the start is skipped.
  explicit NsWalker(std::string_view input);

  // The next event, or the fault that ends the walk. After an error or Eof the walker stays there.
  std::expected<void, NsError> next(NsEvent& ev);

  // Elements open now.
  size_t depth() const noexcept { return open_.size(); }

  // The namespace a prefix is bound to in the current scope (the empty prefix: the default
  // namespace); nothing when unbound.
  std::optional<std::string_view> lookup(std::string_view prefix) const noexcept;

 private:
  struct Binding {
    std::string_view prefix;
    std::string_view uri;  // into the input, or into `owned` when the value held references
    std::string owned;
    bool uses_owned = false;
    std::string_view value() const noexcept { return uses_owned ? std::string_view(owned) : uri; }
  };
  struct Open {
    std::string_view qname;
    size_t bindings = 0;  // size of `bindings_` before this element's declarations
  };

  std::expected<void, NsError> start(const Event& raw, NsEvent& ev);
  NsName resolve_element(std::string_view qname) const noexcept;
  void fail(NsErrorKind kind, std::string message);

  Tokenizer tok_;
  std::vector<Binding> bindings_;
  std::vector<Open> open_;
  std::vector<NsAttribute> attrs_;
  // Reused by every tag's duplicate checks, so a tag allocates nothing once they have grown.
  std::vector<std::string_view> scratch_names_;
  std::vector<std::pair<std::string_view, std::string_view>> scratch_pairs_;
  std::optional<NsError> error_;
  size_t pending_pop_ = SIZE_MAX;  // bindings of an empty element, dropped at the next call
  bool done_ = false;
};

// An attribute value with its references resolved (the five predefined entities and character
// references) and literal tab, line feed and carriage return read as spaces, written to `out`
// (replacing its content). Fails with a sentence for '<', a bare '&', another entity name, a bad
// character reference or bytes that are not UTF-8.
std::expected<void, std::string> unescape_attribute(std::string_view raw, std::string& out);

// Whether `unescape_attribute` would change the value (a reference or a tab or line end in it);
// when false the raw value can be used as it stands once checked with `check_attribute_text`.
bool attribute_needs_unescape(std::string_view raw) noexcept;

// The checks of `unescape_attribute` on a value that needs no unescaping: no '<', valid UTF-8.
std::expected<void, std::string> check_attribute_text(std::string_view raw);

// The character of a Reference event's name: the five predefined entities, decimal and hexadecimal
// character references. Nothing for any other entity name; an error for a character reference
// that names no character XML allows.
std::expected<std::optional<char32_t>, std::string> resolve_reference(std::string_view name);

}  // namespace tabryn::xml
