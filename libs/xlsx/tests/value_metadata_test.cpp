/*
 * Tests the helpers that tie cell value metadata to pictures, and the package part index.
 * rich_value_block_index reads one optional rich value index per futureMetadata block.
 * resolve_value_metadata follows each valueMetadata block through that list into the picture list.
 * index_parts_by_name keys parts by a normalised name.
 */
#include "tabryn/xlsx/value_metadata.h"

#include <gtest/gtest.h>

#include "tabryn/model/drawing.h"

namespace tabryn {
namespace {

// Returns an empty XmlElement when parsing fails, after recording the failure.
XmlElement parse(std::string_view text) {
  auto root = xml::parse_document(text);
  EXPECT_TRUE(root.has_value());
  return root ? std::move(*root) : XmlElement{};
}

// Collects the direct children with exactly this name. The pointers point into e, which must
// outlive the vector.
std::vector<const XmlElement*> children(const XmlElement& e, std::string_view name) {
  std::vector<const XmlElement*> out;
  for (const XmlElement& c : e.children) {
    if (c.name == name) out.push_back(&c);
  }
  return out;
}

// The index comes from rvb i inside the ext whose uri matches regardless of letter case. An ext
// with another uri is skipped even when it comes first, and spaces and a plus sign around the
// number are accepted. A non-number, a missing rvb or a missing extLst each give nullopt.
TEST(ValueMetadata, RichValueBlockIndexes) {
  const XmlElement fm = parse(
      "<futureMetadata>"
      "<bk><extLst><ext uri=\"{3e2802c4-a4d2-4d8b-9148-e3be6c30e623}\"><rvb i=\"4\"/></ext></extLst></bk>"
      "<bk><extLst><ext uri=\"{other}\"><rvb i=\"1\"/></ext>"
      "<ext uri=\"{3E2802C4-A4D2-4D8B-9148-E3BE6C30E623}\"><rvb i=\" +2 \"/></ext></extLst></bk>"
      "<bk><extLst><ext uri=\"{3E2802C4-A4D2-4D8B-9148-E3BE6C30E623}\"><rvb i=\"x\"/></ext></extLst></bk>"
      "<bk><extLst><ext uri=\"{3E2802C4-A4D2-4D8B-9148-E3BE6C30E623}\"/></extLst></bk>"
      "<bk/>"
      "</futureMetadata>");
  const auto blocks = children(fm, "bk");
  const std::vector<std::optional<uint32_t>> want = {4, 2, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(xlsx::rich_value_block_index(blocks), want);
}

TEST(ValueMetadata, ResolvesBlocksToPictures) {
  auto a = std::make_shared<const CellPicture>(CellPicture{{}, "image/png", "a"});
  auto b = std::make_shared<const CellPicture>(CellPicture{{}, "image/png", "b"});
  const std::vector<std::shared_ptr<const CellPicture>> pictures = {a, nullptr, b};
  // Three rich-value blocks: rich values 2, 1 (no picture) and 0.
  const std::vector<std::optional<uint32_t>> rv_blocks = {2, 1, 0, std::nullopt};
  const XmlElement vm = parse(
      "<valueMetadata>"
      "<bk><rc t=\"1\" v=\"0\"/></bk>"                   // picture b
      "<bk><rc t=\"2\" v=\"0\"/></bk>"                   // another metadata type only
      "<bk><rc t=\"1\" v=\"5\"/></bk>"                   // past the blocks
      "<bk><rc t=\"2\" v=\"0\"/><rc t=\"+1\" v=\"2\"/></bk>"  // second rc matches: picture a
      "<bk><rc t=\"1\" v=\"0\"/></bk>"                   // b again, shared
      "<bk><rc t=\"1\" v=\"1\"/></bk>"                   // a rich value that is no picture
      "<bk><rc t=\"1\" v=\"3\"/></bk>"                   // a block without an index
      "<bk><rc t=\"1\" v=\"-1\"/></bk>"
      "<bk/>"
      "</valueMetadata>");
  // Traced: block 0 takes v 0, rv_blocks[0] is 2 and pictures[2] is b. Block 3 skips the rc of
  // type 2 and takes v 2; rv_blocks[2] is 0, giving a. v 5 and -1 fall outside, v 3 finds nullopt
  // and v 1 finds a null picture.
  const auto got = xlsx::resolve_value_metadata(children(vm, "bk"), 1, rv_blocks, pictures);
  const std::vector<std::shared_ptr<const CellPicture>> want = {b, nullptr, nullptr, a, b,
                                                               nullptr, nullptr, nullptr, nullptr};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    // Pointers are compared, so a shared picture must come back as the same object.
    EXPECT_EQ(got[i].get(), want[i].get());
  }
}

TEST(PartIndex, NormalisedKeysLaterWins) {
  const std::vector<package::PartRecord> parts = {
      {"/xl/Worksheets/Sheet1.xml", {{"rId1", "table", "xl/tables/table1.xml", false}}},
      {"xl/workbook.xml", {}},
      {"xl\\worksheets\\sheet1.xml", {}},
  };
  // Names lose a leading slash, backslashes become slashes and letters are lowered. Of two parts
  // with one key, the later wins and keeps its own name and empty relationships.
  const auto index = package::index_parts_by_name(parts);
  ASSERT_EQ(index.size(), 2u);
  ASSERT_TRUE(index.contains("xl/worksheets/sheet1.xml"));
  EXPECT_EQ(index.at("xl/worksheets/sheet1.xml").name, "xl\\worksheets\\sheet1.xml");
  EXPECT_TRUE(index.at("xl/worksheets/sheet1.xml").relationships.empty());
  EXPECT_TRUE(index.contains("xl/workbook.xml"));
}

}  // namespace
}  // namespace tabryn
