// Records described once as tables of fields (key, codec, what an absent key means, whether the writer
// leaves the key out), from which the text reader, the pretty writer and the converters to and from
// in-memory JSON values are derived.
//
// A codec is a struct with static functions for one kind of value T:
//   bool read(JsonReader&, T&);                                     text
//   void write(PrettyJsonWriter&, const T&);                        pretty text
//   bool from_value(ValueSource&, const nlohmann::json&, T&);       optional: values in memory
//   nlohmann::json to_value(const T&);                              optional: values in memory
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/jsonfmt/reader.h"
#include "tabryn/jsonfmt/writer.h"
#include "value_source.h"

namespace tabryn::json::detail {

// What an absent key means: refused, the record's default, or none (null is accepted as none too).
enum class Need : uint8_t { Required, Defaulted, Nullable };
// Whether the writer leaves the key out when its value is none or empty.
enum class Emit : uint8_t { Always, OmitWhenEmpty };

template <class R>
struct FieldDef {
  std::string_view key;
  Need need;
  Emit emit;
  bool (*read)(JsonReader&, R&);
  void (*write)(PrettyJsonWriter&, const R&);
  bool (*is_empty)(const R&);
  bool (*from_value)(ValueSource&, const nlohmann::json&, R&);  // null when not read from values
  nlohmann::json (*to_value)(const R&);                        // null when not converted to values
};

template <class R>
struct RecordDef {
  std::string_view name;  // the type's name in messages: "struct Font"
  std::span<const FieldDef<R>> fields;
  // A rule over the whole record once its fields are read (null: none): the message when the record
  // breaks it. Every reader of the record applies it, from text and from values alike.
  std::optional<std::string> (*check)(const R&) = nullptr;
};

template <class M>
struct member_traits;
template <class R, class T>
struct member_traits<T R::*> {
  using record = R;
  using type = T;
};

template <class C, class T>
concept ValueCodec = requires(ValueSource& s, const nlohmann::json& j, T& v) {
  { C::from_value(s, j, v) } -> std::same_as<bool>;
};
template <class C, class T>
concept ToValueCodec = requires(const T& v) {
  { C::to_value(v) } -> std::same_as<nlohmann::json>;
};

// The field `key` of member M, read and written by codec C.
template <class C, auto M>
constexpr FieldDef<typename member_traits<decltype(M)>::record> field(std::string_view key,
                                                                      Need need = Need::Required,
                                                                      Emit emit = Emit::Always) {
  using R = typename member_traits<decltype(M)>::record;
  using T = typename member_traits<decltype(M)>::type;
  FieldDef<R> f{key, need, emit, nullptr, nullptr, nullptr, nullptr, nullptr};
  f.read = [](JsonReader& rd, R& r) { return C::read(rd, r.*M); };
  f.write = [](PrettyJsonWriter& w, const R& r) { C::write(w, r.*M); };
  f.is_empty = [](const R& r) {
    const T& v = r.*M;
    if constexpr (requires { v.has_value(); }) {
      return !v.has_value();
    } else if constexpr (requires { v.empty(); }) {
      return v.empty();
    } else {
      return false;
    }
  };
  if constexpr (ValueCodec<C, T>) {
    f.from_value = [](ValueSource& s, const nlohmann::json& j, R& r) { return C::from_value(s, j, r.*M); };
  }
  if constexpr (ToValueCodec<C, T>) {
    f.to_value = [](const R& r) { return C::to_value(r.*M); };
  }
  return f;
}

// ---- generic container steps -------------------------------------------------------------------

// An array value: "[" ... "]" around `body(first)`, which reads the elements with next_element.
// Anything else is refused as "invalid type" naming `expecting`.
template <class Body>
bool read_seq(JsonReader& rd, std::string_view expecting, Body&& body) {
  int c;
  if (!rd.peek_value_start(c)) return false;
  if (c != '[') return rd.fail_invalid_type_at_peek(expecting);
  return rd.read_container(c, std::forward<Body>(body));
}

// An object value: "{" ... "}" around `body(first)`, which reads the members with next_key.
template <class Body>
bool read_map(JsonReader& rd, std::string_view expecting, Body&& body) {
  int c;
  if (!rd.peek_value_start(c)) return false;
  if (c != '{') return rd.fail_invalid_type_at_peek(expecting);
  return rd.read_container(c, std::forward<Body>(body));
}

// A map whose keys are unsigned 32-bit numbers in quotes; `each(key)` reads the value after the colon.
template <class Each>
bool read_number_map(JsonReader& rd, Each&& each) {
  return read_map(rd, "a map", [&](bool& first) {
    for (;;) {
      int k = rd.next_key(first);
      if (k <= 0) return k == 0;
      rd.eat();  // opening quote
      int c = rd.peek();
      if (!(c == '-' || (c >= '0' && c <= '9')))
        return rd.fail_here("invalid value: expected key to be a number in quotes");
      uint32_t key = 0;
      if (!rd.read_u32(key)) return false;
      if (rd.peek() != '"') return rd.fail_at_peek("expected `\"`");
      rd.eat();
      if (!rd.read_colon()) return false;
      if (!each(key)) return false;
    }
  });
}

// ---- records -----------------------------------------------------------------------------------

template <class R>
size_t find_field(const RecordDef<R>& def, std::string_view key) noexcept {
  for (size_t i = 0; i < def.fields.size(); ++i)
    if (def.fields[i].key == key) return i;
  return def.fields.size();
}

template <class R>
bool read_record_members(JsonReader& rd, const RecordDef<R>& def, R& r, bool& first) {
  uint64_t seen = 0;
  for (;;) {
    int k = rd.next_key(first);
    if (k < 0) return false;
    if (k == 0) break;
    std::string_view key;
    if (!rd.read_key(key)) return false;
    size_t idx = find_field(def, key);
    if (idx == def.fields.size()) {
      if (!rd.read_colon() || !rd.skip_value()) return false;
      continue;
    }
    uint64_t bit = uint64_t{1} << idx;
    if (seen & bit) return rd.fail("duplicate field `" + std::string(key) + "`");
    seen |= bit;
    if (!rd.read_colon()) return false;
    if (!def.fields[idx].read(rd, r)) return false;
  }
  for (size_t i = 0; i < def.fields.size(); ++i) {
    if (!(seen & (uint64_t{1} << i)) && def.fields[i].need == Need::Required)
      return rd.fail("missing field `" + std::string(def.fields[i].key) + "`");
  }
  return true;
}

template <class R>
bool read_record_elements(JsonReader& rd, const RecordDef<R>& def, R& r, bool& first) {
  for (size_t i = 0; i < def.fields.size(); ++i) {
    int k = rd.next_element(first);
    if (k < 0) return false;
    if (k == 0) {
      if (def.fields[i].need == Need::Defaulted) continue;
      return rd.fail(invalid_length_message(i, struct_length_text(def.name, def.fields.size())));
    }
    if (!def.fields[i].read(rd, r)) return false;
  }
  return true;
}

// A record in object or array form; `r` holds the defaults of fields that may be absent.
template <class R>
bool read_record(JsonReader& rd, const RecordDef<R>& def, R& r) {
  static_assert(sizeof(R) > 0);
  int c;
  if (!rd.peek_value_start(c)) return false;
  if (c != '{' && c != '[') return rd.fail_invalid_type_at_peek("struct " + std::string(def.name));
  const bool ok = rd.read_container(c, [&](bool& first) {
    return c == '{' ? read_record_members(rd, def, r, first) : read_record_elements(rd, def, r, first);
  });
  if (!ok) return false;
  if (def.check) {
    if (auto message = def.check(r)) return rd.fail_here(std::move(*message));
  }
  return true;
}

template <class R>
void write_record(PrettyJsonWriter& w, const RecordDef<R>& def, const R& r) {
  w.begin_object();
  for (const auto& f : def.fields) {
    if (f.emit == Emit::OmitWhenEmpty && f.is_empty(r)) continue;
    w.write_key(f.key);
    f.write(w, r);
  }
  w.end_object();
}

template <class R>
nlohmann::json record_to_value(const RecordDef<R>& def, const R& r) {
  nlohmann::json obj = nlohmann::json::object();
  for (const auto& f : def.fields) {
    if (f.emit == Emit::OmitWhenEmpty && f.is_empty(r)) continue;
    obj[std::string(f.key)] = f.to_value ? f.to_value(r) : nlohmann::json();
  }
  return obj;
}

template <class R>
bool record_fields_from_value(ValueSource& s, const RecordDef<R>& def, const nlohmann::json& j, R& r);

// A record from a value in memory: an object by key (in the object's own key order, so the first
// failing value is reported before any missing key), an array by position.
template <class R>
bool record_from_value(ValueSource& s, const RecordDef<R>& def, const nlohmann::json& j, R& r) {
  if (!record_fields_from_value(s, def, j, r)) return false;
  if (def.check) {
    if (auto message = def.check(r)) return s.fail(std::move(*message));
  }
  return true;
}

template <class R>
bool record_fields_from_value(ValueSource& s, const RecordDef<R>& def, const nlohmann::json& j, R& r) {
  if (j.is_object()) {
    uint64_t seen = 0;
    for (auto it = j.begin(); it != j.end(); ++it) {
      size_t idx = find_field(def, it.key());
      if (idx == def.fields.size()) continue;
      if (!def.fields[idx].from_value) return s.fail("struct " + std::string(def.name) + " is not read from values");
      if (!def.fields[idx].from_value(s, it.value(), r)) return false;
      seen |= uint64_t{1} << idx;
    }
    for (size_t i = 0; i < def.fields.size(); ++i) {
      if (!(seen & (uint64_t{1} << i)) && def.fields[i].need == Need::Required)
        return s.fail("missing field `" + std::string(def.fields[i].key) + "`");
    }
    return true;
  }
  if (j.is_array()) {
    size_t used = 0;
    for (size_t i = 0; i < def.fields.size(); ++i) {
      if (i >= j.size()) {
        if (def.fields[i].need == Need::Defaulted) continue;
        return s.fail(invalid_length_message(i, struct_length_text(def.name, def.fields.size())));
      }
      if (!def.fields[i].from_value) return s.fail("struct " + std::string(def.name) + " is not read from values");
      if (!def.fields[i].from_value(s, j[i], r)) return false;
      ++used;
    }
    if (j.size() > used) return s.fail_too_long(j.size(), used);
    return true;
  }
  return s.invalid_type(j, "struct " + std::string(def.name));
}

// ---- codecs of scalars -------------------------------------------------------------------------

struct BoolCodec {
  static bool read(JsonReader& rd, bool& v) { return rd.read_bool(v); }
  static void write(PrettyJsonWriter& w, bool v) { w.write_bool(v); }
  static bool from_value(ValueSource& s, const nlohmann::json& j, bool& v) { return s.read_bool(j, v); }
  static nlohmann::json to_value(bool v) { return v; }
};

template <class T, uint64_t Max, const char* Name>
struct UnsignedCodec {
  static bool read(JsonReader& rd, T& v) {
    uint64_t x = 0;
    if (!rd.read_unsigned(Max, Name, x)) return false;
    v = static_cast<T>(x);
    return true;
  }
  static void write(PrettyJsonWriter& w, T v) { w.write_unsigned(v); }
  static bool from_value(ValueSource& s, const nlohmann::json& j, T& v) {
    uint64_t x = 0;
    if (!s.read_unsigned(j, Max, Name, x)) return false;
    v = static_cast<T>(x);
    return true;
  }
  static nlohmann::json to_value(T v) { return static_cast<uint64_t>(v); }
};

inline constexpr char kU8Name[] = "u8";
inline constexpr char kU16Name[] = "u16";
inline constexpr char kU32Name[] = "u32";
inline constexpr char kU64Name[] = "u64";
inline constexpr char kUsizeName[] = "usize";
using U8Codec = UnsignedCodec<uint8_t, 0xFF, kU8Name>;
using U16Codec = UnsignedCodec<uint16_t, 0xFFFF, kU16Name>;
using U32Codec = UnsignedCodec<uint32_t, 0xFFFFFFFFu, kU32Name>;
using U64Codec = UnsignedCodec<uint64_t, UINT64_MAX, kU64Name>;
using UsizeCodec = UnsignedCodec<size_t, SIZE_MAX, kUsizeName>;

struct I16Codec {
  static bool read(JsonReader& rd, int16_t& v) { return rd.read_i16(v); }
  static void write(PrettyJsonWriter& w, int16_t v) { w.write_signed(v); }
  static bool from_value(ValueSource& s, const nlohmann::json& j, int16_t& v) { return s.read_i16(j, v); }
  static nlohmann::json to_value(int16_t v) { return static_cast<int64_t>(v); }
};

// Floats are written as the shortest text at their own width; a value that is not finite (no
// reader produces one) is written as a finite stand-in so that a saved file always reads back.
double finite_or_nearest(double v);
float finite_or_nearest(float v);

struct F64Codec {
  static bool read(JsonReader& rd, double& v) { return rd.read_f64(v); }
  static void write(PrettyJsonWriter& w, double v) { w.write_f64(finite_or_nearest(v)); }
  static bool from_value(ValueSource& s, const nlohmann::json& j, double& v) { return s.read_f64(j, v); }
  static nlohmann::json to_value(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(); }
};

struct F32Codec {
  static bool read(JsonReader& rd, float& v) { return rd.read_f32(v); }
  static void write(PrettyJsonWriter& w, float v) { w.write_f32(finite_or_nearest(v)); }
  static bool from_value(ValueSource& s, const nlohmann::json& j, float& v) { return s.read_f32(j, v); }
  // Widened to double exactly: 8.3f shows as 8.300000190734863.
  static nlohmann::json to_value(float v) {
    return std::isfinite(v) ? nlohmann::json(static_cast<double>(v)) : nlohmann::json();
  }
};

struct StringCodec {
  static bool read(JsonReader& rd, std::string& v) { return rd.read_string(v); }
  static void write(PrettyJsonWriter& w, const std::string& v) { w.write_str(v); }
  static bool from_value(ValueSource& s, const nlohmann::json& j, std::string& v) {
    std::string_view sv;
    if (!s.read_str(j, sv)) return false;
    v.assign(sv);
    return true;
  }
  static nlohmann::json to_value(const std::string& v) { return v; }
};

// ---- codecs of containers ----------------------------------------------------------------------

// null or the value of codec C.
template <class C>
struct OptionalCodec {
  template <class T>
  static bool read(JsonReader& rd, std::optional<T>& v) {
    bool is_null = false;
    if (!rd.read_null_or(is_null)) return false;
    if (is_null) {
      v.reset();
      return true;
    }
    T x{};
    if (!C::read(rd, x)) return false;
    v = std::move(x);
    return true;
  }
  template <class T>
  static void write(PrettyJsonWriter& w, const std::optional<T>& v) {
    if (v) {
      C::write(w, *v);
    } else {
      w.write_null();
    }
  }
  template <class T>
  static bool from_value(ValueSource& s, const nlohmann::json& j, std::optional<T>& v)
    requires ValueCodec<C, T>
  {
    if (j.is_null()) {
      v.reset();
      return true;
    }
    T x{};
    if (!C::from_value(s, j, x)) return false;
    v = std::move(x);
    return true;
  }
  template <class T>
  static nlohmann::json to_value(const std::optional<T>& v)
    requires ToValueCodec<C, T>
  {
    return v ? C::to_value(*v) : nlohmann::json();
  }
};

// A list of any length.
template <class C>
struct SeqCodec {
  template <class T>
  static bool read(JsonReader& rd, std::vector<T>& v) {
    v.clear();
    return read_seq(rd, "a sequence", [&](bool& first) {
      for (;;) {
        int k = rd.next_element(first);
        if (k <= 0) return k == 0;
        T x{};
        if (!C::read(rd, x)) return false;
        v.push_back(std::move(x));
      }
    });
  }
  template <class T>
  static void write(PrettyJsonWriter& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& x : v) {
      w.begin_element();
      C::write(w, x);
    }
    w.end_array();
  }
  template <class T>
  static bool from_value(ValueSource& s, const nlohmann::json& j, std::vector<T>& v)
    requires ValueCodec<C, T>
  {
    if (!j.is_array()) return s.invalid_type(j, "a sequence");
    v.clear();
    for (const auto& e : j) {
      T x{};
      if (!C::from_value(s, e, x)) return false;
      v.push_back(std::move(x));
    }
    return true;
  }
  template <class T>
  static nlohmann::json to_value(const std::vector<T>& v)
    requires ToValueCodec<C, T>
  {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& x : v) a.push_back(C::to_value(x));
    return a;
  }
};

