// Kept form controls and embedded objects: the worksheet's controls, oleObjects and picture elements
// with the parts they refer to, the legacy VML drawing without its note shapes, and on save the
// drawing stored alone or merged with the notes' drawing.
#include <fmt/format.h>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/kept_content.h"
#include "tabryn/xlsx/kept_write.h"
#include "tabryn/xlsx/workbook_writer.h"
#include "xlsx_builder.h"

#include <gtest/gtest.h>

namespace tabryn {
namespace {

// XML declaration placed at the head of every part these tests build, so that each part reads as a
// complete document.
constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Relationship type prefix with its trailing slash, so a short type such as "image" can be
// appended directly; the worksheet root's xmlns:r uses it with the slash cut off.
constexpr std::string_view kOd = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Content type the kept VML drawing must carry, both when read and when written alone.
constexpr std::string_view kVmlType = "application/vnd.openxmlformats-officedocument.vmlDrawing";

// Builds a relationships part from (id, type, target) triples, prefixing each type with kOd; for
// example {"rId2", "ctrlProp", ...} yields Type ending in ".../relationships/ctrlProp". An empty
// list gives a root with no entries.
std::string rels_of(std::vector<std::array<std::string, 3>> rels) {  // id, type, target
  std::string out = std::string(kDecl) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& [id, type, target] : rels) {
    out += fmt::format("<Relationship Id=\"{}\" Type=\"{}{}\" Target=\"{}\"/>", id, kOd, type, target);
  }
  return out + "</Relationships>";
}

// VML root whose idmap data="1" names shape-id block 1; the check box's id 1025 falls in that
// block, and only shapetype _x0000_t201 is defined, not the note type _x0000_t202.
constexpr std::string_view kVmlHead =
    "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" "
    "data=\"1\"/></o:shapelayout><v:shapetype id=\"_x0000_t201\" coordsize=\"21600,21600\"/>";
// The check box's shape: its imagedata o:relid names rId1 of the drawing's own relationships
// (image1.emf), and its number 1025 is what the control's shapeId points at.
constexpr std::string_view kControlShape =
    "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t201\"><v:imagedata o:relid=\"rId1\"/>"
    "<x:ClientData ObjectType=\"Checkbox\"/></v:shape>";
// A note shape, which reading must strip from the kept drawing while leaving the control shape.
constexpr std::string_view kNoteShape =
    "<v:shape id=\"_x0000_s1026\" type=\"#_x0000_t202\"><x:ClientData ObjectType=\"Note\"/></v:shape>";

// Controls nested in two AlternateContent layers; the control refers to shape 1025 and to rId2,
// the ctrlProp relationship, so renaming rId2 breaks the link.
constexpr std::string_view kControls =
    "<mc:AlternateContent><mc:Choice Requires=\"x14\"><controls><mc:AlternateContent><mc:Choice Requires=\"x14\">"
    "<control shapeId=\"1025\" r:id=\"rId2\" name=\"Check Box 1\"><controlPr defaultSize=\"0\"/></control>"
    "</mc:Choice></mc:AlternateContent></controls></mc:Choice></mc:AlternateContent>";

// One sheet "Data" with a check box: its controls element (wrapped in AlternateContent, prefixes
// declared on the root only), its control properties, and a VML drawing that draws it beside a note.
struct ControlBook {
  // rId1 is the sheet's vmlDrawing relationship; clearing this leaves the sheet without a drawing.
  std::string legacy_drawing = "<legacyDrawing r:id=\"rId1\"/>";
  std::string controls = std::string(kControls);
  // Empty by default; when set it is placed between legacyDrawing and the controls.
  std::string picture;  // a background picture element
  // The drawing holds both the control shape and a note shape, so tests can check that only the
  // note is removed.
  std::string vml = std::string(kVmlHead) + std::string(kControlShape) + std::string(kNoteShape) + "</xml>";
  // Appended after </worksheet>, so it can add bytes without changing any element that is read.
  std::string worksheet_tail;  // bytes after the root, to damage it

