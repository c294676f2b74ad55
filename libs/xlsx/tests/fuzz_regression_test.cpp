// Inputs the fuzzers once found faults with, replayed through the same checks.
#include <gtest/gtest.h>

#include "corpus_files.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/xml_tree.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn {
namespace {

// Each corpus input goes through the streaming parser and an escape round trip. The parse results
// are thrown away, so apart from a crash the only check here that can fail is the round trip at
// the end.
TEST(FuzzRegression, XmlInputs) {
  for (const auto& [name, bytes] : test_support::corpus_files("xml")) {
    SCOPED_TRACE(name);
    std::string_view streamed[] = {"row", "si"};
    // The handler reads each element's string-item text and returns success, so no handler error
    // stops the parse early.
    xml::ElementHandler handler = [](XmlElement e) -> std::expected<void, XlsxError> {
      (void)xml::string_item_text(e);
      return {};
    };
    (void)xml::parse_document(bytes, streamed, handler);
    // Bytes at or above 0x80 become '?', so the escape round trip is checked on single-byte text
    // only.
    std::string ascii = bytes;
    for (char& c : ascii) {
      if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
    EXPECT_EQ(xml::decode_x_escapes(xml::encode_x_escapes(ascii)), ascii);
  }
}

TEST(FuzzRegression, ZipInputs) {
  for (const auto& [name, bytes] : test_support::corpus_files("zip")) {
    SCOPED_TRACE(name);
    // Inputs that do not open as a zip are skipped. Every indexed part of the rest is read as raw
    // bytes, as relationships and as XML.
    auto pkg = package::open_zip(bytes);
    if (!pkg) continue;
    (void)package::read_content_types(*pkg);
    // The names are copied out first, so the reads below do not run while part_index is being
    // iterated.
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
