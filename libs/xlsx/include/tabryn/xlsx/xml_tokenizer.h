// A lenient pull tokenizer for XML parts: start, end and empty-element tags, text, CDATA, general
// references, comments, declarations, processing instructions and document types. It never
// expands entities and never reads a DTD; names of end tags are not compared with anything.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tabryn::xml {

enum class EventKind {
  StartTag,
  EmptyTag,
  EndTag,
  Text,
  CData,
  Reference,
  Comment,
  Declaration,
  ProcessingInstruction,
  Doctype,
  Eof,
};

// One attribute as written on a tag: raw name (prefix included) and raw value between the quotes.
// `malformed` marks a name without "=" and a quoted value, or an unterminated quote.
struct RawAttribute {
  std::string_view name;
  std::string_view value;
  bool malformed = false;
};

// Walks the attributes of a tag in document order.
class AttributeReader {
 public:
  explicit AttributeReader(std::string_view attrs) : s_(attrs) {}
  // The next attribute, or false at the end.
  bool next(RawAttribute& out) noexcept;

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

// A start or empty-element tag as read: its raw name and the raw text of its attributes.
struct StartTag {
  std::string_view name;
  std::string_view attrs;
  AttributeReader attributes() const { return AttributeReader(attrs); }
};

// One event. `text` is the raw text of Text, the content of CData, the name of a Reference (between
// "&" and ";"), the raw name of an EndTag, and the body of the other markup.
struct Event {
  EventKind kind = EventKind::Eof;
  std::string_view text;
  StartTag tag;
  size_t offset = 0;  // byte offset of the event in the input
};

class Tokenizer {
 public:
  // A UTF-8 byte order mark at the very start is skipped.
  explicit Tokenizer(std::string_view input);

  // The next event; false on a malformation, with `error()` and `error_offset()` set. After Eof every
  // call gives Eof again.
  bool next(Event& ev);

  const std::string& error() const { return error_; }
  size_t error_offset() const { return error_offset_; }
  size_t position() const { return pos_; }
  // Goes back to a position given by `position()`, to read the same events again.
  void rewind(size_t position) { pos_ = position; }

 private:
  bool fail(std::string msg, size_t at);
  bool markup(Event& ev);

  std::string_view s_;
  size_t pos_ = 0;
  std::string error_;
  size_t error_offset_ = 0;
};

// The first attribute whose name holds a ":" and reads exactly "id" after its first ":" ("r:id"
// matches, a plain "id" does not); malformed attributes are passed over. The raw value, or nothing.
bool find_id_attribute(const StartTag& tag, std::string_view& raw_value);

}  // namespace tabryn::xml
