// Kept content: collecting parts with their relationships under the package's limits, rewriting
// relationship references in kept XML, naming kept parts on save, and the round trip of a workbook.
#include "tabryn/xlsx/kept_content.h"

#include <fmt/format.h>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/kept_write.h"
#include "tabryn/xlsx/workbook_writer.h"
#include "xlsx_builder.h"

#include <gtest/gtest.h>

namespace tabryn {
namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kRelsOpen =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
constexpr std::string_view kPkgRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Every type takes the officeDocument relationships prefix, and ids are numbered from rId1.
std::string rels_part(const std::vector<std::pair<std::string, std::string>>& rels) {  // type, target
  std::string out = std::string(kDecl) + std::string(kRelsOpen);
  int n = 1;
  for (const auto& [type, target] : rels) {
    out += fmt::format("<Relationship Id=\"rId{}\" Type=\"{}{}\" Target=\"{}\"/>", n++, kPkgRel, type, target);
  }
  return out + "</Relationships>";
}

// The content types also carry keep_budget_parts, which collection draws down as it keeps parts.
struct Fixture {
  Package pkg;
  ContentTypes ct;
};

// The content types give defaults for .xml and .rels only, so a .bin part has no content type.
Fixture open_parts(std::vector<std::pair<std::string, std::string>> parts) {
  parts.emplace_back("[Content_Types].xml",
                     std::string(kDecl) +
                         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                         "</Types>");
  auto zip = package::write_zip(parts);
  EXPECT_TRUE(zip.has_value());
  auto pkg = package::open_zip(*zip);
  EXPECT_TRUE(pkg.has_value());
  Fixture f{std::move(*pkg), {}};
  f.ct = package::read_content_types(f.pkg);
  return f;
}

// A chain of `length` parts c0.xml -> c1.xml -> ..., each custom XML.
std::vector<std::pair<std::string, std::string>> chain(int length) {
  std::vector<std::pair<std::string, std::string>> parts;
  for (int i = 0; i < length; ++i) {
    parts.emplace_back(fmt::format("customXml/c{}.xml", i), "<x/>");
    if (i + 1 < length) {
      parts.emplace_back(fmt::format("customXml/_rels/c{}.xml.rels", i),
                         rels_part({{"customXml", fmt::format("c{}.xml", i + 1)}}));
    }
  }
  return parts;
}

// Collection starts from a single relationship, rId9, whose type defaults to custom XML.
std::expected<void, std::string> collect_from(Fixture& f, KeptContent& dest, std::set<std::string>& scope,
                                              std::string_view target, std::string_view type = "customXml") {
  const Relationship start{.id = "rId9", .rel_type = std::string(kPkgRel) + std::string(type),
                           .target = std::string(target), .external = false};
  return passthrough::collect_kept_parts(f.ct, f.pkg, dest, std::span(&start, 1), scope);
}

TEST(KeptCollect, ChainsCyclesAndRefusals) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> parts;
    std::string error;  // empty: kept
    size_t kept = 0;
  };
  // A chain of 17 parts is kept, and a chain of 18 is refused for nesting. In the cycle, c1 refers
  // back to "C0.XML", which matches c0.xml without case and is not kept twice, so the cycle gives
  // 2 parts.
  std::vector<Case> cases = {
      {"17 parts deep", chain(17), "", 17},
      {"18 parts deep", chain(18), "its relationships are nested too deeply"},
      {"a cycle",
       {{"customXml/c0.xml", "<x/>"},
        {"customXml/_rels/c0.xml.rels", rels_part({{"customXml", "c1.xml"}, {"customXml", "c0.xml"}})},
        {"customXml/c1.xml", "<y/>"},
        {"customXml/_rels/c1.xml.rels", rels_part({{"customXml", "C0.XML"}})}},
       "",
       2},
      {"refers to a worksheet",
       {{"customXml/c0.xml", "<x/>"}, {"customXml/_rels/c0.xml.rels", rels_part({{"worksheet", "../xl/s.xml"}})}},
       "it refers to worksheet"},
      {"missing part", {}, "customXml/c0.xml is missing"},
      {"no content type", {{"customXml/c0.bin", "x"}}, "customXml/c0.bin has no content type"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f = open_parts(c.parts);
    KeptContent dest;
    std::set<std::string> scope;
    const bool bin = c.error.find(".bin") != std::string::npos;
    auto r = collect_from(f, dest, scope, bin ? "customXml/c0.bin" : "customXml/c0.xml");
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(dest.parts.size(), c.kept);
      // Only the starting relationship lands in part_rels; the links between kept parts do not add
      // to it.
      EXPECT_EQ(dest.part_rels.size(), 1u);
      // The part budget starts at 4096 and drops by one for each kept part, leaving 4079 after the
      // 17-part chain.
      EXPECT_EQ(f.ct.keep_budget_parts, 4096 - c.kept);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
      // A refused collection leaves both dest and scope empty; nothing of the partial chain is
      // kept.
      EXPECT_TRUE(dest.empty());
      EXPECT_TRUE(scope.empty());
    }
  }
}

