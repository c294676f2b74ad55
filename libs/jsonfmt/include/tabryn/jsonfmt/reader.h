// The JSON text reader of the workbook format: strict JSON from one byte buffer in a single pass, with
// records built straight from the text. It keeps the exact messages and positions users see when a
// file does not open, so its steps (what is consumed before a fault is reported, which fault wins)
// are part of its contract.
//
// Conventions of every read_* function: it skips whitespace, reads one JSON value and returns true,
// or records the first fault and returns false. The first fault recorded wins; later faults are
// dropped, and reading must stop once a function has returned false.
//
// Faults come in two kinds. A fault of the text (syntax, a number out of range, a wrong kind of
// value) gets its position at once. A fault found by a record reader after reading a value (a
// missing or duplicate field, a length, a name that needs data) is recorded without a position; the
// innermost array or object that is being closed then gives it the position it has reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tabryn/jsonfmt/error.h"

namespace tabryn::json {

// Nesting allowance: the 128th level of arrays and objects among the values being read is refused.
inline constexpr int kMaxNesting = 128;

// A JSON number as the text wrote it: an integer without fraction or exponent that fits 64 bits is
// kept as an integer (U64 when positive, I64 when negative); everything else, "-0" included, is F64.
struct JsonNumber {
  enum class Kind : uint8_t { U64, I64, F64 };
  Kind kind = Kind::U64;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0.0;
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view bytes) noexcept : p_(bytes.data()), n_(bytes.size()) {}

  // ---- state ----
  bool failed() const noexcept { return failed_; }
  // The first fault with its line and column (computed here, from the byte index).
  JsonError error() const;
  size_t index() const noexcept { return i_; }
  // A point to read again from, taken while no fault is recorded: rewinding drops any fault recorded
  // since, so a reading given up on purpose leaves no trace and the second reading meets the same
  // values and faults.
  struct Mark {
    size_t index;
    int depth_left;
  };
  Mark mark() const noexcept { return {i_, depth_left_}; }
  void rewind(Mark m) noexcept {
    i_ = m.index;
    depth_left_ = m.depth_left;
    failed_ = false;
    positioned_ = false;
    err_index_ = 0;
    err_message_.clear();
  }
  std::string_view input() const noexcept { return {p_, n_}; }