  // Writes the sheet XML in the order sheetData, pageMargins, legacyDrawing, picture, controls,
  // then adds the package parts each field needs.
  std::string build() const {
    testing::XlsxBuilder b;
    b.sheets.push_back(testing::TestSheet::raw(
        "Data",
        std::string(kDecl) +
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
            std::string(kOd.substr(0, kOd.size() - 1)) +
            "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
            "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><sheetData/>"
            "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>" +
            legacy_drawing + picture + controls + "</worksheet>" + worksheet_tail));
    // Default types cover the vml, emf and png parts; ctrlProp1.xml needs its own override.
    b.content_types_extra =
        "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
        "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Override PartName=\"/xl/ctrlProps/ctrlProp1.xml\" ContentType=\"application/vnd.ms-excel.controlproperties+xml\"/>";
    // rId3 (background.png) is reached only through a picture element, and image1.emf only through
    // the drawing's own relationships.
    b.extra_parts = {
        {"xl/worksheets/_rels/sheet1.xml.rels",
         rels_of({{"rId1", "vmlDrawing", "../drawings/vmlDrawing1.vml"},
                  {"rId2", "ctrlProp", "../ctrlProps/ctrlProp1.xml"},
                  {"rId3", "image", "../media/background.png"}})},
        {"xl/ctrlProps/ctrlProp1.xml", "<formControlPr objectType=\"CheckBox\"/>"},
        {"xl/media/background.png", "png bytes"},
        {"xl/drawings/_rels/vmlDrawing1.vml.rels", rels_of({{"rId1", "image", "../media/image1.emf"}})},
        {"xl/media/image1.emf", "emf bytes"},
    };
    // Leaving the drawing out when vml is empty makes its relationship point at a part that does
    // not exist.
    if (!vml.empty()) b.extra_parts.emplace_back("xl/drawings/vmlDrawing1.vml", vml);
    return b.build();
  }
};

// Pairs the written bytes, which can be read again, with the opened package, which is used to look
// up single parts.
struct Saved {
  std::string bytes;
  Package pkg;

  // Reads with a cap of 1 << 24 bytes (16 MiB); when either check fails the result is an empty
  // string, so a missing part compares as empty rather than aborting.
  std::string part(std::string_view name) {
    auto r = package::read_part(pkg, name, 1 << 24);
    return r && *r ? **r : std::string();
  }
};

// A write failure is reported as a non-fatal expectation together with its error text.
Saved save(const Workbook& wb) {
  auto bytes = xlsx::write_workbook(wb, xlsx::PackageKind::Xlsx);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().fmt());
  auto pkg = package::open_zip(bytes.value_or(std::string()));
  EXPECT_TRUE(pkg.has_value());
  return Saved{bytes.value_or(std::string()), std::move(*pkg)};
}

TEST(KeptControls, ReadWithTheirDrawingAndParts) {
  auto read = testing::read_ok(ControlBook{}.build());
  EXPECT_TRUE(testing::has_warning(
      read.warnings, "sheet \"Data\": embedded objects and form controls are not shown; they are kept for saving"));
  // kept_of gives null when the sheet keeps nothing.
  const KeptContent* kept = passthrough::kept_of(read.workbook.sheets[0]->passthrough);
  ASSERT_NE(kept, nullptr);
  // Only the controls element is kept as a fragment; legacyDrawing is not, and picture is empty
  // here.
  ASSERT_EQ(kept->fragments.size(), 1u);
  EXPECT_EQ(kept->fragments[0].name, "controls");
  // The prefixes the root declared are declared on the kept element, once each.
  EXPECT_TRUE(kept->fragments[0].xml.starts_with(
      "<mc:AlternateContent xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
      "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><mc:Choice"))
      << kept->fragments[0].xml;
  // The kept drawing is the original with its note shape removed.
  ASSERT_TRUE(kept->vml_drawing.has_value());
  EXPECT_EQ(*kept->vml_drawing->data, std::string(kVmlHead) + std::string(kControlShape) + "</xml>");
  EXPECT_EQ(kept->vml_drawing->content_type, kVmlType);
  // The emf named by the drawing comes before the control properties; background.png, which
  // nothing on this sheet refers to, is not kept.
  ASSERT_EQ(kept->parts.size(), 2u);
  EXPECT_EQ(kept->parts[0].path, "xl/media/image1.emf");
  EXPECT_EQ(kept->parts[1].path, "xl/ctrlProps/ctrlProp1.xml");
  // Of the sheet's relationships only rId2, which the controls element uses, is kept.
  ASSERT_EQ(kept->part_rels.size(), 1u);
  EXPECT_EQ(kept->part_rels[0].id, "rId2");
}

