// Classifying a file by its first bytes. Only the compound-file directory, or the few ZIP entries
// the ODS and XLSB checks need, are ever read.
#include "tabryn/xlsx/content_sniff.h"

#include <string>

#include "tabryn/xlsx/cfb.h"
#include "tabryn/xlsx/ods_read.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/xlsb_package.h"

namespace tabryn {

namespace {

constexpr std::string_view kCompoundSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

bool is_control(unsigned char b) noexcept { return b < 9 || (b >= 14 && b <= 31) || b == 127; }

bool zip_signature(std::string_view b) {
  return b.size() >= 4 && b[0] == 'P' && b[1] == 'K' &&
         ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6) || (b[2] == 7 && b[3] == 8));
}

}  // namespace

namespace xlsb {

bool is_xlsb_package(std::string_view bytes) {
  auto pkg = package::open_zip(std::string(bytes));
  return pkg && is_xlsb_package(*pkg);
}

}  // namespace xlsb

namespace xlsx {

ContentKind sniff_content(std::string_view bytes) {
  const size_t n = bytes.size();
  if (n == 0) return ContentKind::Unknown;
  if (zip_signature(bytes)) {
    // The two package checks of ods::is_ods_package and xlsb::is_xlsb_package over one opened
    // archive: a large package is copied once, not once per check.
    auto pkg = package::open_zip(std::string(bytes));
    if (!pkg) return ContentKind::Zip;
    if (ods::is_ods_package(*pkg)) return ContentKind::Ods;
    if (xlsb::is_xlsb_package(*pkg)) return ContentKind::Xlsb;
    return ContentKind::Zip;
  }
  if (bytes.starts_with(kCompoundSignature)) {
    const std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(bytes.data()), n);
    if (cfb::find_encrypted_package(raw)) return ContentKind::EncryptedPackage;
    auto cf = cfb::open(raw);
    if (!cf) return ContentKind::OtherCompound;
    if (cf->has_stream("Workbook") || cf->has_stream("Book")) return ContentKind::Xls;
    return ContentKind::OtherCompound;
  }
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xEF\xBB\xBF")) {
    return ContentKind::Text;
  }
  const std::string_view sample = bytes.substr(0, kSniffSampleBytes);
  size_t controls = 0;
  for (char ch : sample) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == 0) return ContentKind::Unknown;
    if (is_control(b)) ++controls;
  }
  return controls * 20 > sample.size() ? ContentKind::Unknown : ContentKind::Text;
}

}  // namespace xlsx
}  // namespace tabryn
