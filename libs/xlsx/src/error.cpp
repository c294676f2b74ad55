// Display texts of the package layer's errors.
#include "tabryn/xlsx/error.h"

namespace tabryn {

// Maps each error kind to a lead phrase that fmt puts before the error's message; an unlisted kind
// gets an empty lead.
std::string_view xlsx_error_lead(XlsxError::Kind kind) noexcept {
  switch (kind) {
    case XlsxError::Kind::NotZip:
      return "the file is not a valid zip package: ";
    case XlsxError::Kind::InvalidXml:
      return "the file contains invalid XML: ";
    case XlsxError::Kind::NotSpreadsheet:
      return "the file is not a valid spreadsheet: ";
    case XlsxError::Kind::TooLarge:
      return "the file is too large: ";
  }
  return "";
}

// Lead and message are joined directly, because every lead already ends with a colon and a space.
std::string XlsxError::fmt() const {
  std::string out(xlsx_error_lead(kind));
  out += message;
  return out;
}

}  // namespace tabryn