TEST(KeptCollect, PartAlreadyKeptIsNotReadAgainButItsRelationshipIsAdded) {
  Fixture f = open_parts(chain(1));
  KeptContent dest;
  std::set<std::string> scope;
  ASSERT_TRUE(collect_from(f, dest, scope, "customXml/c0.xml").has_value());
  // This target differs only in case from the part already kept.
  const Relationship again{.id = "rId2", .rel_type = std::string(kPkgRel) + "customXml", .target = "customXml/C0.xml"};
  ASSERT_TRUE(passthrough::collect_kept_parts(f.ct, f.pkg, dest, std::span(&again, 1), scope).has_value());
  EXPECT_EQ(dest.parts.size(), 1u);
  EXPECT_EQ(dest.part_rels.size(), 2u);
}

TEST(KeptCollect, NoPartBudgetLeft) {
  Fixture f = open_parts(chain(1));
  // With the budget at zero, even a single part is refused.
  f.ct.keep_budget_parts = 0;
  KeptContent dest;
  std::set<std::string> scope;
  auto r = collect_from(f, dest, scope, "customXml/c0.xml");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "it has too many parts");
}

TEST(KeptCollect, RelationshipsPartLimit) {
  // 10000 relationships are read and 10001 are refused. A TargetMode of "EXTERNAL" in capitals
  // still marks the relationship external.
  for (size_t count : {size_t{10000}, size_t{10001}}) {
    SCOPED_TRACE(count);
    std::string rels = std::string(kDecl) + std::string(kRelsOpen);
    for (size_t i = 0; i < count; ++i) {
      rels += fmt::format("<Relationship Id=\"r{}\" Type=\"t\" Target=\"http://x/{}\" TargetMode=\"EXTERNAL\"/>", i, i);
    }
    Fixture f = open_parts({{"customXml/c0.xml", "<x/>"}, {"customXml/_rels/c0.xml.rels", rels + "</Relationships>"}});
    auto r = passthrough::read_relationships(f.pkg, "customXml/c0.xml");
    if (count == 10000) {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->size(), 10000u);
      EXPECT_TRUE(r->front().external);
      EXPECT_EQ(r->front().target, "http://x/0");
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), "customXml/_rels/c0.xml.rels: too many relationships");
    }
  }
}

constexpr std::string_view kControls =
    "<controls xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<control shapeId=\"1025\" r:id=\"rId3\" name=\"Check 1\"/></controls>";