  // ---- bytes ----
  int peek() const noexcept { return i_ < n_ ? static_cast<unsigned char>(p_[i_]) : -1; }
  void eat() noexcept { ++i_; }
  // Skips spaces, tabs, line feeds and carriage returns; gives the next byte or -1 at the end.
  int skip_ws() noexcept {
    while (i_ < n_) {
      char c = p_[i_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++i_;
    }
    return -1;
  }

  // ---- faults (each returns false) ----
  // Position includes the next byte (the byte that was looked at).
  bool fail_at_peek(std::string message);
  // Position is the bytes consumed so far.
  bool fail_here(std::string message);
  // No position yet: the array or object being closed gives it one (fix_position).
  bool fail(std::string message);
  // Gives an unpositioned fault the position reached now.
  void fix_position() noexcept;
  // "invalid type: {found}, expected {expected}" for the value at the reader's position: a scalar is
  // consumed to describe it, a "[" or "{" is not. Positioned.
  bool fail_invalid_type_at_peek(std::string_view expected);

  // ---- nesting ----
  // Takes one unit of the allowance before a "[" or "{" (not yet consumed) is entered.
  bool enter();
  void leave() noexcept { ++depth_left_; }

  // ---- scalar values ----
  bool read_bool(bool& out);
  // Unsigned integers of `max` (the name "u8", "u16", "u32", "u64" or "usize" appears in messages).
  bool read_unsigned(uint64_t max, std::string_view name, uint64_t& out);
  bool read_u8(uint8_t& out);
  bool read_u16(uint16_t& out);
  bool read_u32(uint32_t& out);
  bool read_u64(uint64_t& out);
  bool read_usize(uint64_t& out);
  bool read_i16(int16_t& out);
  bool read_f64(double& out);
  bool read_f32(float& out);
  bool read_string(std::string& out);
  // A string's bytes, unescaped; the view is valid until the next read.
  bool read_str(std::string_view& out, std::string_view expected = "a string");
  // null, else "invalid type: ..., expected unit".
  bool read_unit();
  // An optional value: consumes null and sets `is_null`; otherwise leaves the value to be read.
  bool read_null_or(bool& is_null);
  // Skips one well-formed value of any depth (no nesting allowance is used).
  bool skip_value();

  // ---- pieces of arrays and objects ----
  // After "[": 1 when an element follows (a separating comma consumed), 0 at "]" (not consumed).
  int next_element(bool& first);
  // After "{": 1 when a key follows (its opening quote not consumed), 0 at "}" (not consumed).
  int next_key(bool& first);
  // Reads the key whose opening quote is next; the view is valid until the next read.
  bool read_key(std::string_view& key);
  bool read_colon();
  // Close an array or object; reading goes on even after a fault, as the position depends on it.
  bool end_seq();
  bool end_map();
  // "EOF while parsing a value" at the end, else true with the next byte in `c`.
  bool peek_value_start(int& c);
  // The array or object whose opening byte `open` ("[" or "{") is next: enters it, runs
  // `body(first)`, which reads the elements with next_element or the members with next_key, and
  // closes it. A fault inside or at the close takes the position where reading stopped.
  template <class Body>
  bool read_container(int open, Body&& body) {
    if (!enter()) return false;
    eat();
    bool first = true;
    const bool ok = body(first);
    leave();
    const bool end = open == '{' ? end_map() : end_seq();
    if (!ok || !end) {
      fix_position();
      return false;
    }
    return true;
  }

  // ---- numbers and strings at the byte level ----
  // Reads a number whose first byte ("-" or a digit) is next.
  bool parse_number(JsonNumber& out);
  // After the opening quote: reads to the closing quote. `out` views the input or the scratch buffer.
  bool parse_str(std::string_view& out);
  // The rest of a literal after its first byte ("ull", "rue", "alse").
  bool parse_ident(std::string_view rest);

 private:
  bool set_fault(std::string message, size_t index, bool positioned);
  bool parse_escape(std::string& out);
  bool decode_hex4(uint32_t& out);
  bool visit_number_unsigned(const JsonNumber& n, uint64_t max, std::string_view name, uint64_t& out);

  const char* p_;
  size_t n_;
  size_t i_ = 0;
  int depth_left_ = kMaxNesting;

  bool failed_ = false;
  bool positioned_ = false;
  size_t err_index_ = 0;
  std::string err_message_;
  std::string scratch_;
};

// Descriptions of found values in "invalid type" and "invalid value" messages.
std::string describe_integer(uint64_t v);
std::string describe_integer(int64_t v);
std::string describe_float(double v);  // "floating point `2.0`"
std::string describe_string(std::string_view s);  // string "abc", with backslash escapes
// "unknown variant `{name}`, expected {list}" with the list laid out as one name, two names joined
// by " or ", or "one of " and all names.
std::string unknown_variant_message(std::string_view name, const std::string_view* names, size_t count);
// "invalid length {n}, expected {what}".
std::string invalid_length_message(size_t n, std::string_view what);
// "struct {name} with {n} element(s)".
std::string struct_length_text(std::string_view name, size_t fields);

// Reads `bytes` as one value with `read_value(reader)` and checks that only whitespace follows.
template <class F>
bool read_document(JsonReader& rd, F&& read_value) {
  if (!read_value(rd)) {
    rd.fix_position();
    return false;
  }
  if (rd.skip_ws() >= 0) return rd.fail_at_peek("trailing characters");
  return true;
}

}  // namespace tabryn::json
