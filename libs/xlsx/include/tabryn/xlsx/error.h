// The error of the package layer and of every file reader built on it: a kind and a message.
#pragma once

#include <string>
#include <string_view>

namespace tabryn {

struct XlsxError {
  enum class Kind { NotZip, InvalidXml, NotSpreadsheet, TooLarge };

  Kind kind = Kind::InvalidXml;
  std::string message;

  static XlsxError not_zip(std::string m) { return {Kind::NotZip, std::move(m)}; }
  static XlsxError invalid_xml(std::string m) { return {Kind::InvalidXml, std::move(m)}; }
  static XlsxError not_spreadsheet(std::string m) { return {Kind::NotSpreadsheet, std::move(m)}; }
  static XlsxError too_large(std::string m) { return {Kind::TooLarge, std::move(m)}; }

  // The fixed lead-in of the kind followed by the message ("the file is too large: 200001 zip entries").
  std::string fmt() const;

  bool operator==(const XlsxError&) const = default;
};

// The lead-in alone ("the file is not a valid zip package: ").
std::string_view xlsx_error_lead(XlsxError::Kind kind) noexcept;

}  // namespace tabryn
