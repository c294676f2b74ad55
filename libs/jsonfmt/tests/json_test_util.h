// Helpers of the record tests: read a record from text and report either the fault or the record
// written back, with the writer's layout squeezed out so expectations fit on one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/jsonfmt/reader.h"
#include "tabryn/jsonfmt/records.h"

namespace tabryn::json::testing {

// A JSON object built key by key, for cases that differ from a base record in one key.
struct Obj {
  std::vector<std::pair<std::string, std::string>> kv;

  Obj set(std::string key, std::string value) const {
    Obj o = *this;
    for (auto& [k, v] : o.kv) {
      if (k == key) {
        v = std::move(value);
        return o;
      }
    }
    o.kv.emplace_back(std::move(key), std::move(value));
    return o;
  }
  Obj insert_at(size_t index, std::string key, std::string value) const {
    Obj o = *this;
    o.kv.insert(o.kv.begin() + static_cast<std::ptrdiff_t>(index), {std::move(key), std::move(value)});
    return o;
  }
  Obj drop(std::string_view key) const {
    Obj o;
    for (const auto& e : kv)
      if (e.first != key) o.kv.push_back(e);
    return o;
  }
  std::string text() const {
    std::string s = "{";
    for (const auto& [k, v] : kv) {
      if (s.size() > 1) s += ",";
      s += "\"" + k + "\":" + v;
    }
    return s + "}";
  }
  // The values alone, as the array form.
  std::string array(size_t count) const {
    std::string s = "[";
    for (size_t i = 0; i < count && i < kv.size(); ++i) {
      if (i) s += ",";
      s += kv[i].second;
    }
    return s + "]";
  }
};

// The text without whitespace outside strings.
inline std::string squash(std::string_view text) {
  std::string out;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
      out += c;
    } else if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
      out += c;
    }
  }
  return out;
}

// "error: <message with position>" when `text` does not read as one T, else the record written
// back, squeezed. `init` is the value reading starts from.
template <class T>
std::string outcome(std::string_view text, T init) {
  JsonReader rd(text);
  T value = std::move(init);
  if (!read_document(rd, [&](JsonReader& r) { return read_json<T>(r, value); })) {
    rd.fix_position();
    return "error: " + rd.error().text();
  }
  return squash(to_json_text<T>(value));
}

template <class T>
std::string outcome(std::string_view text) {
  return outcome<T>(text, T{});
}

// The message alone, without its position; the empty text when reading succeeds.
template <class T>
std::string message(std::string_view text, T init) {
  JsonReader rd(text);
  T value = std::move(init);
  if (!read_document(rd, [&](JsonReader& r) { return read_json<T>(r, value); })) return rd.error().message;
  return "";
}

template <class T>
std::string message(std::string_view text) {
  return message<T>(text, T{});
}

}  // namespace tabryn::json::testing
