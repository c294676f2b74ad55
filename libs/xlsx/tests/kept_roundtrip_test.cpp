// Kept content through open and save: the package root's custom properties, custom ribbon and task
// panes, the workbook's XML maps and connections, a sheet's query table, table single cells and
// printer settings, and a copied sheet whose kept parts take new names.
#include <fmt/format.h>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/kept_content.h"
#include "tabryn/xlsx/workbook_writer.h"
#include "xlsx_builder.h"

#include <gtest/gtest.h>

namespace tabryn {
namespace {

// XML declaration placed at the start of every relationships part that rels_of builds.
constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Shared prefix of the officeDocument relationship types. rels_of puts it before any type that
// does not begin with "http", so "image" becomes this prefix followed by "image".
constexpr std::string_view kOd = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Builds a whole relationships part from its entries, in the order given. For example, {"rId1",
// "image", "images/logo.png"} yields one Relationship whose Type is kOd + "image" and whose Target
// stays relative.
std::string rels_of(std::vector<std::array<std::string, 3>> rels) {  // id, type (after the common URI), target
  std::string out = std::string(kDecl) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& [id, type, target] : rels) {
    out += fmt::format("<Relationship Id=\"{}\" Type=\"{}{}\" Target=\"{}\"/>", id,
                       type.starts_with("http") ? "" : kOd, type, target);
  }
  return out + "</Relationships>";
}

// Builds a one-sheet package holding every kind of kept content the tests check: three kept
// package-root relationships, two workbook ones and three sheet ones, plus parts with
// relationships of their own (the ribbon's image and the task panes' web extension). With
// ribbon_part false the ribbon is stored as customUI/other.xml, so the root relationship to
// customUI14.xml points at nothing.
std::string kept_book(bool ribbon_part = true) {
  testing::XlsxBuilder b;
  // The pageSetup reference rId3 matches the printer settings relationship in the sheet's
  // relationships below. The saved sheet must still carry it.
  b.sheet("Data", "<sheetData/><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                  "footer=\"0.3\"/><pageSetup r:id=\"rId3\"/>");
  // The package root's relationships come from the _rels/.rels entry in extra_parts instead.
  b.package_rels = false;
  b.extra_workbook_rels = {{std::string(kOd) + "xmlMaps", "xmlMaps.xml"},
                           {std::string(kOd) + "connections", "connections.xml"}};
  // Extension defaults give the ribbon image and the printer settings binary a content type.
  b.content_types_extra = "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                          "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument."
                          "spreadsheetml.printerSettings\"/>";
  // The root relationships list four entries, but only the last three count as kept content; the
  // officeDocument entry is the workbook itself.
  b.extra_parts = {
      {"_rels/.rels",
       rels_of({{"rId1", "officeDocument", "xl/workbook.xml"},
                {"rId2", "custom-properties", "docProps/custom.xml"},
                {"rId3", "http://schemas.microsoft.com/office/2007/relationships/ui/extensibility",
                 "customUI/customUI14.xml"},
                {"rId4", "http://schemas.microsoft.com/office/2011/relationships/webextensiontaskpanes",
                 "xl/webextensions/taskpanes.xml"}})},
      {"docProps/custom.xml", "<Properties/>"},
      {ribbon_part ? "customUI/customUI14.xml" : "customUI/other.xml", "<customUI/>"},
      {"customUI/_rels/customUI14.xml.rels", rels_of({{"rId1", "image", "images/logo.png"}})},
      {"customUI/images/logo.png", "png"},
      {"xl/webextensions/taskpanes.xml", "<taskpanes/>"},
      {"xl/webextensions/_rels/taskpanes.xml.rels",
       rels_of({{"rId1", "http://schemas.microsoft.com/office/2011/relationships/webextension", "webextension1.xml"}})},
      {"xl/webextensions/webextension1.xml", "<webextension/>"},
      {"xl/xmlMaps.xml", "<MapInfo/>"},
      {"xl/connections.xml", "<connections/>"},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       rels_of({{"rId1", "queryTable", "../queryTables/queryTable1.xml"},
                {"rId2", "tableSingleCells", "../tables/tableSingleCells1.xml"},
                {"rId3", "printerSettings", "../printerSettings/printerSettings1.bin"}})},
      {"xl/queryTables/queryTable1.xml", "<queryTable/>"},
      {"xl/tables/tableSingleCells1.xml", "<singleXmlCells/>"},
      {"xl/printerSettings/printerSettings1.bin", "printer"},
  };
  return b.build();
}

struct Saved {
  Package pkg;
  // Reads a part of at most 16 MiB (1 << 24). A failed read or an absent part gives "(missing)",
  // so a failed comparison shows a readable value.
  std::string part(std::string_view name) {
    auto r = package::read_part(pkg, name, 1 << 24);
    return r && *r ? **r : std::string("(missing)");
  }
};

// Writes the workbook as xlsx and reopens the bytes as a package, so the tests look at what a
// reader of the saved file would see. A write failure is reported with the writer's own error
// text.
Saved save(const Workbook& wb) {
  auto bytes = xlsx::write_workbook(wb, xlsx::PackageKind::Xlsx);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().fmt());
  auto pkg = package::open_zip(bytes.value_or(std::string()));
  EXPECT_TRUE(pkg.has_value());
  return Saved{std::move(*pkg)};
}