// collect_id gathers the ids and leaves the text unchanged. remap_id replaces ids from the map,
// and an id missing from the map makes the whole rewrite fail.
TEST(KeptRefs, CollectAndRemap) {
  std::vector<std::string> ids;
  auto same = passthrough::rewrite_relationship_refs(kControls, passthrough::collect_id, &ids);
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(*same, kControls);
  EXPECT_EQ(ids, std::vector<std::string>{"rId3"});

  std::map<std::string, std::string> map{{"rId3", "rId7"}};
  auto remapped = passthrough::rewrite_relationship_refs(kControls, passthrough::remap_id, &map);
  ASSERT_TRUE(remapped.has_value());
  EXPECT_NE(remapped->find("r:id=\"rId7\""), std::string::npos);
  std::map<std::string, std::string> none;
  EXPECT_FALSE(passthrough::rewrite_relationship_refs(kControls, passthrough::remap_id, &none).has_value());

  // Relationship attributes are found by namespace URI rather than by prefix, so the strict
  // namespace under the prefix q is matched.
  const std::string strict = "<controls xmlns:q=\"http://purl.oclc.org/ooxml/officeDocument/relationships\">"
                             "<control q:id=\"rId3\"/></controls>";
  ids.clear();
  ASSERT_TRUE(passthrough::rewrite_relationship_refs(strict, passthrough::collect_id, &ids).has_value());
  EXPECT_EQ(ids, std::vector<std::string>{"rId3"});

  // An id written with an entity reaches the callback decoded and goes out escaped once.
  const std::string entity = "<controls xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                             "<control r:id=\"a&amp;b\"/></controls>";
  ids.clear();
  EXPECT_EQ(passthrough::rewrite_relationship_refs(entity, passthrough::collect_id, &ids), entity);
  EXPECT_EQ(ids, std::vector<std::string>{"a&b"});
  std::map<std::string, std::string> to_plain{{"a&b", "rId9"}};
  auto plain = passthrough::rewrite_relationship_refs(entity, passthrough::remap_id, &to_plain);
  ASSERT_TRUE(plain.has_value());
  EXPECT_NE(plain->find("r:id=\"rId9\""), std::string::npos);

  // An r prefix bound to another URI and the unbound x prefix are not relationship references, so
  // nothing is collected and the text comes back unchanged.
  const std::string unbound = "<controls xmlns:r=\"urn:other\"><control r:id=\"rId3\"/><c x:id=\"a\"/></controls>";
  ids.clear();
  EXPECT_EQ(passthrough::rewrite_relationship_refs(unbound, passthrough::collect_id, &ids), unbound);
  EXPECT_TRUE(ids.empty());
}

TEST(KeptRefs, DepthLimit) {
  // 256 levels of nesting pass, and 257 fail.
  for (size_t depth : {size_t{256}, size_t{257}}) {
    SCOPED_TRACE(depth);
    std::string xml;
    for (size_t i = 0; i < depth; ++i) xml += "<a>";
    for (size_t i = 0; i < depth; ++i) xml += "</a>";
    std::vector<std::string> ids;
    EXPECT_EQ(passthrough::rewrite_relationship_refs(xml, passthrough::collect_id, &ids).has_value(), depth == 256);
  }
}

TEST(KeptWrite, PartNames) {
  // One counter serves every call: vmlDrawing1.vml becomes kept1, and the image becomes kept2.
  // Printer settings and embeddings keep their own names. A repeated name takes the counter's
  // value as a suffix, which is _3 on the third call.
  PackageParts p;
  EXPECT_EQ(passthrough::kept_part_name(p, "xl/drawings/vmlDrawing1.vml"), "xl/drawings/kept1.vml");
  EXPECT_EQ(passthrough::kept_part_name(p, "xl/media/image1.emf"), "xl/media/kept2.emf");
  EXPECT_EQ(passthrough::kept_part_name(p, "xl/printerSettings/printerSettings1.bin"),
            "xl/printerSettings/printerSettings1.bin");
  EXPECT_EQ(passthrough::kept_part_name(p, "xl/printerSettings/printerSettings1.bin"),
            "xl/printerSettings/printerSettings1_3.bin");
  EXPECT_EQ(passthrough::kept_part_name(p, "XL/Embeddings/Object 1.bin"), "XL/Embeddings/Object 1.bin");
}

TEST(KeptWrite, KeptBytesAreSharedNotCopied) {
  const auto bytes = std::make_shared<const std::string>("<root>data</root>");
  // The two paths differ only in case and share one byte buffer.
  const std::vector<KeptPart> parts = {
      {.path = "customXml/item1.xml", .content_type = "application/xml", .rels = {}, .data = bytes},
      {.path = "CustomXML/Item1.xml", .content_type = "application/xml", .rels = {}, .data = bytes}};
  PackageParts p;
  const auto names = passthrough::write_kept_part_list(p, parts);
  // The part is written once, under the first spelling. Its own string stays empty because its
  // bytes are read through shared_bytes, which points at the same buffer.
  ASSERT_EQ(p.parts.size(), 1u);  // one normalised name, written once
  EXPECT_TRUE(p.parts[0].second.empty());
  EXPECT_EQ(p.shared_bytes.at("customXml/item1.xml").get(), bytes.get());
  EXPECT_EQ(p.bytes_of(p.parts[0]).data(), bytes->data());
  // names maps the lower-cased path to the name that was written.
  EXPECT_EQ(names.at("customxml/item1.xml"), "customXml/item1.xml");
}