// A pair [first, second].
template <class C1, class C2>
struct PairCodec {
  template <class A, class B>
  static bool read(JsonReader& rd, std::pair<A, B>& v) {
    return read_seq(rd, "a tuple of size 2", [&](bool& first) {
      int k = rd.next_element(first);
      if (k < 0) return false;
      if (k == 0) return rd.fail(invalid_length_message(0, "a tuple of size 2"));
      if (!C1::read(rd, v.first)) return false;
      k = rd.next_element(first);
      if (k < 0) return false;
      if (k == 0) return rd.fail(invalid_length_message(1, "a tuple of size 2"));
      return C2::read(rd, v.second);
    });
  }
  template <class A, class B>
  static void write(PrettyJsonWriter& w, const std::pair<A, B>& v) {
    w.begin_array();
    w.begin_element();
    C1::write(w, v.first);
    w.begin_element();
    C2::write(w, v.second);
    w.end_array();
  }
  template <class A, class B>
  static bool from_value(ValueSource& s, const nlohmann::json& j, std::pair<A, B>& v)
    requires ValueCodec<C1, A> && ValueCodec<C2, B>
  {
    if (!j.is_array()) return s.invalid_type(j, "a tuple of size 2");
    if (j.size() < 2) return s.fail(invalid_length_message(j.size(), "a tuple of size 2"));
    if (!C1::from_value(s, j[0], v.first) || !C2::from_value(s, j[1], v.second)) return false;
    if (j.size() > 2) return s.fail_too_long(j.size(), 2);
    return true;
  }
  template <class A, class B>
  static nlohmann::json to_value(const std::pair<A, B>& v)
    requires ToValueCodec<C1, A> && ToValueCodec<C2, B>
  {
    return nlohmann::json::array({C1::to_value(v.first), C2::to_value(v.second)});
  }
};

