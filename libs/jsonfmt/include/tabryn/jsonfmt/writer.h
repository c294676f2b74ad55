// The pretty JSON writer every record of the workbook file is written through: two-space indent,
// one member per line, "{}" and "[]" for empty containers, no line break after the last "}".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabryn::json {

// Appends `s` as a JSON string: only the quotation mark, the backslash and control characters are
// escaped (\b \t \n \f \r, the others as \u00xx in lower-case hex); every other byte is copied.
void append_quoted(std::string& out, std::string_view s);

class PrettyJsonWriter {
 public:
  // Appends to `out`, which must outlive the writer. `indent` is the unit per nesting level.
  explicit PrettyJsonWriter(std::string& out, std::string_view indent = "  ");

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // The separator, line break and indentation before a member, the key and ": ".
  void write_key(std::string_view key);
  // The separator, line break and indentation before an array element.
  void begin_element();

  void write_str(std::string_view s) { append_quoted(out_, s); }
  void write_bool(bool b) { out_.append(b ? "true" : "false"); }
  void write_null() { out_.append("null"); }
  void write_unsigned(uint64_t v);
  void write_signed(int64_t v);
  // Shortest text at the value's own width; see number_format.h. Not finite: null.
  void write_f64(double v);
  void write_f32(float v);
  // Appends text that already is one JSON value.
  void write_raw(std::string_view text) { out_.append(text); }

  size_t depth() const noexcept { return first_.size(); }
  std::string& output() noexcept { return out_; }

 private:
  void open(char c);
  void close(char c);
  void separator();

  std::string& out_;
  std::string indent_;
  std::string pad_;  // indentation of the deepest level so far; a prefix of it is written per line
  // One entry per open container: whether its first member is still to come.
  std::vector<uint8_t> first_;
};

}  // namespace tabryn::json
