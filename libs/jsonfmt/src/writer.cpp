// The pretty writer appends to one buffer and never re-reads what it wrote.
#include "tabryn/jsonfmt/writer.h"

#include <charconv>

#include "tabryn/jsonfmt/number_format.h"

namespace tabryn::json {

void append_quoted(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t k = 0; k < s.size(); ++k) {
    auto c = static_cast<unsigned char>(s[k]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, k - run);
    run = k + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default: {
        char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        out.append(u, 6);
      }
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

PrettyJsonWriter::PrettyJsonWriter(std::string& out, std::string_view indent)
    : out_(out), indent_(indent) {}

// Pushes a first-member flag for the new level. pad_ only grows, so it holds at least depth ×
// indent characters, and each line's indent is a slice of it.
void PrettyJsonWriter::open(char c) {
  out_.push_back(c);
  first_.push_back(1);
  size_t need = first_.size() * indent_.size();
  while (pad_.size() < need) pad_.append(indent_);
}

// A newline and indent go before the closing bracket only if members were written, so an empty
// container comes out as {} or [], as in "bands": {}.
void PrettyJsonWriter::close(char c) {
  bool had_members = !first_.empty() && !first_.back();
  if (!first_.empty()) first_.pop_back();
  if (had_members) {
    out_.push_back('\n');
    out_.append(pad_.data(), first_.size() * indent_.size());
  }
  out_.push_back(c);
}

// Every member but the first of its container gets a comma, then each member starts a new line
// indented to the current depth.
void PrettyJsonWriter::separator() {
  if (!first_.empty()) {
    if (first_.back()) {
      first_.back() = 0;
    } else {
      out_.push_back(',');
    }
  }
  out_.push_back('\n');
  out_.append(pad_.data(), first_.size() * indent_.size());
}

void PrettyJsonWriter::write_key(std::string_view key) {
  separator();
  append_quoted(out_, key);
  out_.append(": ");
}

void PrettyJsonWriter::begin_element() { separator(); }

// 24 characters hold the 20 digits of the largest uint64_t, and also a sign with 19 digits.
void PrettyJsonWriter::write_unsigned(uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void PrettyJsonWriter::write_signed(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void PrettyJsonWriter::write_f64(double v) { append_f64(out_, v); }

void PrettyJsonWriter::write_f32(float v) { append_f32(out_, v); }

}  // namespace tabryn::json