// A fixed number of elements: "an array of length N".
template <class C, size_t N>
struct FixedArrayCodec {
  template <class T>
  static bool read(JsonReader& rd, std::array<T, N>& v) {
    const std::string expecting = "an array of length " + std::to_string(N);
    return read_seq(rd, expecting, [&](bool& first) {
      for (size_t i = 0; i < N; ++i) {
        int k = rd.next_element(first);
        if (k < 0) return false;
        if (k == 0) return rd.fail(invalid_length_message(i, expecting));
        if (!C::read(rd, v[i])) return false;
      }
      return true;
    });
  }
  template <class T>
  static void write(PrettyJsonWriter& w, const std::array<T, N>& v) {
    w.begin_array();
    for (const auto& x : v) {
      w.begin_element();
      C::write(w, x);
    }
    w.end_array();
  }
  template <class T>
  static bool from_value(ValueSource& s, const nlohmann::json& j, std::array<T, N>& v)
    requires ValueCodec<C, T>
  {
    const std::string expecting = "an array of length " + std::to_string(N);
    if (!j.is_array()) return s.invalid_type(j, expecting);
    if (j.size() < N) return s.fail(invalid_length_message(j.size(), expecting));
    for (size_t i = 0; i < N; ++i)
      if (!C::from_value(s, j[i], v[i])) return false;
    if (j.size() > N) return s.fail_too_long(j.size(), N);
    return true;
  }
  template <class T>
  static nlohmann::json to_value(const std::array<T, N>& v)
    requires ToValueCodec<C, T>
  {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& x : v) a.push_back(C::to_value(x));
    return a;
  }
};