TEST(KeptControls, SavedAloneAndMergedWithNotes) {
  auto read = testing::read_ok(ControlBook{}.build());
  for (bool notes : {false, true}) {
    SCOPED_TRACE(notes ? "with a note" : "without notes");
    // Each pass works on a fresh copy, so the note added in the second pass starts from the
    // workbook as read.
    Workbook wb = read.workbook;
    if (notes) wb.sheet_mut(0)->comments[CellRef{1, 1}] = Comment{.author = "Ann", .text = "Look"};
    Saved s = save(wb);
    const std::string sheet = s.part("xl/worksheets/sheet1.xml");
    const std::string rels = s.part("xl/worksheets/_rels/sheet1.xml.rels");
    EXPECT_EQ(s.part("xl/ctrlProps/ctrlProp1.xml"), "<formControlPr objectType=\"CheckBox\"/>");
    // The kept control property relationship comes first; the writer's own follow.
    EXPECT_NE(rels.find("Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "ctrlProp\" Target=\"/xl/ctrlProps/ctrlProp1.xml\""),
              std::string::npos)
        << rels;
    // The control's r:id is rewritten to follow the renumbered relationship.
    EXPECT_NE(sheet.find("<control shapeId=\"1025\" r:id=\"rId1\""), std::string::npos) << sheet;
    // Without notes the drawing is written under a kept name with an absolute target; with a note
    // it is merged into the notes' drawing, vmlDrawing1.vml, reached by a relative target.
    const std::string vml_name = notes ? "xl/drawings/vmlDrawing1.vml" : "xl/drawings/kept2.vml";
    const std::string vml = s.part(vml_name);
    const size_t drawing_rel = rels.find("/vmlDrawing\" Target=\"" + std::string(notes ? "../drawings/vmlDrawing1.vml" : "/xl/drawings/kept2.vml"));
    EXPECT_NE(drawing_rel, std::string::npos) << rels;
    // legacyDrawing is rId2 when the drawing stands alone and rId3 with a note, and it still comes
    // right before the controls' AlternateContent.
    EXPECT_NE(sheet.find("<legacyDrawing r:id=\"rId" + std::string(notes ? "3" : "2") + "\"/><mc:AlternateContent"),
              std::string::npos)
        << sheet;
    EXPECT_NE(vml.find(kControlShape), std::string::npos) << vml;
    // The drawing's own relationship keeps id rId1 but now targets the renamed image, kept1.emf.
    const std::string vml_rels = s.part(notes ? "xl/drawings/_rels/vmlDrawing1.vml.rels" : "xl/drawings/_rels/kept2.vml.rels");
    EXPECT_NE(vml_rels.find("Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                            "image\" Target=\"/xl/media/kept1.emf\""),
              std::string::npos)
        << vml_rels;
    EXPECT_EQ(s.part("xl/media/kept1.emf"), "emf bytes");
    // Merged: block 2 is added to idmap, the note takes 2049 (the first id of block 2, after the
    // control's 1025), the note shapetype is added because kVmlHead lacks it, and the note shape
    // comes last.
    if (notes) {
      EXPECT_NE(vml.find("data=\"1,2\""), std::string::npos) << vml;
      EXPECT_NE(vml.find("<v:shape id=\"_x0000_s2049\" type=\"#_x0000_t202\""), std::string::npos) << vml;
      EXPECT_NE(vml.find("<v:shapetype id=\"_x0000_t202\""), std::string::npos);
      EXPECT_TRUE(vml.ends_with("</v:shape></xml>"));
    } else {
      // Stored alone, the drawing is written exactly as it was read.
      EXPECT_EQ(vml, std::string(kVmlHead) + std::string(kControlShape) + "</xml>");
    }

    // Opened again, the same content is kept and the note is read.
    auto again = testing::read_ok(s.bytes);
    const KeptContent* kept = passthrough::kept_of(again.workbook.sheets[0]->passthrough);
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(kept->vml_drawing.has_value());
    EXPECT_NE(kept->vml_drawing->data->find(kControlShape), std::string::npos);
    EXPECT_EQ(kept->vml_drawing->data->find("ObjectType=\"Note\""), std::string::npos);
    EXPECT_EQ(again.workbook.sheets[0]->comments.size(), notes ? 1u : 0u);
  }
}

