// A small in-memory tree of one XML part, built by a forgiving parser: UTF-8 or UTF-16 input,
// end tags not matched against start tags, stray end tags ignored, open elements closed at the end,
// unknown entity references kept as text. Nesting deeper than 256 elements and element text that
// is not UTF-8 fail. Named elements ("row", "si") can be streamed to a handler instead of being
// kept, so a huge part is never held whole.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/xml_tokenizer.h"

namespace tabryn {

// One node of a parsed part. Names are local names (the prefix up to the last ":" dropped);
// namespace declarations are not stored; `text` is all character data directly inside the element,
// joined untrimmed.
struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlElement> children;
  std::string text;

  // The value of the first attribute stored under exactly `name`.
  std::optional<std::string_view> attr(std::string_view name) const;
  // The first child named exactly `name`.
  const XmlElement* child(std::string_view name) const;
  // Follows the names from this element, first child of each name at each step; an empty list gives
  // this element.
  const XmlElement* descend(std::span<const std::string_view> names) const;
  const XmlElement* descend(std::initializer_list<std::string_view> names) const {
    return descend(std::span<const std::string_view>(names.begin(), names.size()));
  }

  // The first attribute of that name read as a number or flag after trimming Unicode white space;
  // nothing when absent or unreadable (the search stops at the first attribute of the name).
  std::optional<uint32_t> attr_u32(std::string_view name) const;
  std::optional<int64_t> attr_i64(std::string_view name) const;
  std::optional<double> attr_f64(std::string_view name) const;
  // "1" "t" "true" "on" are true, "0" "f" "false" "off" false (case-sensitive); else nothing.
  std::optional<bool> attr_bool(std::string_view name) const;
};

namespace xml {

inline constexpr size_t kMaxDepth = 256;

// Receives each completed streamed element; an error ends the parse and is returned unchanged.
using ElementHandler = std::function<std::expected<void, XlsxError>(XmlElement)>;

// Parses one part into its root element. Elements whose local name is in `streamed` (and which are
// not top-level) go to `handler` when complete and are not attached to their parent.
std::expected<XmlElement, XlsxError> parse_document(std::string_view bytes,
                                                    std::span<const std::string_view> streamed,
                                                    const ElementHandler& handler);
std::expected<XmlElement, XlsxError> parse_document(std::string_view bytes);

// Offered each start tag below the root (after the depth check) with the number of open elements; it
// may read the whole element itself from the tokenizer, past its end tag, and return true, in which
// case the element is neither kept nor streamed. Returning false it must leave the tokenizer where it
// found it.
using StartTagHook = std::function<bool(Tokenizer& tokenizer, const StartTag& tag, size_t depth)>;
std::expected<XmlElement, XlsxError> parse_document(std::string_view bytes,
                                                    std::span<const std::string_view> streamed,
                                                    const ElementHandler& handler, const StartTagHook& hook);

// An attribute value as written in a tag, decoded: references resolved, literal tab, line feed and carriage
// return read as spaces. Nothing when the value is not well-formed.
std::optional<std::string> decode_attribute(std::string_view raw);

// The input as UTF-8 (a byte order mark or the zero-byte pattern of the first bytes decides; the
// declared encoding is never read). Returns a view into `bytes` or into `storage`.
std::string_view decode_input(std::string_view bytes, std::string& storage);

// An element with the tag's local name and decoded attributes (namespace declarations, malformed
// and repeated attributes skipped).
XmlElement element_from_start_tag(const StartTag& tag);

// Places one completed element: the root when the stack is empty (later top-level elements are
// discarded), the handler when streamed, else the last child of the top of the stack.
std::expected<void, XlsxError> finish_element(std::vector<XmlElement>& stack, std::optional<XmlElement>& root,
                                              XmlElement element, std::span<const std::string_view> streamed,
                                              const ElementHandler& handler);

// Reads text as a signed 64-bit number the way `XmlElement::attr_i64` does.
std::optional<int64_t> parse_i64(std::string_view text);
std::optional<uint32_t> parse_u32(std::string_view text);
std::optional<double> parse_f64(std::string_view text);
std::optional<bool> parse_bool(std::string_view text);

// The plain text of a string item ("si", "is", a note): the text of every "t" child and of every "t"
// of an "r" child, in document order, with `_xHHHH_` escapes decoded. Phonetic runs are left out.
std::string string_item_text(const XmlElement& element);

}  // namespace xml
}  // namespace tabryn
