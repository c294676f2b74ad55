// Inputs the fuzzers once found faults with, replayed through the same checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/xml_tree.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn {
namespace {

// The kept inputs of one corpus folder; a missing or empty folder fails the test rather than passing on nothing.
std::vector<std::pair<std::string, std::string>> files_in(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> out;
  std::filesystem::path dir = std::filesystem::path(TABRYN_TEST_DATA) / "data" / "fuzz" / folder;
  if (!std::filesystem::is_directory(dir)) {
    ADD_FAILURE() << "no corpus folder " << dir;
    return out;
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    out.emplace_back(entry.path().filename().string(), ss.str());
  }
  EXPECT_FALSE(out.empty()) << "empty corpus folder " << dir;
  return out;
}

TEST(FuzzRegression, XmlInputs) {
  for (const auto& [name, bytes] : files_in("xml")) {
    SCOPED_TRACE(name);
    std::string_view streamed[] = {"row", "si"};
    xml::ElementHandler handler = [](XmlElement e) -> std::expected<void, XlsxError> {
      (void)xml::string_item_text(e);
      return {};
    };
    (void)xml::parse_document(bytes, streamed, handler);
    std::string ascii = bytes;
    for (char& c : ascii) {
      if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
    EXPECT_EQ(xml::decode_x_escapes(xml::encode_x_escapes(ascii)), ascii);
  }
}

TEST(FuzzRegression, ZipInputs) {
  for (const auto& [name, bytes] : files_in("zip")) {
    SCOPED_TRACE(name);
    auto pkg = package::open_zip(bytes);
    if (!pkg) continue;
    (void)package::read_content_types(*pkg);
    std::vector<std::string> names;
    for (const auto& [part, index] : pkg->part_index) names.push_back(part);
    for (const auto& part : names) {
      (void)package::read_part(*pkg, part, 1 << 20);
      (void)package::read_rels(*pkg, part);
      (void)package::read_xml_part(*pkg, part);
    }
  }
}

}  // namespace
}  // namespace tabryn