// A record of type R with the table `record_def<R>()`.
template <class R>
const RecordDef<R>& record_def();

template <class R>
struct RecordCodec {
  static bool read(JsonReader& rd, R& v) { return read_record(rd, record_def<R>(), v); }
  static void write(PrettyJsonWriter& w, const R& v) { write_record(w, record_def<R>(), v); }
  static bool from_value(ValueSource& s, const nlohmann::json& j, R& v) {
    return record_from_value(s, record_def<R>(), j, v);
  }
  static nlohmann::json to_value(const R& v) { return record_to_value(record_def<R>(), v); }
};

// A record's reader, writer and converters are compiled once, in the unit that defines its table
// (TABRYN_JSON_INSTANTIATE_RECORD there); a header declaring the table adds TABRYN_JSON_EXTERN_RECORD
// so that no other unit compiles them again.
#define TABRYN_JSON_RECORD_FUNCTIONS(prefix, R)                                                        \
  prefix template bool read_record<R>(JsonReader&, const RecordDef<R>&, R&);                           \
  prefix template void write_record<R>(PrettyJsonWriter&, const RecordDef<R>&, const R&);              \
  prefix template nlohmann::json record_to_value<R>(const RecordDef<R>&, const R&);                    \
  prefix template bool record_from_value<R>(ValueSource&, const RecordDef<R>&, const nlohmann::json&, R&);