TEST(KeptControls, LossesAreReported) {
  struct Case {
    const char* name;
    ControlBook book;
    std::string sentence;
    bool picture_kept = false;
  };
  // No legacyDrawing but a picture: the controls are lost, while the picture and its png can still
  // be kept.
  ControlBook no_drawing;
  no_drawing.legacy_drawing.clear();
  no_drawing.picture = "<picture r:id=\"rId3\"/>";
  ControlBook missing_rel;
  // Points the control at rId9, which the sheet's relationships lack.
  missing_rel.controls.replace(missing_rel.controls.find("rId2"), 4, "rId9");
  ControlBook missing_vml;
  missing_vml.vml.clear();
  ControlBook vml_not_utf8;
  // A 0xff byte is never valid in UTF-8, whatever comes before it.
  vml_not_utf8.vml += "\xff";
  ControlBook sheet_not_utf8;
  // The bad byte sits in a comment after the root, so the elements themselves are unchanged.
  sheet_not_utf8.worksheet_tail = "<!-- \xff -->";
  ControlBook too_large;
  // 4194304 spaces (4 MiB) inside controls; no warning wording is checked for this case, only that
  // nothing is kept.
  too_large.controls = "<controls>" + std::string(4194304, ' ') + "</controls>";
  const Case cases[] = {
      {"no legacy drawing", no_drawing,
       "sheet \"Data\": controls and embedded objects were dropped: the sheet has no VML drawing", true},
      {"missing relationship", missing_rel, "sheet \"Data\": controls were dropped: it refers to a missing relationship"},
      {"missing drawing", missing_vml,
       "sheet \"Data\": controls and embedded objects were dropped: xl/drawings/vmlDrawing1.vml is missing"},
      {"drawing not UTF-8", vml_not_utf8,
       "sheet \"Data\": controls and embedded objects were dropped: the VML drawing is not UTF-8"},
      {"worksheet not UTF-8", sheet_not_utf8,
       "sheet \"Data\": controls and embedded objects could not be read and were dropped"},
      {"element too large", too_large, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = testing::read_ok(c.book.build());
    // An empty sentence skips the warning check.
    if (!c.sentence.empty()) EXPECT_TRUE(testing::has_warning(read.warnings, c.sentence));
    // No case may also report the content as kept, which uses the wording checked in the first
    // test.
    for (const std::string& w : read.warnings.sentences) EXPECT_EQ(w.find("are not shown"), std::string::npos) << w;
    const KeptContent* kept = passthrough::kept_of(read.workbook.sheets[0]->passthrough);
    // Kept content may be absent or present with no fragments; either means the elements were
    // dropped.
    if (!c.picture_kept) {
      EXPECT_TRUE(kept == nullptr || kept->fragments.empty());
      continue;
    }
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->fragments.size(), 1u);
    EXPECT_EQ(kept->fragments[0].name, "picture");
    // A picture alone brings no VML drawing with it.
    EXPECT_FALSE(kept->vml_drawing.has_value());
    Saved s = save(read.workbook);
    // The saved picture declares the r prefix itself, and its image is renamed kept1.png.
    EXPECT_NE(s.part("xl/worksheets/sheet1.xml").find("<picture xmlns:r="), std::string::npos);
    EXPECT_EQ(s.part("xl/media/kept1.png"), "png bytes");
  }
}

TEST(KeptControls, CapturedElementsTakeTheRootDeclarationsTheyLack) {
  // Prefixes declared on the worksheet root, given to capture_element in this order.
  const std::vector<std::pair<std::string, std::string>> root = {{"r", "urn:r"}, {"mc", "urn:mc"}};
  std::vector<KeptFragment> captured;
  // The element declares r itself, so only mc is added; its own r value ("urn:own") wins over the
  // root's.
  passthrough::capture_element(captured, "<oleObjects xmlns:r=\"urn:own\"><oleObject r:id=\"a\"/></oleObjects>",
                               "oleObjects", root);
  // Neither this second oleObjects nor the AlternateContent or sheetData captures below is stored,
  // leaving two fragments.
  passthrough::capture_element(captured, "<oleObjects><second/></oleObjects>", "oleObjects", root);
  // Tab-separated attribute and a prefixed element name; declarations must go right after the
  // name, before the tab.
  passthrough::capture_element(captured, "<x:picture\tr:id=\"b\"/>", "picture", root);
  passthrough::capture_element(captured, "<mc:AlternateContent><mc:Fallback/></mc:AlternateContent>",
                               "AlternateContent", root);
  passthrough::capture_element(captured, "<sheetData/>", "sheetData", root);
  ASSERT_EQ(captured.size(), 2u);
  // An added declaration comes before the element's own attributes.
  EXPECT_EQ(captured[0].xml,
            "<oleObjects xmlns:mc=\"urn:mc\" xmlns:r=\"urn:own\"><oleObject r:id=\"a\"/></oleObjects>");
  EXPECT_EQ(captured[1].name, "picture");
  // Both root prefixes are added in root order; the element's own prefix x gets no declaration
  // because the root does not declare it.
  EXPECT_EQ(captured[1].xml, "<x:picture xmlns:r=\"urn:r\" xmlns:mc=\"urn:mc\"\tr:id=\"b\"/>");
}

