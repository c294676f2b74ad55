/*
 * Tests cell pictures from end to end: the image header check, the parts the xlsx writer emits,
 * what the writer refuses, a write-then-read round trip, and the reader's handling of hand-built
 * packages. The helpers png and jpeg build the smallest byte images that pass or fail the header
 * check. ChainPackage assembles a package whose rich-data parts each test can edit by position.
 * read_chain reads that package back and reports the picture found in each of A1, B1 and so on,
 * with the warnings. Every reader case depends on the fixed order of parts and relationships that
 * ChainPackage::standard produces.
 */
#include "tabryn/xlsx/cell_pictures.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/workbook_read.h"
#include "tabryn/xlsx/workbook_writer.h"

namespace tabryn {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low n bytes of v big-endian at offset at; b must already be long enough. For example,
// v = 0x0102 with n = 2 writes 01 02.
void put_be(Bytes& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * (n - 1 - i)));
}

// A PNG header of the given size, padded with zeros to `total` bytes: enough for the header check.
Bytes png(uint32_t width, uint32_t height, size_t total = 64) {
  // Never shorter than 33 bytes, so every write below stays in range. The short_png case then
  // truncates to 32 to fall one byte short.
  Bytes b(std::max<size_t>(total, 33), 0);
  const uint8_t head[16] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
  std::copy(std::begin(head), std::end(head), b.begin());
  put_be(b, 16, width, 4);
  put_be(b, 20, height, 4);
  b[24] = 8;
  b[25] = 6;
  return b;
}