TEST(KeptWrite, RelationshipsToPartsNotWrittenAreLeftOut) {
  const std::vector<Relationship> rels = {
      {.id = "a", .rel_type = "t/image", .target = "xl/media/gone.png", .external = false},
      {.id = "b", .rel_type = "t/hyperlink", .target = "http://x/?a&b", .external = true}};
  // With an empty map of written parts, the internal image target is left out. The external target
  // keeps its URL, with & escaped, and TargetMode "External".
  const std::string xml = passthrough::kept_rels_xml(rels, {});
  EXPECT_EQ(xml.find("gone.png"), std::string::npos);
  EXPECT_NE(xml.find("Target=\"http://x/?a&amp;b\" TargetMode=\"External\""), std::string::npos);
}

// A workbook that keeps custom XML, a link to another workbook, its file version, the calculation
// features and a sheet's printer settings.
std::string workbook_with_kept_content() {
  // The sheet's pageSetup refers to printer settings through rId1. The workbook refers to custom
  // XML and to an external link, whose own part points at an external file.
  testing::XlsxBuilder b;
  b.sheet("Data", "<sheetData/><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                  "footer=\"0.3\"/><pageSetup orientation=\"landscape\" r:id=\"rId1\"/>");
  b.sheets[0].rels = {{"rId1", "printerSettings"}};
  b.workbook_before = "<fileVersion appName=\"xl\" lastEdited=\"7\" rupBuild=\"27\"/>";
  b.workbook_extra =
      "<externalReferences><externalReference r:id=\"rId8\"/></externalReferences>"
      "<extLst><ext uri=\"{B58B0392-4F1F-4190-BB64-5DF3571DCE5F}\" xmlns:xcalcf=\"urn:calcf\">"
      "<xcalcf:calcFeatures><xcalcf:feature name=\"microsoft.com:RD\"/></xcalcf:calcFeatures></ext></extLst>";
  b.extra_workbook_rels = {{std::string(kPkgRel) + "customXml", "../customXml/item1.xml"},
                           {std::string(kPkgRel) + "externalLink", "externalLinks/externalLink1.xml"}};
  // The builder numbers the extra relationships after the one sheet: rId2 and rId3.
  b.workbook_extra.replace(b.workbook_extra.find("rId8"), 4, "rId3");
  b.extra_parts = {
      {"customXml/item1.xml", "<root>data</root>"},
      {"xl/externalLinks/externalLink1.xml", "<externalLink/>"},
      {"xl/externalLinks/_rels/externalLink1.xml.rels",
       std::string(kDecl) + std::string(kRelsOpen) +
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "externalLinkPath\" Target=\"Prices.xlsx\" TargetMode=\"External\"/></Relationships>"},
      {"xl/other/rId1.xml", "printer bytes"},
  };
  return b.build();
}

