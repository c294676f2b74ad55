// The error every command returns: its kinds and the sentences users see.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tabryn {

class CmdError {
 public:
  enum Kind : uint8_t { UnknownCommand, Disabled, InvalidParams, NoWorkbook, Message, Internal };

  // "unknown command `{id}`"
  static CmdError unknown_command(std::string_view id) { return {UnknownCommand, std::string(id), {}}; }
  // "command `{id}` is not available right now: {reason}"
  static CmdError disabled(std::string_view id, std::string_view reason) {
    return {Disabled, std::string(id), std::string(reason)};
  }
  // "invalid parameters for `{name}`: {message}"; `name` is the parameter at fault or the command id.
  static CmdError invalid_params(std::string_view name, std::string_view message) {
    return {InvalidParams, std::string(name), std::string(message)};
  }
  static CmdError invalid_params_with(std::string_view name, std::string message) {
    return {InvalidParams, std::string(name), std::move(message)};
  }
  // "no workbook open"
  static CmdError no_workbook() { return {NoWorkbook, {}, {}}; }
  // The command's own sentence, shown unchanged.
  static CmdError message(std::string text) { return {Message, std::move(text), {}}; }
  // "internal error in `{id}` (the workbook was kept as it was): {message}"
  static CmdError internal(std::string_view id, std::string_view message) {
    return {Internal, std::string(id), std::string(message)};
  }

  Kind kind() const noexcept { return kind_; }
  // The command id, parameter name or message text (by kind).
  const std::string& first() const noexcept { return a_; }
  // The reason or message, for the kinds with two fields.
  const std::string& second() const noexcept { return b_; }

  // The user's sentence for this error.
  std::string text() const;

  bool operator==(const CmdError&) const = default;

 private:
  CmdError(Kind k, std::string a, std::string b) : kind_(k), a_(std::move(a)), b_(std::move(b)) {}
  Kind kind_;
  std::string a_;
  std::string b_;
};

}  // namespace tabryn