// The 2-byte length counts itself plus the body, so a 9-byte body gives a length of 11.
Bytes segment(uint8_t marker, Bytes body) {
  Bytes b = {0xFF, marker, 0, 0};
  put_be(b, 2, uint32_t(body.size() + 2), 2);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// A JPEG of an APP0 and a DQT segment, then the frame header, then the scan.
Bytes jpeg(uint32_t width, uint32_t height, uint8_t frame = 0xC0) {
  Bytes b = {0xFF, 0xD8};
  auto add = [&](const Bytes& s) { b.insert(b.end(), s.begin(), s.end()); };
  add(segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
  add(segment(0xDB, Bytes(65, 1)));
  Bytes sof = {8, 0, 0, 0, 0, 1, 1, 0x11, 0};
  // The frame header stores height before width, each as 2 bytes.
  put_be(sof, 1, height, 2);
  put_be(sof, 3, width, 2);
  add(segment(frame, sof));
  add(segment(0xDA, {1, 1, 0, 0, 0x3F, 0}));
  // Two bytes of scan data, then the end-of-image marker.
  b.insert(b.end(), {0x12, 0x34, 0xFF, 0xD9});
  return b;
}

// The mime is always "image/png" whatever the bytes are.
std::shared_ptr<const CellPicture> picture(Bytes data, std::string alt = {}) {
  return std::make_shared<const CellPicture>(CellPicture{SharedBytes(std::move(data)), "image/png", std::move(alt)});
}

TEST(SniffImage, HeadersAndLimits) {
  const cell_pictures::ImageKind kPng{"image/png", "png"};
  const cell_pictures::ImageKind kJpeg{"image/jpeg", "jpeg"};
  Bytes fill_bytes = jpeg(10, 10);
  // Two 0xFF fill bytes placed straight after the first marker; the sniffer must skip them.
  fill_bytes.insert(fill_bytes.begin() + 2, {0xFF, 0xFF});  // fill before the first marker
  // After the start marker come FF D0 and FF 01, which carry no length field. The rest of
  // jpeg(7,9), minus its own start marker, follows them.
  Bytes restart = {0xFF, 0xD8, 0xFF, 0xD0, 0xFF, 0x01};
  const Bytes tail = jpeg(7, 9);
  restart.insert(restart.end(), tail.begin() + 2, tail.end());
  Bytes scan_first = {0xFF, 0xD8};
  const Bytes scan = segment(0xDA, {1, 1, 0, 0, 0x3F, 0});
  scan_first.insert(scan_first.end(), scan.begin(), scan.end());
  Bytes short_frame = {0xFF, 0xD8};
  const Bytes sof_short = segment(0xC0, {8, 0, 5, 0, 5});  // length 7: not a frame header
  short_frame.insert(short_frame.end(), sof_short.begin(), sof_short.end());
  Bytes short_png = png(1, 1);
  short_png.resize(32);
  // 30 bytes ends inside the 65-byte second segment, which starts at offset 20 (2 marker bytes
  // plus an 18-byte first segment). The frame header is therefore never reached.
  Bytes cut = jpeg(10, 10);
  cut.resize(30);
  struct Case {
    std::string what;
    Bytes bytes;
    std::optional<cell_pictures::ImageKind> want;
  };
  // 8192 × 1953 = 15,998,976 pixels is accepted, while 8192 × 1954 = 16,007,168 exceeds 16
  // million. A side of 8193 or 0 is refused whatever the other side is.
  const Case cases[] = {
      {"png 8192x1953", png(8192, 1953), kPng},
      {"png 8192x1954", png(8192, 1954), std::nullopt},
      {"png 8193x1", png(8193, 1), std::nullopt},
      {"png 0x10", png(0, 10), std::nullopt},
      {"png 1x1", png(1, 1), kPng},
      {"png of 32 bytes", short_png, std::nullopt},
      {"jpeg after APP0 and DQT", jpeg(640, 480), kJpeg},
      {"jpeg progressive", jpeg(640, 480, 0xC2), kJpeg},
      {"jpeg 8192x1954", jpeg(8192, 1954), std::nullopt},
      {"jpeg 0 high", jpeg(5, 0), std::nullopt},
      {"jpeg fill bytes", fill_bytes, kJpeg},
      {"jpeg restart markers stand alone", restart, kJpeg},
      {"jpeg scan before frame", scan_first, std::nullopt},
      {"jpeg frame segment too short", short_frame, std::nullopt},
      {"jpeg cut inside a segment", cut, std::nullopt},
      {"jpeg end of image", {0xFF, 0xD8, 0xFF, 0xD9}, std::nullopt},
      {"jpeg no marker", {0xFF, 0xD8, 0x00}, std::nullopt},
      {"two bytes", {0xFF, 0xD8}, std::nullopt},
      {"gif", {'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, 0, 0, 0}, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cell_pictures::sniff_image(c.bytes), c.want);
  }
}

// Returns placeholder strings instead of failing, so a failed EXPECT_EQ shows whether the package
// or the part was missing.
std::string part(const std::string& zip, std::string_view name) {
  auto pkg = package::open_zip(zip);
  if (!pkg) return "<no package>";
  auto bytes = package::read_part(*pkg, name, package::kMaxPartBytes);
  return bytes && *bytes ? **bytes : "<missing>";
}

// B2, A4 and D1 hold one shared picture; C3 holds a different JPEG. D1 is set last but comes first
// in row order, so the writer meets the shared picture there first.
Workbook two_pictures() {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  auto shared = picture(png(2, 3), "<a & b>");
  s.set_cell_picture(1, 1, shared);  // B2
  s.set_cell_picture(2, 2, std::make_shared<const CellPicture>(CellPicture{SharedBytes(jpeg(4, 5)), "image/jpeg", ""}));
  s.set_cell_picture(3, 0, shared);  // A4 shares B2's picture
  s.set_cell_picture(0, 3, shared);  // D1, met first
  return wb;
}

// The shared picture is written once, so there are two rich values, two media files and two
// relationships. Its vm is 1 in D1, B2 and A4, while C3 gets vm 2. The alt text is XML-escaped,
// and media names are numbered in the order pictures are first met.
TEST(CellPicturesWriter, PartsAsWritten) {
  auto zip = xlsx::write_workbook(two_pictures(), xlsx::PackageKind::Xlsx);
  ASSERT_TRUE(zip) << zip.error().fmt();
  const std::string sheet = part(*zip, "xl/worksheets/sheet1.xml");
  for (const char* cell : {"<c r=\"D1\" t=\"e\" vm=\"1\"><v>#VALUE!</v></c>", "<c r=\"B2\" t=\"e\" vm=\"1\"><v>#VALUE!</v></c>",
                           "<c r=\"C3\" t=\"e\" vm=\"2\"><v>#VALUE!</v></c>", "<c r=\"A4\" t=\"e\" vm=\"1\"><v>#VALUE!</v></c>"}) {
    EXPECT_NE(sheet.find(cell), std::string::npos) << cell;
  }
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const std::string rd = "http://schemas.microsoft.com/office/spreadsheetml/2017/richdata";
  EXPECT_EQ(part(*zip, "xl/richData/rdrichvalue.xml"),
            decl + "<rvData xmlns=\"" + rd + "\" count=\"2\"><rv s=\"0\"><v>0</v><v>5</v><v>&lt;a &amp; b&gt;</v></rv>"
                   "<rv s=\"0\"><v>1</v><v>5</v><v></v></rv></rvData>");
  EXPECT_EQ(part(*zip, "xl/richData/rdrichvaluestructure.xml"),
            decl + "<rvStructures xmlns=\"" + rd + "\" count=\"1\"><s t=\"_localImage\">"
                   "<k n=\"_rvRel:LocalImageIdentifier\" t=\"i\"/><k n=\"CalcOrigin\" t=\"i\"/><k n=\"Text\" t=\"s\"/>"
                   "</s></rvStructures>");
  EXPECT_EQ(part(*zip, "xl/richData/richValueRel.xml"),
            decl + "<richValueRels xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2022/richvaluerel\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                   "<rel r:id=\"rId1\"/><rel r:id=\"rId2\"/></richValueRels>");
  EXPECT_EQ(part(*zip, "xl/richData/_rels/richValueRel.xml.rels"),
            decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                   "image\" Target=\"../media/cellImage1.png\"/>"
                   "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                   "image\" Target=\"../media/cellImage2.jpeg\"/></Relationships>");
  const std::string flags =
      "minSupportedVersion=\"120000\" copy=\"1\" pasteAll=\"1\" pasteValues=\"1\" merge=\"1\" splitFirst=\"1\" "
      "rowColShift=\"1\" clearFormats=\"1\" clearComments=\"1\" assign=\"1\"";
  const std::string uri = "{3E2802C4-A4D2-4D8B-9148-E3BE6C30E623}";
  EXPECT_EQ(part(*zip, "xl/metadata.xml"),
            decl + "<metadata xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:rv=\"" + rd +
                "\" xmlns:xda=\"http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray\">"
                "<metadataTypes count=\"1\"><metadataType name=\"XLRICHVALUE\" " + flags + " cellMeta=\"0\"/></metadataTypes>"
                "<futureMetadata name=\"XLRICHVALUE\" count=\"2\"><bk><extLst><ext uri=\"" + uri + "\"><rv:rvb i=\"0\"/>"
                "</ext></extLst></bk><bk><extLst><ext uri=\"" + uri + "\"><rv:rvb i=\"1\"/></ext></extLst></bk>"
                "</futureMetadata><valueMetadata count=\"2\"><bk><rc t=\"1\" v=\"0\"/></bk><bk><rc t=\"1\" v=\"1\"/></bk>"
                "</valueMetadata></metadata>");
  const std::string types = part(*zip, "[Content_Types].xml");
  EXPECT_NE(types.find("<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"), std::string::npos);
  EXPECT_NE(types.find("<Default Extension=\"png\" ContentType=\"image/png\"/>"), std::string::npos);
  EXPECT_NE(types.find("<Override PartName=\"/xl/metadata.xml\""), std::string::npos);
  EXPECT_NE(types.find("<Override PartName=\"/xl/richData/richValueRel.xml\" "
                       "ContentType=\"application/vnd.ms-excel.richvaluerel+xml\"/>"),
            std::string::npos);
  const std::string book_rels = part(*zip, "xl/_rels/workbook.xml.rels");
  for (const char* rel : {"relationships/rdRichValue\" Target=\"richData/rdrichvalue.xml\"",
                          "relationships/rdRichValueStructure\" Target=\"richData/rdrichvaluestructure.xml\"",
                          "2022/10/relationships/richValueRel\" Target=\"richData/richValueRel.xml\"",
                          "relationships/sheetMetadata\" Target=\"metadata.xml\""}) {
    EXPECT_NE(book_rels.find(rel), std::string::npos) << rel;
  }
  // Only sizes are compared here; the round-trip test compares the bytes.
  EXPECT_EQ(part(*zip, "xl/media/cellImage1.png").size(), png(2, 3).size());
  EXPECT_EQ(part(*zip, "xl/media/cellImage2.jpeg").size(), jpeg(4, 5).size());
}

// A dynamic-array formula in A5 adds the XLDAPR type, which is listed first, so the two share one
// metadata part. The formula's cellMetadata block then refers to type 1 and the picture's
// valueMetadata block to type 2.
TEST(CellPicturesWriter, DynamicArraysShareTheMetadataPart) {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  s.set_cell_picture(0, 0, picture(png(1, 1)));
  s.set_cell(4, 0, Cell(Value::number(1), FormulaRef(Formula::parse("SEQUENCE(3)")), 0));
  auto zip = xlsx::write_workbook(wb, xlsx::PackageKind::Xlsx);
  ASSERT_TRUE(zip) << zip.error().fmt();
  const std::string metadata = part(*zip, "xl/metadata.xml");
  EXPECT_NE(metadata.find("<metadataTypes count=\"2\"><metadataType name=\"XLDAPR\""), std::string::npos);
  EXPECT_NE(metadata.find("<cellMetadata count=\"1\"><bk><rc t=\"1\" v=\"0\"/></bk></cellMetadata>"
                          "<valueMetadata count=\"1\"><bk><rc t=\"2\" v=\"0\"/></bk></valueMetadata>"),
            std::string::npos)
      << metadata;
  auto back = xlsx::read_workbook(*zip);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->workbook.sheets[0]->cell_pictures.size(), 1u);
}

// 16 MiB is 16,777,216 bytes, and one byte more is refused. Nine 15 MiB images total 135 MiB, over
// the 128 MiB workbook limit. One bad image refuses the whole write even after a good one.
TEST(CellPicturesWriter, Refusals) {
  const std::string too_large = "the file is too large: cell pictures exceed the 16 MiB image or 128 MiB workbook limit";
  const std::string not_image =
      "the file is not a valid spreadsheet: cell pictures must be PNG/JPEG with at most 8192 pixels per side and 16 "
      "million pixels";
  struct Case {
    std::string what;
    std::vector<Bytes> images;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"16 MiB exactly", {png(10, 10, 16777216)}, std::nullopt},
      {"one byte more", {png(10, 10, 16777217)}, too_large},
      {"gif", {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}}, not_image},
      {"8192 x 1953", {png(8192, 1953)}, std::nullopt},
      {"8192 x 1954", {png(8192, 1954)}, not_image},
      {"a good picture, then a bad one", {png(5, 5), jpeg(9000, 2)}, not_image},
      {"nine of 15 MiB", std::vector<Bytes>(9, png(10, 10, 15 << 20)), too_large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workbook wb = Workbook::make();
    // One picture per row, down column A.
    for (size_t i = 0; i < c.images.size(); ++i) wb.sheet_mut(0)->set_cell_picture(uint32_t(i), 0, picture(c.images[i]));
    auto zip = xlsx::write_workbook(wb, xlsx::PackageKind::Xlsx);
    if (c.error) {
      ASSERT_FALSE(zip);
      EXPECT_EQ(zip.error().fmt(), *c.error);
    } else {
      EXPECT_TRUE(zip) << zip.error().fmt();
    }
  }
}

// The pictures read back must match in bytes, alt text and mime, and each of their cells must hold
// #VALUE!. B2 and A4 must come back as the same object, not two equal copies.
TEST(CellPicturesRoundTrip, PicturesComeBackShared) {
  const Workbook wb = two_pictures();
  auto zip = xlsx::write_workbook(wb, xlsx::PackageKind::Xlsx);
  ASSERT_TRUE(zip);
  auto back = xlsx::read_workbook(*zip);
  ASSERT_TRUE(back) << back.error().fmt();
  EXPECT_TRUE(back->warnings.sentences.empty()) << back->warnings.sentences.front();
  const Sheet& s = *back->workbook.sheets[0];
  const Sheet& orig = *wb.sheets[0];
  ASSERT_EQ(s.cell_pictures.size(), 4u);
  for (const auto& [at, p] : orig.cell_pictures) {
    SCOPED_TRACE(at.fmt_a1());
    ASSERT_TRUE(s.cell_pictures.contains(at));
    const CellPicture& got = *s.cell_pictures.at(at);
    EXPECT_EQ(got.data, p->data);
    EXPECT_EQ(got.alt, p->alt);
    EXPECT_EQ(got.mime, p->mime);
    EXPECT_TRUE(s.cell_value(at.row, at.col).same_as(Value::error(CellError::Value)));
  }
  EXPECT_EQ(s.cell_pictures.at(CellRef{1, 1}).get(), s.cell_pictures.at(CellRef{3, 0}).get());
}

// A hand-built package: one sheet whose cells carry `vm`, and the rich-data chain given part by part.
struct ChainPackage {
  std::string cells = "<c r=\"A1\" t=\"e\" vm=\"1\"><v>#VALUE!</v></c>";
  // The worksheet relationship is left out here; zip() inserts it as rId1.
  std::vector<std::pair<std::string, std::string>> workbook_rels;  // type, target
  std::vector<std::pair<std::string, std::string>> parts;

  static constexpr std::string_view kOd = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  static constexpr std::string_view kRd = "http://schemas.microsoft.com/office/2017/06/relationships/";

  // Ids run rId1, rId2, … in list order. mode is appended verbatim as extra attributes, for
  // example TargetMode="External".
  static std::string rels(const std::vector<std::pair<std::string, std::string>>& list, std::string_view mode = {}) {
    std::string out = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (size_t i = 0; i < list.size(); ++i) {
      out += fmt::format("<Relationship Id=\"rId{}\" Type=\"{}\" Target=\"{}\"{}/>", i + 1, list[i].first,
                         list[i].second, mode);
    }
    return out + "</Relationships>";
  }

  // The standard chain for `alts.size()` rich values naming images 1..n (image k of `images`).
  static ChainPackage standard(const std::vector<Bytes>& images, const std::vector<std::pair<size_t, std::string>>& rvs,
                               std::string value_blocks, std::string types = "<metadataType name=\"XLRICHVALUE\"/>",
                               uint32_t future_count = 0) {
    ChainPackage p;
    p.workbook_rels = {{std::string(kOd) + "sheetMetadata", "metadata.xml"},
                       {std::string(kRd) + "rdRichValue", "richData/rdrichvalue.xml"},
                       {std::string(kRd) + "rdRichValueStructure", "richData/rdrichvaluestructure.xml"},
                       {"http://schemas.microsoft.com/office/2022/10/relationships/richValueRel", "richData/richValueRel.xml"}};
    std::string future;
    for (uint32_t k = 0; k < std::max<uint32_t>(future_count, uint32_t(rvs.size())); ++k) {
      future += fmt::format("<bk><extLst><ext uri=\"{{3E2802C4-A4D2-4D8B-9148-E3BE6C30E623}}\"><rvb i=\"{}\"/></ext>"
                            "</extLst></bk>", k);
    }
    p.parts.emplace_back("xl/metadata.xml", "<metadata><metadataTypes>" + types +
                                                "</metadataTypes><futureMetadata name=\"XLRICHVALUE\">" + future +
                                                "</futureMetadata><valueMetadata>" + value_blocks +
                                                "</valueMetadata></metadata>");
    std::string rv_text = "<rvData>";
    for (const auto& [image, alt] : rvs) rv_text += fmt::format("<rv s=\"0\"><v>{}</v><v>5</v><v>{}</v></rv>", image, alt);
    p.parts.emplace_back("xl/richData/rdrichvalue.xml", rv_text + "</rvData>");
    p.parts.emplace_back("xl/richData/rdrichvaluestructure.xml",
                         "<rvStructures><s t=\"_localImage\"><k n=\"_rvRel:LocalImageIdentifier\" t=\"i\"/>"
                         "<k n=\"CalcOrigin\" t=\"i\"/><k n=\"Text\" t=\"s\"/></s><s t=\"_webImage\"/></rvStructures>");
    std::string rel_list = "<richValueRels xmlns:r=\"r\">";
    std::vector<std::pair<std::string, std::string>> image_rels;
    // Relationship rIdN in richValueRel.xml.rels targets imageN.png, so rich value index i names
    // images[i].
    for (size_t i = 0; i < images.size(); ++i) {
      rel_list += fmt::format("<rel r:id=\"rId{}\"/>", i + 1);
      image_rels.emplace_back(std::string(kOd) + "image", fmt::format("../media/image{}.png", i + 1));
      p.parts.emplace_back(fmt::format("xl/media/image{}.png", i + 1), std::string(images[i].begin(), images[i].end()));
    }
    p.parts.emplace_back("xl/richData/richValueRel.xml", rel_list + "</richValueRels>");
    p.parts.emplace_back("xl/richData/_rels/richValueRel.xml.rels", rels(image_rels));
    return p;
  }

  // The worksheet relationship is prepended so it becomes rId1, matching the sheet's r:id. An
  // empty string is returned if the zip cannot be built, and reading it then fails the test.
  std::string zip() const {
    std::vector<std::pair<std::string, std::string>> all = {
        {"_rels/.rels", rels({{std::string(kOd) + "officeDocument", "xl/workbook.xml"}})},
        {"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>"},
    };
    auto wb_rels = workbook_rels;
    wb_rels.insert(wb_rels.begin(), {std::string(kOd) + "worksheet", "worksheets/sheet1.xml"});
    all.emplace_back("xl/_rels/workbook.xml.rels", rels(wb_rels));
    all.insert(all.end(), parts.begin(), parts.end());
    auto bytes = package::write_zip(all);
    return bytes ? *bytes : std::string();
  }
};

struct ChainResult {
  std::vector<std::shared_ptr<const CellPicture>> cells;  // A1, B1, C1 ...
  std::vector<std::string> warnings;
};

// The "no styles part" warning is dropped because every ChainPackage lacks that part. Pictures are
// looked up in row 0, columns 0 to cells-1, with nullptr where a cell has none.
ChainResult read_chain(const ChainPackage& p, size_t cells) {
  ChainResult out;
  auto read = xlsx::read_workbook(p.zip());
  EXPECT_TRUE(read) << read.error().fmt();
  if (!read) return out;
  for (const std::string& w : read->warnings.sentences) {
    if (w != "no styles part") out.warnings.push_back(w);
  }
  const Sheet& s = *read->workbook.sheets[0];
  for (uint32_t c = 0; c < cells; ++c) {
    auto it = s.cell_pictures.find(CellRef{0, c});
    out.cells.push_back(it == s.cell_pictures.end() ? nullptr : it->second);
  }
  return out;
}

// The cells have no r attribute, and the tests expect them at A1, B1, …. Cell i has vm i+1, naming
// value-metadata block i+1 counted from 1.
std::string vm_cells(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += fmt::format("<c t=\"e\" vm=\"{}\"><v>#VALUE!</v></c>", i + 1);
  return out;
}

const std::string kUnsupported =
    "some rich values are unsupported or malformed; their scalar fallbacks were retained (cell pictures may be missing)";

TEST(CellPicturesReader, RelationshipsOnMetadataAndSecondType) {
  // XLRICHVALUE second after XLDAPR; the rich-data relationships held by metadata.xml, one of them also
  // (to the same part) by the workbook.
  ChainPackage p = ChainPackage::standard({png(3, 3)}, {{0, "x"}},
                                          "<bk><rc t=\"2\" v=\"0\"/></bk><bk><rc t=\"1\" v=\"0\"/></bk>",
                                          "<metadataType name=\"XLDAPR\"/><metadataType name=\"XLRICHVALUE\"/>");
  // The last three rich-data relationships move to metadata.xml's rels. resize(2) keeps
  // sheetMetadata and rdRichValue on the workbook, so rdRichValue is held by both.
  auto moved = std::vector(p.workbook_rels.begin() + 1, p.workbook_rels.end());
  p.workbook_rels.resize(2);
  p.parts.emplace_back("xl/_rels/metadata.xml.rels", ChainPackage::rels(moved));
  // Here the rc t attribute counts metadata types from 1, so t="2" is XLRICHVALUE and t="1" is
  // XLDAPR.
  p.cells = vm_cells(2);
  const ChainResult r = read_chain(p, 2);
  // The second cell names the block of the other metadata type.
  const std::vector<std::string> want = {
      "some cells have unsupported or missing value metadata; kept their scalar fallback (cell pictures may be missing)"};
  EXPECT_EQ(r.warnings, want);
  ASSERT_TRUE(r.cells[0]);
  EXPECT_EQ(r.cells[0]->alt, "x");
  EXPECT_EQ(r.cells[0]->mime, "image/png");
  EXPECT_FALSE(r.cells[1]);
}

TEST(CellPicturesReader, Cases) {
  const std::string two_blocks = "<bk><rc t=\"1\" v=\"0\"/></bk><bk><rc t=\"1\" v=\"1\"/></bk>";
  struct Case {
    std::string what;
    ChainPackage package;
    size_t cells;
    std::vector<bool> pictures;  // which cells hold one
    std::vector<std::string> warnings;
    bool same_picture = false;  // cells 0 and 1 share one picture
  };
  // Swaps parts[2], the structure part, for a single structure of the given type.
  auto with_structure = [&](std::string structure) {
    ChainPackage p = ChainPackage::standard({png(1, 1)}, {{0, ""}}, "<bk><rc t=\"1\" v=\"0\"/></bk>");
    p.parts[2].second = "<rvStructures><s t=\"" + structure + "\"><k n=\"_rvRel:LocalImageIdentifier\" t=\"i\"/>"
                        "<k n=\"CalcOrigin\" t=\"i\"/><k n=\"Text\" t=\"s\"/></s></rvStructures>";
    return p;
  };
  auto no_metadata_rel = ChainPackage::standard({png(1, 1)}, {{0, ""}}, "<bk><rc t=\"1\" v=\"0\"/></bk>");
  // Removes workbook_rels[0], the sheetMetadata relationship.
  no_metadata_rel.workbook_rels.erase(no_metadata_rel.workbook_rels.begin());
  auto duplicate_types = ChainPackage::standard({png(1, 1)}, {{0, ""}}, "<bk><rc t=\"1\" v=\"0\"/></bk>",
                                                "<metadataType name=\"XLRICHVALUE\"/><metadataType name=\"XLRICHVALUE\"/>");
  auto external = ChainPackage::standard({png(1, 1)}, {{0, ""}}, "<bk><rc t=\"1\" v=\"0\"/></bk>");
  // parts.back() is richValueRel.xml.rels, rewritten here to point at an external target.
  external.parts.back().second = ChainPackage::rels({{std::string(ChainPackage::kOd) + "image", "http://x/y.png"}},
                                                    " TargetMode=\"External\"");
  auto missing_structure = ChainPackage::standard({png(1, 1)}, {{0, ""}}, "<bk><rc t=\"1\" v=\"0\"/></bk>");
  // workbook_rels[2] is the structure relationship.
  missing_structure.workbook_rels.erase(missing_structure.workbook_rels.begin() + 2);
  auto bad_root = ChainPackage::standard({png(1, 1)}, {{0, ""}}, "<bk><rc t=\"1\" v=\"0\"/></bk>");
  // parts[1] is rdrichvalue.xml.
  bad_root.parts[1].second = "<notRvData/>";
  auto miscount = ChainPackage::standard({png(1, 1)}, {{0, ""}}, "<bk><rc t=\"1\" v=\"0\"/></bk>");
  // count="3" over one record only adds a warning; the picture is still loaded.
  miscount.parts[1].second = "<rvData count=\"3\"><rv s=\"0\"><v>0</v><v>5</v><v>a</v></rv></rvData>";
  auto no_future = ChainPackage::standard({png(1, 1)}, {{0, ""}}, "<bk><rc t=\"1\" v=\"0\"/></bk>");
  no_future.parts[0].second = "<metadata><metadataTypes><metadataType name=\"XLRICHVALUE\"/></metadataTypes>"
                              "<valueMetadata><bk><rc t=\"1\" v=\"0\"/></bk></valueMetadata></metadata>";
  const std::string gif_warning =
      "a cell picture is not a supported PNG/JPEG or exceeds 8192 pixels per side / 16 million pixels; kept its scalar "
      "fallback";
  const std::string metadata_warning =
      "some cells have unsupported or missing value metadata; kept their scalar fallback (cell pictures may be missing)";
  const Case cases[] = {
      {"no sheetMetadata relationship", no_metadata_rel, 1, {false}, {metadata_warning}},
      {"same image, same text: one picture",
       ChainPackage::standard({png(1, 1)}, {{0, "t"}, {0, "t"}}, two_blocks, "<metadataType name=\"XLRICHVALUE\"/>"),
       2, {true, true}, {}, true},
      {"same image, other texts: two pictures",
       ChainPackage::standard({png(1, 1)}, {{0, "t"}, {0, "u"}}, two_blocks), 2, {true, true}, {}},
      {"not a local image", with_structure("_webImage"), 1, {false}, {kUnsupported, metadata_warning}},
      {"gif", ChainPackage::standard({{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}}, {{0, ""}}, "<bk><rc t=\"1\" v=\"0\"/></bk>"),
       1, {false}, {gif_warning, kUnsupported, metadata_warning}},
      {"value metadata past the future metadata",
       ChainPackage::standard({png(1, 1)}, {{0, ""}}, "<bk><rc t=\"1\" v=\"7\"/></bk>"), 1, {false}, {metadata_warning}},
      {"other metadata type", ChainPackage::standard({png(1, 1)}, {{0, ""}}, "<bk><rc t=\"2\" v=\"0\"/></bk>"), 1,
       {false}, {metadata_warning}},
      {"duplicate types", duplicate_types, 1, {false},
       {"duplicate XLRICHVALUE metadata types; cell pictures were not loaded", metadata_warning}},
      {"external image", external, 1, {false},
       {"a cell picture has an external or invalid image relationship; kept its scalar fallback", kUnsupported,
        metadata_warning}},
      {"no structure relationship", missing_structure, 1, {false},
       {"missing rich-value structure or image relationships; cell pictures were not loaded", metadata_warning}},
      {"wrong root", bad_root, 1, {false},
       {"invalid cell-picture part xl/richData/rdrichvalue.xml", metadata_warning}},
      {"count that disagrees", miscount, 1, {true}, {"cell-picture rvData count does not match its records"}},
      {"no future metadata", no_future, 1, {false},
       {"missing XLRICHVALUE future metadata; cell pictures were not loaded", metadata_warning}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChainPackage p = c.package;
    p.cells = vm_cells(c.cells);
    const ChainResult r = read_chain(p, c.cells);
    ASSERT_EQ(r.cells.size(), c.pictures.size());
    for (size_t i = 0; i < c.cells; ++i) EXPECT_EQ(bool(r.cells[i]), c.pictures[i]) << i;
    EXPECT_EQ(r.warnings, c.warnings);
    // Sharing is checked only when both cells hold a picture.
    if (c.pictures.size() == 2 && c.pictures[0] && c.pictures[1]) {
      EXPECT_EQ(r.cells[0].get() == r.cells[1].get(), c.same_picture);
    }
  }
}

TEST(CellPicturesReader, WorkbookBudgetOf128MiB) {
  // Nine different images of 15 MiB, then one of 5 MiB: eight accepted (120 MiB), the ninth refused,
  // the last accepted (125 MiB).
  std::vector<Bytes> images;
  std::vector<std::pair<size_t, std::string>> rvs;
  std::string blocks;
  for (size_t i = 0; i < 10; ++i) {
    // Widths differ (i + 1), so no two images have equal bytes and none can be shared. Eight 15
    // MiB images make 120 MiB, the ninth would make 135, and the 5 MiB tenth makes 125.
    images.push_back(png(uint32_t(i + 1), 1, i < 9 ? 15u << 20 : 5u << 20));
    rvs.emplace_back(i, "");
    blocks += fmt::format("<bk><rc t=\"1\" v=\"{}\"/></bk>", i);
  }
  ChainPackage p = ChainPackage::standard(images, rvs, blocks);
  p.cells = vm_cells(10);
  const ChainResult r = read_chain(p, 10);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(bool(r.cells[i]), i != 8) << i;
  const std::vector<std::string> want = {
      "cell pictures exceed the 128 MiB workbook limit; remaining pictures kept their scalar fallbacks", kUnsupported,
      "some cells have unsupported or missing value metadata; kept their scalar fallback (cell pictures may be missing)"};
  EXPECT_EQ(r.warnings, want);
}

TEST(CellPicturesReader, TooManyRecordsKeepsFallbacks) {
  std::string blocks;
  blocks.reserve(2200000);
  // kMaxRecords + 1 empty blocks, one over the limit. Each "<bk/>" is 5 bytes, which the reserve
  // above sizes for.
  for (size_t i = 0; i <= cell_pictures::kMaxRecords; ++i) blocks += "<bk/>";
  ChainPackage p = ChainPackage::standard({png(1, 1)}, {{0, ""}}, blocks);
  const ChainResult r = read_chain(p, 1);
  EXPECT_FALSE(r.cells[0]);
  ASSERT_FALSE(r.warnings.empty());
  // The too-large error is reported as a warning, and the cell keeps its scalar fallback instead
  // of the whole read failing.
  EXPECT_EQ(r.warnings[0],
            "cell-picture data could not be read (the file is too large: too many cell-picture metadata records); "
            "scalar fallbacks were retained");
}

}  // namespace
}  // namespace tabryn