TEST(KeptRoundTrip, WorkbookAndSheetContentIsWrittenBack) {
  auto read = testing::read_ok(workbook_with_kept_content());
  EXPECT_TRUE(testing::has_warning(read.warnings, "links to external workbooks were kept; they are not followed or refreshed"));
  const KeptContent* kept = passthrough::kept_of(read.workbook.passthrough);
  ASSERT_NE(kept, nullptr);
  // These are the two workbook-level parts, custom XML and the external link, with one workbook
  // relationship each. The printer settings are kept on the sheet instead.
  EXPECT_EQ(kept->parts.size(), 2u);
  EXPECT_EQ(kept->part_rels.size(), 2u);
  ASSERT_NE(passthrough::kept_of(read.workbook.sheets[0]->passthrough), nullptr);

  auto saved = xlsx::write_workbook(read.workbook, xlsx::PackageKind::Xlsx);
  ASSERT_TRUE(saved.has_value());
  auto pkg = package::open_zip(*saved);
  ASSERT_TRUE(pkg.has_value());
  EXPECT_EQ(package::read_part(*pkg, "customXml/item1.xml", 1000).value(), "<root>data</root>");
  EXPECT_EQ(package::read_part(*pkg, "xl/externalLinks/externalLink1.xml", 1000).value(), "<externalLink/>");
  // The printer settings are saved under a kept name, so their original path is absent.
  EXPECT_EQ(package::read_part(*pkg, "xl/other/rId1.xml", 1000).value(), std::nullopt);
  EXPECT_TRUE(package::read_part(*pkg, "xl/other/kept1.xml", 1000).value().has_value());
  const std::string book = package::read_part(*pkg, "xl/workbook.xml", 1 << 20).value().value();
  EXPECT_NE(book.find("<fileVersion appName=\"xl\" lastEdited=\"7\" rupBuild=\"27\"/><workbookPr"), std::string::npos);
  // The external reference is renumbered to rId2 in the saved workbook and carries its own
  // declaration of the r namespace.
  EXPECT_NE(book.find("</sheets><externalReferences xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships\"><externalReference r:id=\"rId2\"/></externalReferences>"),
            std::string::npos);
  EXPECT_NE(book.find("<xcalcf:feature name=\"microsoft.com:RD\"/>"), std::string::npos);
  const std::string sheet = package::read_part(*pkg, "xl/worksheets/sheet1.xml", 1 << 20).value().value();
  EXPECT_NE(sheet.find("r:id=\"rId1\""), std::string::npos);

  // Reading the saved file keeps the same content again.
  auto again = testing::read_ok(*saved);
  const KeptContent* kept_again = passthrough::kept_of(again.workbook.passthrough);
  ASSERT_NE(kept_again, nullptr);
  EXPECT_EQ(kept_again->parts.size(), 2u);
  // The saved file reads back with the same two parts and three kept fragments.
  EXPECT_EQ(kept_again->fragments.size(), 3u);
}

TEST(KeptRoundTrip, StrictPackageKeepsNothingAndSaysSo) {
  testing::XlsxBuilder b;
  // A strict package keeps no unmodelled content, so even the file version is lost, and a warning
  // says so.
  b.strict = true;
  b.sheet("Data", "<sheetData/>");
  b.workbook_before = "<fileVersion appName=\"xl\"/>";
  auto read = testing::read_ok(b.build());
  EXPECT_EQ(read.workbook.passthrough, nullptr);
  EXPECT_TRUE(testing::has_warning(
      read.warnings,
      "unmodelled content of a Strict Open XML workbook (custom XML, links, controls\u2026) is not kept on save"));
}

TEST(KeptRoundTrip, LinkWithoutItsPartIsDropped) {
  testing::XlsxBuilder b;
  b.sheet("Data", "<sheetData/>");
  // rId1 is the worksheet's relationship, not a link part, so the reference finds no link part and
  // nothing is kept.
  b.workbook_extra = "<externalReferences><externalReference r:id=\"rId1\"/></externalReferences>";
  auto read = testing::read_ok(b.build());
  EXPECT_TRUE(testing::has_warning(read.warnings, "links to external workbooks were dropped: a link has no part"));
  EXPECT_EQ(read.workbook.passthrough, nullptr);
}

}  // namespace
}  // namespace tabryn

