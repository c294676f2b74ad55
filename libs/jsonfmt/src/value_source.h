// Reading records from a JSON value already held in memory: command parameters, and content that the
// cell-value reader had to set aside before it knew the value's tag. The two differ only in the
// message for an over-long array and in taking an empty object for null where no data is due.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tabryn::json::detail {

class ValueSource {
 public:
  enum class Mode : uint8_t { Parameter, SetAside };
  explicit ValueSource(Mode mode = Mode::Parameter) : mode_(mode) {}

  Mode mode() const noexcept { return mode_; }
  bool failed() const noexcept { return failed_; }
  const std::string& error() const noexcept { return error_; }
  // Records the first fault; returns false.
  bool fail(std::string message);

  // "null", "boolean `true`", "integer `5`", "floating point `2.0`", "string \"x\"", "sequence", "map".
  static std::string describe(const nlohmann::json& j);
  bool invalid_type(const nlohmann::json& j, std::string_view expected);

  bool read_bool(const nlohmann::json& j, bool& out);
  bool read_unsigned(const nlohmann::json& j, uint64_t max, std::string_view name, uint64_t& out);
  bool read_i16(const nlohmann::json& j, int16_t& out);
  bool read_f64(const nlohmann::json& j, double& out);
  bool read_f32(const nlohmann::json& j, float& out);
  bool read_str(const nlohmann::json& j, std::string_view& out);
  // null (or, in set-aside content, an empty object); else "invalid type: ..., expected unit".
  bool read_unit(const nlohmann::json& j);
  // The fault for an array with elements left after the last field: `len` elements, `used` read.
  bool fail_too_long(size_t len, size_t used);

 private:
  Mode mode_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace tabryn::json::detail