// Reading must keep 3 package-root, 2 workbook and 3 sheet relationships. Saving must then write
// each kept part back byte for byte under its original name.
TEST(KeptRoundTrip, PackageWorkbookAndSheetPartsComeBack) {
  auto read = testing::read_ok(kept_book());
  const KeptContent* book = passthrough::kept_of(read.workbook.passthrough);
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->package_rels.size(), 3u);
  EXPECT_EQ(book->part_rels.size(), 2u);
  const KeptContent* sheet = passthrough::kept_of(read.workbook.sheets[0]->passthrough);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->part_rels.size(), 3u);

  Saved s = save(read.workbook);
  struct Case {
    const char* part;
    const char* bytes;
  };
  // The single-cells table part is checked further down only through its relationship type in the
  // saved sheet relationships.
  const Case parts[] = {
      {"docProps/custom.xml", "<Properties/>"},      {"customUI/customUI14.xml", "<customUI/>"},
      {"customUI/images/logo.png", "png"},           {"xl/webextensions/taskpanes.xml", "<taskpanes/>"},
      {"xl/webextensions/webextension1.xml", "<webextension/>"}, {"xl/xmlMaps.xml", "<MapInfo/>"},
      {"xl/connections.xml", "<connections/>"},      {"xl/queryTables/queryTable1.xml", "<queryTable/>"},
      {"xl/printerSettings/printerSettings1.bin", "printer"},
  };
  for (const Case& c : parts) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(s.part(c.part), c.bytes);
  }
  // The package root's kept relationships follow the writer's own.
  const std::string root = s.part("_rels/.rels");
  // The test expects kept root relationships to start at rId4 and keep their order: custom
  // properties at rId4, the ribbon at rId5 and the task panes at rId6. Each target is written as
  // an absolute path.
  EXPECT_NE(root.find("<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/custom-properties\" Target=\"/docProps/custom.xml\"/>"),
            std::string::npos)
      << root;
  EXPECT_NE(root.find("Id=\"rId6\" Type=\"http://schemas.microsoft.com/office/2011/relationships/"
                      "webextensiontaskpanes\" Target=\"/xl/webextensions/taskpanes.xml\""),
            std::string::npos);
  // The workbook's kept relationships take its lowest ids.
  const std::string book_rels = s.part("xl/_rels/workbook.xml.rels");
  // xmlMaps was the first of the two extra workbook relationships, so it takes rId1. Its target is
  // rewritten as /xl/xmlMaps.xml.
  EXPECT_NE(book_rels.find("Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships/xmlMaps\" Target=\"/xl/xmlMaps.xml\""),
            std::string::npos)
      << book_rels;
  const std::string sheet_rels = s.part("xl/worksheets/_rels/sheet1.xml.rels");
  EXPECT_NE(sheet_rels.find("relationships/tableSingleCells\""), std::string::npos) << sheet_rels;
  // The sheet XML keeps its pageSetup reference rId3 through the save.
  EXPECT_NE(s.part("xl/worksheets/sheet1.xml").find("r:id=\"rId3\""), std::string::npos);
}

// The relationship to the absent customUI14.xml is dropped with a warning, leaving 2 of the 3 kept
// root relationships.
TEST(KeptRoundTrip, MissingRibbonPartIsReported) {
  auto read = testing::read_ok(kept_book(false));
  EXPECT_TRUE(testing::has_warning(read.warnings, "extensibility was dropped: customUI/customUI14.xml is missing"));
  EXPECT_EQ(passthrough::kept_of(read.workbook.passthrough)->package_rels.size(), 2u);
}

// A copied sheet shares its source's kept content. Saving writes that content a second time, under
// names that add an underscore and a suffix to the original stem. The first sheet's part keeps its
// name and bytes.
TEST(KeptRoundTrip, CopiedSheetSharesItsKeptContentUnderNewNames) {
  auto read = testing::read_ok(kept_book());
  Workbook wb = read.workbook;
  Sheet copy = *wb.sheets[0];
  copy.name = "Data (2)";
  wb.push_sheet(std::move(copy));
  // The copy's kept content compares equal to the source sheet's right after the copy.
  EXPECT_EQ(wb.sheets[1]->passthrough, wb.sheets[0]->passthrough);
  Saved s = save(wb);
  const std::string rels = s.part("xl/worksheets/_rels/sheet2.xml.rels");
  // Only the name up to the underscore is checked; the suffix after it is left open.
  EXPECT_NE(rels.find("Target=\"/xl/printerSettings/printerSettings1_"), std::string::npos) << rels;
  EXPECT_NE(rels.find("Target=\"/xl/queryTables/queryTable1_"), std::string::npos) << rels;
  EXPECT_EQ(s.part("xl/printerSettings/printerSettings1.bin"), "printer");
}

}  // namespace
}  // namespace tabryn