namespace tabryn {
namespace {

TEST(KeptLinks, RelativeTargetsAreRebased) {
  struct Case {
    const char* opened;  // file the workbook came from
    const char* saved_to;
    const char* target;
    const char* expected;  // null: left alone
  };
  // The rebased target is the path from the save folder to the file the original target named. For
  // example, /data/books plus Prices.xlsx is /data/books/Prices.xlsx, which from /data/out is
  // ../books/Prices.xlsx. Spaces become %20 and backslashes become slashes. A target climbing
  // above the root, an absolute path, a file URL, a drive path or an empty target gives no value,
  // and so does saving to the same folder.
  const Case cases[] = {
      {"/data/books/a.xlsx", "/data/out", "Prices.xlsx", "../books/Prices.xlsx"},
      {"/srv/a.xlsx", "/srv/out/deep", "Data/Prices.xlsx", "../../Data/Prices.xlsx"},
      {"/srv/books/a.xlsx", "/srv/books/sub", "../Prices.xlsx", "../../Prices.xlsx"},
      {"/srv/a.xlsx", "/", "Prices.xlsx", "srv/Prices.xlsx"},
      {"/srv/My Folder/a.xlsx", "/srv/out", "x.xlsx", "../My%20Folder/x.xlsx"},
      {"/srv/books/a.xlsx", "/srv/out", "sub\\x.xlsx", "../books/sub/x.xlsx"},
      {"/data/books/a.xlsx", "/data/out", "../../../x.xlsx", nullptr},
      {"/data/books/a.xlsx", "/data/out", "/abs/x.xlsx", nullptr},
      {"/data/books/a.xlsx", "/data/out", "\\abs\\x.xlsx", nullptr},
      {"/data/books/a.xlsx", "/data/out", "file:///x.xlsx", nullptr},
      {"/data/books/a.xlsx", "/data/out", "C:\\x.xlsx", nullptr},
      {"/data/books/a.xlsx", "/data/out", "", nullptr},
      {"/data/books/a.xlsx", "/data/books", "Prices.xlsx", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.opened) + " -> " + c.saved_to + ": " + c.target);
    auto kept = std::make_shared<KeptContent>();
    KeptPart link{.path = "xl/externalLinks/externalLink1.xml", .content_type = "x", .rels = {}, .data = nullptr};
    link.rels.push_back({.id = "rId1", .rel_type = std::string(kPkgRel) + "externalLinkPath", .target = c.target,
                         .external = true});
    link.rels.push_back({.id = "rId2", .rel_type = std::string(kPkgRel) + "externalLinkPath", .target = c.target,
                         .external = false});
    kept->parts.push_back(std::move(link));
    Workbook book = Workbook::make();
    book.source_path = c.opened;
    book.passthrough = kept;
    // The call returns a rebased copy. The original workbook's kept content is not changed, as the
    // last check below shows.
    auto rebased = passthrough::rebase_external_links(book, c.saved_to);
    if (c.expected == nullptr) {
      EXPECT_FALSE(rebased.has_value());
      continue;
    }
    ASSERT_TRUE(rebased.has_value());
    const KeptContent* k = passthrough::kept_of(rebased->passthrough);
    EXPECT_EQ(k->parts[0].rels[0].target, c.expected);
    EXPECT_EQ(k->parts[0].rels[1].target, c.target);  // internal: never changed
    EXPECT_EQ(kept->parts[0].rels[0].target, c.target);  // the workbook itself is unchanged
  }
  // A workbook with no source path has nothing to rebase from, so the call gives no value.
  Workbook unopened = Workbook::make();
  unopened.passthrough = std::make_shared<KeptContent>();
  EXPECT_FALSE(passthrough::rebase_external_links(unopened, "/x").has_value());
}

}  // namespace
}  // namespace tabryn

namespace tabryn {
namespace {

TEST(KeptVml, NoteShapesAreRemoved) {
  const std::string head = "<xml><v:shapetype id=\"t\"><v:shape/></v:shapetype>";
  const std::string note = "<v:shape id=\"_x0000_s1025\"><x:ClientData ObjectType=\"Note\"/></v:shape>";
  const std::string control = "<v:shape id=\"_x0000_s1026\"><x:ClientData ObjectType=\"Checkbox\"/></v:shape>";
  const std::string empty_note = "<v:shape ObjectType=\"Note\"/>";
  const std::string vml = head + note + control + note + empty_note + "</xml>";
  // Every v:shape counts, including the one inside the shapetype, which makes five here.
  EXPECT_EQ(passthrough::find_vml_shapes(vml).size(), 5u);
  // Shapes with ObjectType "Note" are removed, whether it sits on a ClientData child or on the
  // shape itself. The shapetype and the control stay.
  EXPECT_EQ(passthrough::remove_note_shapes(vml), head + control + "</xml>");
  // A shape runs to the next "</v:shape>", even one that belongs to a shape inside it.
  const std::string unclosed = "<xml>" + note + "<v:shape id=\"x\">" + note;
  // The first note is removed. Shape x then runs to the inner note's "</v:shape>", so it contains
  // ObjectType "Note" and is removed whole, leaving only "<xml>".
  EXPECT_EQ(passthrough::remove_note_shapes(unclosed), "<xml>");
}

}  // namespace
}  // namespace tabryn