#define TABRYN_JSON_EXTERN_RECORD(R) TABRYN_JSON_RECORD_FUNCTIONS(extern, R)
#define TABRYN_JSON_INSTANTIATE_RECORD(R) TABRYN_JSON_RECORD_FUNCTIONS(, R)

}  // namespace tabryn::json::detail

// The public functions of a record type T through its codec, defined inside namespace tabryn::json:
// read_json<T> and write_json<T>; to_json_value<T>; to_json_value<T> and from_json_value<T>.
#define TABRYN_JSON_DEFINE_IO(T, CODEC)                                                   \
  template <>                                                                            \
  bool read_json<T>(JsonReader & rd, T & out) {                                          \
    return CODEC::read(rd, out);                                                         \
  }                                                                                      \
  template <>                                                                            \
  void write_json<T>(PrettyJsonWriter & w, const T& value) {                             \
    CODEC::write(w, value);                                                              \
  }
#define TABRYN_JSON_DEFINE_TO_VALUE(T, CODEC)                                             \
  template <>                                                                            \
  nlohmann::json to_json_value<T>(const T& value) {                                      \
    return CODEC::to_value(value);                                                       \
  }
#define TABRYN_JSON_DEFINE_VALUE_IO(T, CODEC)                                             \
  TABRYN_JSON_DEFINE_TO_VALUE(T, CODEC)                                                  \
  template <>                                                                            \
  std::expected<T, std::string> from_json_value<T>(const nlohmann::json& value) {        \
    ::tabryn::json::detail::ValueSource s;                                               \
    T out{};                                                                             \
    if (!CODEC::from_value(s, value, out)) return std::unexpected(s.error());            \
    return out;                                                                          \
  }
