// Generic values. Reading recurses, bounded by the reader's nesting allowance; writing recurses over
// values that either came through the reader or were built by code.
#include "tabryn/jsonfmt/value_text.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "tabryn/jsonfmt/number_format.h"
#include "tabryn/jsonfmt/reader.h"
#include "tabryn/jsonfmt/writer.h"

namespace tabryn::json {

// Chooses the parser from the first character peeked. For literals that first letter is eaten, and
// the rest must follow exactly, so "nul" or "nulls" fails in parse_ident. Strings are copied,
// because the view points into the reader's text. Arrays and objects go through read_container,
// whose callback loops while next_element or next_key return a positive value, stops cleanly on 0
// and fails on a negative value.
bool read_any(JsonReader& rd, nlohmann::json& out) {
  int c;
  if (!rd.peek_value_start(c)) return false;
  switch (c) {
    case 'n':
      rd.eat();
      if (!rd.parse_ident("ull")) return false;
      out = nullptr;
      return true;
    case 't':
      rd.eat();
      if (!rd.parse_ident("rue")) return false;
      out = true;
      return true;
    case 'f':
      rd.eat();
      if (!rd.parse_ident("alse")) return false;
      out = false;
      return true;
    case '"': {
      rd.eat();
      std::string_view s;
      if (!rd.parse_str(s)) return false;
      out = std::string(s);
      return true;
    }
    case '[':
      return rd.read_container(c, [&](bool& first) {
        // The container is reset inside the callback, so out is always an array here even when the
        // array is empty.
        out = nlohmann::json::array();
        for (;;) {
          int k = rd.next_element(first);
          if (k <= 0) return k == 0;
          nlohmann::json e;
          if (!read_any(rd, e)) return false;
          out.push_back(std::move(e));
        }
      });
    case '{':
      return rd.read_container(c, [&](bool& first) {
        out = nlohmann::json::object();
        for (;;) {
          int k = rd.next_key(first);
          if (k <= 0) return k == 0;
          std::string_view key_view;
          if (!rd.read_key(key_view)) return false;
          std::string key(key_view);
          nlohmann::json v;
          if (!rd.read_colon() || !read_any(rd, v)) return false;
          // A key seen twice keeps its later value, because assignment overwrites the earlier
          // entry.
          out[std::move(key)] = std::move(v);
        }
      });
    default:
      break;
  }
  // The number's kind is kept: U64, I64 or F64 become number_unsigned, number_integer or
  // number_float, which ValueSource later tells apart.
  if (c == '-' || (c >= '0' && c <= '9')) {
    JsonNumber n;
    if (!rd.parse_number(n)) return false;
    switch (n.kind) {
      case JsonNumber::Kind::U64: out = n.u; break;
      case JsonNumber::Kind::I64: out = n.i; break;
      case JsonNumber::Kind::F64: out = n.f; break;
    }
    return true;
  }
  return rd.fail_at_peek("expected value");
}

// The whole text must form one value under read_document. On failure, the reader's error with its
// position is returned.
std::expected<nlohmann::json, JsonError> parse_json(std::string_view text) {
  JsonReader rd(text);
  nlohmann::json v;
  if (!read_document(rd, [&](JsonReader& r) { return read_any(r, v); })) return std::unexpected(rd.error());
  return v;
}

namespace {

// Non-finite doubles, binary and discarded values are written as null. Arrays and objects append
// nothing here, so both callers deal with them before reaching this function.
void append_scalar(std::string& out, const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
    case nlohmann::json::value_t::binary: out.append("null"); break;
    case nlohmann::json::value_t::boolean: out.append(v.get<bool>() ? "true" : "false"); break;
    case nlohmann::json::value_t::number_unsigned: out.append(std::to_string(v.get<uint64_t>())); break;
    case nlohmann::json::value_t::number_integer: out.append(std::to_string(v.get<int64_t>())); break;
    case nlohmann::json::value_t::number_float: {
      double d = v.get<double>();
      out.append(std::isfinite(d) ? format_f64_short(d) : std::string("null"));
      break;
    }
    case nlohmann::json::value_t::string: append_quoted(out, v.get_ref<const std::string&>()); break;
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object: break;
  }
}

}  // namespace

// Writes no spaces or line breaks. Object keys come out in the json object's iteration order,
// which is sorted for the default nlohmann::json.
void append_compact_text(std::string& out, const nlohmann::json& value) {
  if (value.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const auto& e : value) {
      if (!first) out.push_back(',');
      first = false;
      append_compact_text(out, e);
    }
    out.push_back(']');
  } else if (value.is_object()) {
    out.push_back('{');
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first) out.push_back(',');
      first = false;
      append_quoted(out, it.key());
      out.push_back(':');
      append_compact_text(out, it.value());
    }
    out.push_back('}');
  } else {
    append_scalar(out, value);
  }
}

std::string to_compact_text(const nlohmann::json& value) {
  std::string out;
  append_compact_text(out, value);
  return out;
}

// Mirrors append_compact_text, but lets the writer place commas, line breaks and indents through
// begin_element and write_key. Scalars are appended straight to the writer's buffer.
void write_value(PrettyJsonWriter& w, const nlohmann::json& value) {
  if (value.is_array()) {
    w.begin_array();
    for (const auto& e : value) {
      w.begin_element();
      write_value(w, e);
    }
    w.end_array();
  } else if (value.is_object()) {
    w.begin_object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      w.write_key(it.key());
      write_value(w, it.value());
    }
    w.end_object();
  } else {
    append_scalar(w.output(), value);
  }
}

std::string to_pretty_text(const nlohmann::json& value) {
  std::string out;
  PrettyJsonWriter w(out);
  write_value(w, value);
  return out;
}

}  // namespace tabryn::json