// The notes' drawing as the comments writer makes it, with `shapes` note shapes.
std::string notes_vml(int shapes) {
  std::string out =
      "<xml xmlns:v=\"v\"><o:shapelayout><o:idmap data=\"1\"/></o:shapelayout><v:shapetype id=\"_x0000_t202\">"
      "<v:path/></v:shapetype>";
  for (int i = 0; i < shapes; ++i) out += fmt::format("<v:shape id=\"_x0000_s{}\" style=\"\"><n/></v:shape>", 1025 + i);
  return out + "</xml>";
}

// Builds a write context whose kept content is only a VML drawing with the given text and
// relationships.
passthrough::KeptWriteContext context_with(std::string vml, std::vector<Relationship> rels = {}) {
  auto kept = std::make_shared<KeptContent>();
  kept->vml_drawing = KeptPart{.path = "xl/drawings/vmlDrawing1.vml",
                               .content_type = std::string(kVmlType),
                               .rels = std::move(rels),
                               .data = std::make_shared<const std::string>(std::move(vml))};
  passthrough::KeptWriteContext context;
  context.kept = kept;
  return context;
}

TEST(KeptVmlMerge, NotesTakeTheNextBlock) {
  const std::string shapetype = "<v:shapetype id=\"_x0000_t202\"><v:path/></v:shapetype>";
  struct Case {
    const char* name;
    std::string kept;
    std::string notes;
    std::string expected;
  };
  // Notes go to the block after the one holding the highest kept number: 1027 leads to 2049, 3073
  // to 4097, and no number at all leads to block 1 at 1025. Notes lose their own shapelayout, and
  // the t202 shapetype is inserted only if the kept drawing lacks it.
  const Case cases[] = {
      {"shapes 1025 to 1027 in block 1",
       "<xml><o:idmap v:ext=\"edit\" data=\"1\"/><v:shape id=\"_x0000_s1025\"/><v:shape id=\"_x0000_s1027\"/></xml>",
       notes_vml(2),
       "<xml><o:idmap v:ext=\"edit\" data=\"1,2\"/><v:shape id=\"_x0000_s1025\"/><v:shape id=\"_x0000_s1027\"/>" +
           shapetype +
           "<v:shape id=\"_x0000_s2049\" style=\"\"><n/></v:shape><v:shape id=\"_x0000_s2050\" style=\"\"><n/>"
           "</v:shape></xml>"},
      {"no numbered shape", "<xml><o:idmap data=\"\"/><v:shape id=\"a\"/></xml>", notes_vml(1),
       "<xml><o:idmap data=\",1\"/><v:shape id=\"a\"/>" + shapetype +
           "<v:shape id=\"_x0000_s1025\" style=\"\"><n/></v:shape></xml>"},
      {"note shape type already defined",
       "<xml><v:shapetype id=\"_x0000_t202\"/><v:shape id=\"_x0000_s3073\"/></xml>", notes_vml(1),
       "<xml><v:shapetype id=\"_x0000_t202\"/><v:shape id=\"_x0000_s3073\"/>"
       "<v:shape id=\"_x0000_s4097\" style=\"\"><n/></v:shape></xml>"},
      {"unterminated kept drawing", "<xml><v:shape id=\"_x0000_s1025\"/>", notes_vml(1),
       "<xml><v:shape id=\"_x0000_s1025\"/>" + shapetype + "<v:shape id=\"_x0000_s2049\" style=\"\"><n/></v:shape></xml>"},
      {"shapes without an id are counted",
       "<xml><v:shapetype id=\"_x0000_t202\"/></xml>",
       "<xml><v:shape name=\"x\"/><v:shapetype id=\"t\"/><v:shape id=\"_x0000_s7\"/></xml>",
       "<xml><v:shapetype id=\"_x0000_t202\"/><v:shape name=\"x\"/><v:shape id=\"_x0000_s1026\"/></xml>"},
      {"only 18 digits are read",
       "<xml><v:shape id=\"_x0000_s99999999999999999999\"/></xml>", notes_vml(1),
       "<xml><v:shape id=\"_x0000_s99999999999999999999\"/>" + shapetype +
           fmt::format("<v:shape id=\"_x0000_s{}\" style=\"\"><n/></v:shape></xml>",
                       (999999999999999999ull / 1024 + 1) * 1024 + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageParts package;
    // With no relationships, no relationships part is written.
    EXPECT_EQ(passthrough::write_vml_notes(context_with(c.kept), c.notes, "xl/drawings/vmlDrawing1.vml", package),
              c.expected);
    EXPECT_TRUE(package.parts.empty());  // no relationships: no relationships part
  }
  PackageParts package;
  passthrough::KeptWriteContext none;
  // Without kept content, the notes' drawing is returned unchanged.
  EXPECT_EQ(passthrough::write_vml_notes(none, notes_vml(1), "x.vml", package), notes_vml(1));
}

TEST(KeptVmlMerge, RelationshipsAndShapeNumbers) {
  const std::vector<Relationship> rels = {
      {.id = "rId1", .rel_type = std::string(kOd) + "image", .target = "xl/media/image1.emf", .external = false},
      {.id = "rId2", .rel_type = std::string(kOd) + "image", .target = "xl/media/gone.emf", .external = false}};
  auto context = context_with("<xml/>", rels);
  // Only image1.emf has a new name; gone.emf has none and must be left out of the written
  // relationships.
  context.new_names = {{"xl/media/image1.emf", "xl/media/kept1.emf"}};
  PackageParts package;
  passthrough::write_vml_notes(context, notes_vml(1), "xl/drawings/vmlDrawing3.vml", package);
  ASSERT_EQ(package.parts.size(), 1u);
  // The relationships part is named after the drawing path that is passed in.
  EXPECT_EQ(package.parts[0].first, "xl/drawings/_rels/vmlDrawing3.vml.rels");
  EXPECT_NE(package.parts[0].second.find("Target=\"/xl/media/kept1.emf\""), std::string::npos);
  EXPECT_EQ(package.parts[0].second.find("gone"), std::string::npos);

  PackageParts alone;
  Relationships sheet_rels;
  // Stored alone, the drawing gets a new vmlDrawing relationship on the sheet, whose id is
  // returned, plus a content-type override.
  const auto id = passthrough::write_kept_vml(context, sheet_rels, alone);
  ASSERT_EQ(id, std::optional<std::string>("rId1"));
  EXPECT_TRUE(sheet_rels.entries[0].rel_type.ends_with("/vmlDrawing"));
  EXPECT_EQ(sheet_rels.entries[0].target, "/xl/drawings/kept1.vml");
  ASSERT_EQ(alone.overrides.size(), 1u);
  EXPECT_EQ(alone.overrides[0].first, "/xl/drawings/kept1.vml");
  EXPECT_EQ(alone.overrides[0].second, kVmlType);
  passthrough::KeptWriteContext none;
  // With nothing kept, no relationship is added and no id is returned.
  EXPECT_FALSE(passthrough::write_kept_vml(none, sheet_rels, alone).has_value());

  struct Case {
    std::string text;
    std::optional<uint64_t> number;
  };
  // shape_number_after reads the digits after offset 8, the length of "_x0000_s", up to the first
  // non-digit and at most 18 digits. For example "0123456789012345678901" yields
  // 012345678901234567, and no digits yields nothing.
  const Case cases[] = {{"_x0000_s1025\"", 1025},   {"_x0000_s\"", std::nullopt},
                        {"_x0000_s", std::nullopt}, {"_x0000_s0123456789012345678901", 12345678901234567},
                        {"_x0000_s7a", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(passthrough::shape_number_after(c.text, 8), c.number);
  }
}

}  // namespace
}  // namespace tabryn
