/*
 * Reads scalar fields out of nlohmann::json values already in memory. Each read_* returns true and
 * stores the value, or returns false after recording a message of the form "invalid type:
 * <described value>, expected <what>" or "invalid value: ...". Only the first message is kept, so
 * callers can pass a false return straight up and the earliest fault is the one reported. The mode
 * changes only two things: whether an empty object counts as unit, and the wording of the too-long
 * message.
 */
#include "value_source.h"

#include "tabryn/jsonfmt/reader.h"

namespace tabryn::json::detail {

// The first fault wins and later messages are dropped. Always returning false lets callers write
// `return fail(...)`.
bool ValueSource::fail(std::string message) {
  if (!failed_) {
    failed_ = true;
    error_ = std::move(message);
  }
  return false;
}

// A non-negative value stored as number_integer goes through the unsigned overload, so 5 is
// described the same way however the json holds it. Only negative values use the signed form.
// discarded, and any type the switch misses, are described as "null".
std::string ValueSource::describe(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return j.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_unsigned: return describe_integer(j.get<uint64_t>());
    case nlohmann::json::value_t::number_integer: {
      auto v = j.get<int64_t>();
      return v >= 0 ? describe_integer(static_cast<uint64_t>(v)) : describe_integer(v);
    }
    case nlohmann::json::value_t::number_float: return describe_float(j.get<double>());
    case nlohmann::json::value_t::string: return describe_string(j.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    case nlohmann::json::value_t::binary: return "byte array";
    case nlohmann::json::value_t::discarded: return "null";
  }
  return "null";
}

bool ValueSource::invalid_type(const nlohmann::json& j, std::string_view expected) {
  return fail("invalid type: " + describe(j) + ", expected " + std::string(expected));
}

bool ValueSource::read_bool(const nlohmann::json& j, bool& out) {
  if (!j.is_boolean()) return invalid_type(j, "a boolean");
  out = j.get<bool>();
  return true;
}

// Values built in code may hold non-negative numbers as number_integer, so both integer kinds are
// checked against max. For example, with max 4294967295 and name "u32", -1 gives "invalid value:
// integer `-1`, expected u32", while 1.0 is a float and gives "invalid type".
bool ValueSource::read_unsigned(const nlohmann::json& j, uint64_t max, std::string_view name,
                                uint64_t& out) {
  if (j.is_number_unsigned()) {
    uint64_t v = j.get<uint64_t>();
    if (v > max) return fail("invalid value: " + describe(j) + ", expected " + std::string(name));
    out = v;
    return true;
  }
  if (j.is_number_integer()) {
    int64_t v = j.get<int64_t>();
    if (v < 0 || static_cast<uint64_t>(v) > max)
      return fail("invalid value: " + describe(j) + ", expected " + std::string(name));
    out = static_cast<uint64_t>(v);
    return true;
  }
  return invalid_type(j, name);
}

// Bounds are checked before the cast, so 32768 or -32769 are refused rather than wrapped.
bool ValueSource::read_i16(const nlohmann::json& j, int16_t& out) {
  if (j.is_number_unsigned()) {
    uint64_t v = j.get<uint64_t>();
    if (v > 32767) return fail("invalid value: " + describe(j) + ", expected i16");
    out = static_cast<int16_t>(v);
    return true;
  }
  if (j.is_number_integer()) {
    int64_t v = j.get<int64_t>();
    if (v < -32768 || v > 32767) return fail("invalid value: " + describe(j) + ", expected i16");
    out = static_cast<int16_t>(v);
    return true;
  }
  return invalid_type(j, "i16");
}

// Every number kind is accepted. Integers above 2^53 lose precision when cast to double.
bool ValueSource::read_f64(const nlohmann::json& j, double& out) {
  if (j.is_number_unsigned()) {
    out = static_cast<double>(j.get<uint64_t>());
  } else if (j.is_number_integer()) {
    out = static_cast<double>(j.get<int64_t>());
  } else if (j.is_number_float()) {
    out = j.get<double>();
  } else {
    return invalid_type(j, "f64");
  }
  return true;
}

bool ValueSource::read_f32(const nlohmann::json& j, float& out) {
  if (j.is_number_unsigned()) {
    out = static_cast<float>(j.get<uint64_t>());
  } else if (j.is_number_integer()) {
    out = static_cast<float>(j.get<int64_t>());
  } else if (j.is_number_float()) {
    out = static_cast<float>(j.get<double>());
  } else {
    return invalid_type(j, "f32");
  }
  return true;
}

// out views the string held inside j, so it is valid only while j lives unchanged.
bool ValueSource::read_str(const nlohmann::json& j, std::string_view& out) {
  if (!j.is_string()) return invalid_type(j, "a string");
  out = j.get_ref<const std::string&>();
  return true;
}

// Only set-aside content takes {} for unit; parameters accept only null.
bool ValueSource::read_unit(const nlohmann::json& j) {
  if (j.is_null()) return true;
  if (mode_ == Mode::SetAside && j.is_object() && j.empty()) return true;
  return invalid_type(j, "unit");
}

// In set-aside mode the count read is named. For example, used 3 gives "expected 3 elements in
// sequence", the message the cell tests check for an Array given four elements. used 1 gives the
// singular "element".
bool ValueSource::fail_too_long(size_t len, size_t used) {
  if (mode_ == Mode::Parameter) return fail(invalid_length_message(len, "fewer elements in array"));
  return fail(invalid_length_message(
      len, std::to_string(used) + (used == 1 ? " element in sequence" : " elements in sequence")));
}

}  // namespace tabryn::json::detail
