/*
 * Tests the XLSX writer by saving workbooks and inspecting the bytes it returns. zip_entries walks
 * the zip central directory by hand to check entry order and stored headers, and part extracts one
 * part's text through the package reader. expect_package_consistent checks content types, XML
 * parsing and relationship targets across a whole package. Tests compare whole parts where output
 * is fixed and search for fragments elsewhere, and they also cover refused workbooks, macro
 * package kinds, feature property bags and part ranking.
 */
#include "tabryn/xlsx/workbook_writer.h"

#include <gtest/gtest.h>

#include "tabryn/core/text.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/theme_part.h"

namespace tabryn {
namespace {

// On a write failure this records a non-fatal failure and returns an empty string, so the calling
// test keeps running and reports later mismatches too.
std::string save(const Workbook& wb, xlsx::PackageKind kind = xlsx::PackageKind::Xlsx) {
  auto bytes = xlsx::write_workbook(wb, kind);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().fmt();
  return bytes ? *bytes : std::string();
}

// One central directory record, reduced to the fields the tests check.
struct ZipEntry {
  std::string name;
  uint16_t method = 0;
  uint32_t dos_date_time = 0;  // date << 16 | time
  // High byte of the version-made-by field, the host system that says how attributes is to be
  // read.
  uint8_t made_by_system = 0;
  // External file attributes; for a Unix host the file mode occupies the upper 16 bits.
  uint32_t attributes = 0;
};

// Reads n bytes at offset at as a little-endian value, starting from the last byte so each shift
// moves earlier bytes up. For example, bytes 0x34 0x12 with n 2 give 0x1234. The caller must keep
// at+n inside b, and only n up to 4 fits the result.
uint32_t le(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

// The central directory's records as stored, in order (an archive without a comment).
std::vector<ZipEntry> zip_entries(const std::string& bytes) {
  // Trusts the counts and offsets stored in the archive, stopping early only when a fixed header
  // would run past the data.
  std::vector<ZipEntry> out;
  // With no archive comment, the end-of-central-directory record is exactly the last 22 bytes. Any
  // comment makes this signature check fail.
  if (bytes.size() < 22 || bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") != 0) {
    ADD_FAILURE() << "no end of central directory";
    return out;
  }
  const size_t eocd = bytes.size() - 22;
  // Offset 16 of that record holds the central directory's start; offset 10 holds the total entry
  // count.
  size_t at = le(bytes, eocd + 16, 4);
  for (uint32_t i = 0; i < le(bytes, eocd + 10, 2) && at + 46 <= bytes.size(); ++i) {
    EXPECT_EQ(bytes.compare(at, 4, "PK\x01\x02"), 0);
    ZipEntry e;
    // Fixed-header offsets are as follows: 5 is the host byte, 10 the method, 12 and 14 the DOS
    // time and date, 28 to 32 the name, extra and comment lengths, and 38 the external attributes.
    // The name follows the 46 fixed bytes.
    e.made_by_system = uint8_t(le(bytes, at + 5, 1));
    e.method = uint16_t(le(bytes, at + 10, 2));
    // Date goes in the high half and time in the low half, matching dos_date_time's layout.
    e.dos_date_time = le(bytes, at + 14, 2) << 16 | le(bytes, at + 12, 2);
    e.attributes = le(bytes, at + 38, 4);
    const size_t name_len = le(bytes, at + 28, 2);
    e.name = bytes.substr(at + 46, name_len);
    // Skips the name, extra field and comment to reach the next record.
    at += 46 + name_len + le(bytes, at + 30, 2) + le(bytes, at + 32, 2);
    out.push_back(e);
  }
  return out;
}

// Returns a part's text, or a marker string when the zip cannot be opened or the part read fails
// or yields nothing. An EXPECT_EQ against expected XML then shows which step went wrong.
std::string part(const std::string& bytes, std::string_view name) {
  auto pkg = package::open_zip(bytes);
  if (!pkg) return "<no package>";
  auto p = package::read_part(*pkg, name, package::kMaxPartBytes);
  return p && *p ? **p : std::string("<no part>");
}

// Workbook::make supplies a first sheet, written as Sheet1, and this adds "Data" after it. One
// text cell and one number cell leave exactly one shared string.
Workbook two_sheets() {
  Workbook wb = Workbook::make();
  wb.push_sheet(Sheet::make("Data"));
  wb.sheet_mut(0)->cells.set(0, 0, Cell(Value::text("hello")));
  wb.sheet_mut(1)->cells.set(0, 0, Cell(Value::number(2)));
  return wb;
}

// Every part parses as XML (the VBA project aside), has a content type, and every relationship of
// every relationships part points at a part of the package.
void expect_package_consistent(const std::string& bytes) {
  auto pkg = package::open_zip(bytes);
  ASSERT_TRUE(pkg.has_value()) << pkg.error().fmt();
  const ContentTypes types = package::read_content_types(*pkg);
  for (const ZipEntry& e : zip_entries(bytes)) {
    SCOPED_TRACE(e.name);
    // The content types part cannot list itself, so it is skipped.
    if (e.name == "[Content_Types].xml") continue;
    // The normalized part name is the key for an Override, and the lower-cased text after the last
    // dot is the key for a Default; either one is enough.
    const std::string key = package::normalize_part_name(e.name);
    const std::string ext = core::ascii_lower(e.name.substr(e.name.rfind('.') + 1));
    EXPECT_TRUE(types.overrides.contains(key) || types.defaults.contains(ext));
    // Parts with a bin extension skip the XML parse.
    if (ext == "bin") continue;
    auto tree = package::read_xml_part(*pkg, e.name);
    ASSERT_TRUE(tree.has_value()) << tree.error().fmt();
    if (!e.name.ends_with(".rels")) continue;
    // Maps a relationships part to its source part: "_rels/.rels" gives the empty root source.
    // "xl/_rels/workbook.xml.rels" gives "xl" + "/" + "workbook.xml", where 7 skips "/_rels/" and
    // 5 drops ".rels".
    const std::string source = e.name == "_rels/.rels" ? std::string() : [&] {
      const size_t slash = e.name.find("/_rels/");
      return e.name.substr(0, slash) + "/" + e.name.substr(slash + 7, e.name.size() - slash - 7 - 5);
    }();
    auto rels = package::read_rels(*pkg, source);
    ASSERT_TRUE(rels.has_value());
    // A relationships part with no relationships counts as a failure.
    EXPECT_FALSE(rels->empty());
    for (const Relationship& r : *rels) {
      SCOPED_TRACE(r.target);
      EXPECT_TRUE(package::part_exists(*pkg, r.target));
    }
  }
}

// Checks stored zip headers, entry order, byte-for-byte repeatability and the exact text of the
// package-level parts for a two-sheet workbook.
TEST(WorkbookWriter, TwoSheetPackage) {
  const std::string bytes = save(two_sheets());
  const auto entries = zip_entries(bytes);
  std::vector<std::string> names;
  for (const auto& e : entries) {
    names.push_back(e.name);
    EXPECT_EQ(e.method, 8);          // deflate
    EXPECT_EQ(e.made_by_system, 3);  // Unix
    // Octal Unix mode shifted into the upper half, where zip readers find it for a Unix host.
    EXPECT_EQ(e.attributes, 0100644u << 16);
    EXPECT_EQ(e.dos_date_time, 0x00210000u);  // 1980-01-01 00:00:00
  }
  // Entries follow part_rank: content types, package relationships, document properties, the
  // workbook and its relationships, then the rest as listed.
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "docProps/core.xml",
                                             "docProps/app.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                             "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/styles.xml",
                                             "xl/theme/theme1.xml", "xl/sharedStrings.xml"}));
  // Fixed timestamps and attributes make the output deterministic, so a second save must give
  // identical bytes.
  EXPECT_EQ(save(two_sheets()), bytes);
  expect_package_consistent(bytes);

  // Overrides list sheets, styles, theme, shared strings, workbook and properties in an order
  // unlike the zip entries; only rels and xml get Defaults.
  EXPECT_EQ(part(bytes, "[Content_Types].xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
            "<Override PartName=\"/xl/worksheets/sheet2.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
            "<Override PartName=\"/xl/styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
            "<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
            "<Override PartName=\"/xl/sharedStrings.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
            "<Override PartName=\"/docProps/app.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/></Types>");
  const std::string r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  EXPECT_EQ(part(bytes, "xl/_rels/workbook.xml.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" + r + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
            "<Relationship Id=\"rId2\" Type=\"" + r + "worksheet\" Target=\"worksheets/sheet2.xml\"/>"
            "<Relationship Id=\"rId3\" Type=\"" + r + "styles\" Target=\"styles.xml\"/>"
            "<Relationship Id=\"rId4\" Type=\"" + r + "theme\" Target=\"theme/theme1.xml\"/>"
            "<Relationship Id=\"rId5\" Type=\"" + r + "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
  EXPECT_EQ(part(bytes, "_rels/.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" + r + "officeDocument\" Target=\"xl/workbook.xml\"/>"
            "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
            "core-properties\" Target=\"docProps/core.xml\"/>"
            "<Relationship Id=\"rId3\" Type=\"" + r + "extended-properties\" Target=\"docProps/app.xml\"/></Relationships>");
  // Only the text cell enters the shared string table; the number on "Data" is not counted.
  EXPECT_EQ(part(bytes, "xl/sharedStrings.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"1\" uniqueCount=\"1\">"
            "<si><t>hello</t></si></sst>");
  // With no theme changes, the theme part reads back equal to Theme::make_default.
  auto pkg = package::open_zip(bytes);
  auto theme_root = package::read_xml_part(*pkg, "xl/theme/theme1.xml");
  ASSERT_TRUE(theme_root && *theme_root);
  EXPECT_EQ(theme::read(**theme_root), Theme::make_default());
}

// A fresh workbook yields each part's minimum content. The workbook has one sheet named Sheet1 at
// tab 0, and the shared string table is empty with zero counts. Core properties carry namespaces
// but no values, and app properties list only Application.
TEST(WorkbookWriter, NewWorkbookParts) {
  const std::string bytes = save(Workbook::make());
  EXPECT_EQ(part(bytes, "xl/workbook.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><workbookPr/>"
            "<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets><sheet name=\"Sheet1\" sheetId=\"1\" "
            "r:id=\"rId1\"/></sheets><calcPr calcId=\"191029\"/></workbook>");
  EXPECT_EQ(part(bytes, "xl/sharedStrings.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"0\" uniqueCount=\"0\"></sst>");
  EXPECT_EQ(part(bytes, "docProps/core.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
            "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
            "</cp:coreProperties>");
  EXPECT_EQ(part(bytes, "docProps/app.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
            "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
            "<Application>Tabryn</Application></Properties>");
  expect_package_consistent(bytes);
}

// Each case clears the sheets and adds the listed names, so the empty list covers the no-sheet
// workbook. Writing must fail with the exact not_spreadsheet message naming the offending sheet.
TEST(WorkbookWriter, Refusals) {
  struct Case {
    std::vector<std::string> names;
    std::string_view message;
  };
  const Case cases[] = {
      {{}, "a workbook needs at least one sheet"},
      {{std::string(32, 'a')},
       "sheet name \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\" is longer than 31 characters; rename the sheet before saving as XLSX"},
      {{"Data", "DATA"}, "sheet name \"DATA\" is used by another sheet; rename the sheet before saving as XLSX"},
      {{""}, "sheet name \"\" is blank; rename the sheet before saving as XLSX"},
      {{"Q1", "a[b]"}, "sheet name \"a[b]\" contains one of : \\ / ? * [ ]; rename the sheet before saving as XLSX"},
      {{"Q1", "x:y"}, "sheet name \"x:y\" contains one of : \\ / ? * [ ]; rename the sheet before saving as XLSX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Workbook wb = Workbook::make();
    wb.sheets.clear();
    for (const auto& n : c.names) wb.push_sheet(Sheet::make(n));
    auto r = xlsx::write_workbook(wb, xlsx::PackageKind::Xlsx);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), XlsxError::not_spreadsheet(std::string(c.message)));
  }
  // A default-constructed Workbook is expected to fail the same way, and fmt adds the general
  // not-valid-spreadsheet sentence before the message.
  EXPECT_EQ(xlsx::write_workbook(Workbook{}, xlsx::PackageKind::Xlsx).error().fmt(),
            "the file is not a valid spreadsheet: a workbook needs at least one sheet");

  // 31 two-byte letters are 62 bytes but 31 characters; names differing only in non-ASCII case are two names.
  Workbook ok = Workbook::make();
  std::string long_name;
  // Length is counted in characters, so 31 of these pass and the appended 32nd below is refused.
  for (int i = 0; i < 31; ++i) long_name += "\xC3\xA9";  // é
  ok.sheet_mut(0)->name = long_name;
  ok.push_sheet(Sheet::make("\xC3\x89t\xC3\xA9"));  // Été
  ok.push_sheet(Sheet::make("\xC3\xA9t\xC3\xA9"));  // été
  EXPECT_TRUE(xlsx::write_workbook(ok, xlsx::PackageKind::Xlsx).has_value());
  ok.sheet_mut(0)->name += "\xC3\xA9";
  EXPECT_FALSE(xlsx::write_workbook(ok, xlsx::PackageKind::Xlsx).has_value());

  Workbook pic = Workbook::make();
  pic.push_sheet(Sheet::make("x:y"));  // the picture check comes before the names
  // The formula cell at row 0 col 0 of Sheet1 also receives a static picture below, a combination
  // the writer refuses.
  pic.sheet_mut(0)->cells.set(0, 0, Cell(Value::number(1), FormulaRef(Formula::parse("1")), 0));
  pic.sheet_mut(0)->cell_pictures[{0, 0}] = std::make_shared<const CellPicture>();
  EXPECT_EQ(xlsx::write_workbook(pic, xlsx::PackageKind::Xlsx).error().message,
            "a static cell picture cannot also contain a formula");
}

// Checks workbook.xml for name escaping, sheet states, protection, the 1904 date system, defined
// names, print settings and calculation settings in one part.
TEST(WorkbookWriter, WorkbookPart) {
  Workbook wb = Workbook::make();
  wb.push_sheet(Sheet::make("My \"Q\" & <Co>"));
  wb.push_sheet(Sheet::make("Third"));
  wb.sheet_mut(0)->visibility = SheetVisibility::Hidden;
  wb.sheet_mut(2)->visibility = SheetVisibility::VeryHidden;
  wb.active_sheet = 0;  // hidden: the first visible sheet becomes the active tab
  // The output shows manual mode, iteration on with count 100 and delta 0.001, and fullPrecision
  // off.
  wb.calc = CalcSettings{CalcMode::Manual, true, 100, 0.001, true};
  wb.date_system = DateSystem::D1904;
  wb.protected_structure = true;
  // Of these four names, the global "Rate" is kept with its leading = removed. "RATE" is dropped
  // as a case-insensitive repeat of it. The sheet-scoped "Rate" is kept, with CONCAT prefixed by
  // _xlfn. "Lost" is dropped because its scope 3 is past the last sheet index, 2.
  wb.names = {DefinedName{"Rate", std::nullopt, "=0.5<1", "a \"note\"", false},
              DefinedName{"RATE", std::nullopt, "2", "", false},
              DefinedName{"Rate", 1, "CONCAT(\"a\")", "", true},
              DefinedName{"Lost", 3, "1", "", false}};
  Sheet& s = *wb.sheet_mut(1);
  // Zero-based rows 0 to 9 and columns 0 to 2 become $A$1:$C$10, with the sheet name wrapped in
  // single quotes.
  s.print.print_area = RangeRef{{0, 0}, {9, 2}};
  // Rows given as {1, 0} are written $1:$2, so the pair's order does not matter; Print_Titles
  // lists columns before rows.
  s.print.title_rows = std::pair<uint32_t, uint32_t>{1, 0};
  s.print.title_cols = std::pair<uint32_t, uint32_t>{0, 1};
  s.cells.set(0, 0, Cell(Value(), FormulaRef(Formula::parse("1+1")), 0));  // no value: full calculation on load
  // In element text only &, < and > are escaped and double quotes stay literal; in attributes,
  // quotes become &quot;.
  EXPECT_EQ(part(save(wb), "xl/workbook.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><workbookPr date1904=\"1\"/>"
            "<workbookProtection lockStructure=\"1\"/><bookViews><workbookView activeTab=\"1\"/></bookViews><sheets>"
            "<sheet name=\"Sheet1\" sheetId=\"1\" state=\"hidden\" r:id=\"rId1\"/>"
            "<sheet name=\"My &quot;Q&quot; &amp; &lt;Co&gt;\" sheetId=\"2\" r:id=\"rId2\"/>"
            "<sheet name=\"Third\" sheetId=\"3\" state=\"veryHidden\" r:id=\"rId3\"/></sheets><definedNames>"
            "<definedName name=\"Rate\" comment=\"a &quot;note&quot;\">0.5&lt;1</definedName>"
            "<definedName name=\"Rate\" localSheetId=\"1\" hidden=\"1\">_xlfn.CONCAT(\"a\")</definedName>"
            "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">'My \"Q\" &amp; &lt;Co&gt;'!$A$1:$C$10</definedName>"
            "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"1\">'My \"Q\" &amp; &lt;Co&gt;'!$A:$B,"
            "'My \"Q\" &amp; &lt;Co&gt;'!$1:$2</definedName></definedNames>"
            "<calcPr calcId=\"191029\" calcMode=\"manual\" iterate=\"1\" iterateCount=\"100\" iterateDelta=\"0.001\" "
            "fullPrecision=\"0\" fullCalcOnLoad=\"1\"/></workbook>");

  struct Case {
    CalcSettings calc;
    std::string_view want;
  };
  // Only values that differ from the defaults appear. The first case omits automatic mode and the
  // 0.001 delta, and the second omits the count of 100.
  const Case cases[] = {
      {CalcSettings{CalcMode::Automatic, false, 50, 0.001, false}, "<calcPr calcId=\"191029\" iterateCount=\"50\"/>"},
      {CalcSettings{CalcMode::AutomaticExceptTables, false, 100, 0.01, false},
       "<calcPr calcId=\"191029\" calcMode=\"autoNoTable\" iterateDelta=\"0.01\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Workbook w = Workbook::make();
    w.calc = c.calc;
    EXPECT_NE(part(save(w), "xl/workbook.xml").find(c.want), std::string::npos);
  }

  // No visible sheet: sheet 0 is the active tab and is written visible.
  Workbook hidden = Workbook::make();
  hidden.push_sheet(Sheet::make("B"));
  hidden.sheet_mut(0)->visibility = SheetVisibility::Hidden;
  hidden.sheet_mut(1)->visibility = SheetVisibility::Hidden;
  // Index 7 lies outside both sheets, and neither sheet is visible.
  hidden.active_sheet = 7;
  const std::string xml = part(save(hidden), "xl/workbook.xml");
  EXPECT_NE(xml.find("<workbookView activeTab=\"0\"/></bookViews><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
                     "<sheet name=\"B\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/>"),
            std::string::npos);
}

// Saves one workbook as XLSX and as XLSM. XLSX leaves out the VBA project but still writes
// dynamic-array metadata, and XLSM stores the project bytes unchanged as the last zip entry with a
// macro-enabled workbook content type.
TEST(WorkbookWriter, MetadataPropertiesAndMacros) {
  Workbook wb = Workbook::make();
  // A SEQUENCE formula; the checks below expect xl/metadata.xml with one cell metadata block and a
  // sheetMetadata relationship.
  wb.sheet_mut(0)->cells.set(0, 0, Cell(Value::number(1), FormulaRef(Formula::parse("SEQUENCE(1)")), 0));
  wb.props.title = "Q&A";
  wb.props.author = "Ann";
  wb.props.company = "<Co>";
  wb.vba_project = SharedBytes(std::vector<uint8_t>{0xD0, 0xCF, 0x11, 0x00, 0xE0});

  const std::string xlsx = save(wb, xlsx::PackageKind::Xlsx);
  const std::string metadata = part(xlsx, "xl/metadata.xml");
  // The total length pins the part's fixed content without spelling it out here.
  EXPECT_EQ(metadata.size(), 732u);
  EXPECT_TRUE(metadata.ends_with("<cellMetadata count=\"1\"><bk><rc t=\"1\" v=\"0\"/></bk></cellMetadata></metadata>"));
  EXPECT_EQ(part(xlsx, "xl/vbaProject.bin"), "<no part>");
  // With no VBA project, metadata is the last entry; in the XLSM the project follows it.
  EXPECT_EQ(zip_entries(xlsx).back().name, "xl/metadata.xml");
  EXPECT_NE(part(xlsx, "xl/_rels/workbook.xml.rels")
                .find("<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/sheetMetadata\" Target=\"metadata.xml\"/></Relationships>"),
            std::string::npos);
  // Title and company are XML-escaped, and core properties put the title before the creator.
  EXPECT_NE(part(xlsx, "docProps/core.xml").find("<dc:title>Q&amp;A</dc:title><dc:creator>Ann</dc:creator></cp:"),
            std::string::npos);
  EXPECT_NE(part(xlsx, "docProps/app.xml").find("<Application>Tabryn</Application><Company>&lt;Co&gt;</Company>"),
            std::string::npos);
  expect_package_consistent(xlsx);

  const std::string xlsm = save(wb, xlsx::PackageKind::Xlsm);
  EXPECT_EQ(part(xlsm, "xl/vbaProject.bin"), std::string("\xD0\xCF\x11\x00\xE0", 5));
  EXPECT_EQ(zip_entries(xlsm).back().name, "xl/vbaProject.bin");
  EXPECT_NE(part(xlsm, "[Content_Types].xml")
                .find("<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.ms-excel.sheet.macroEnabled.main+xml\"/>"),
            std::string::npos);
  EXPECT_NE(part(xlsm, "[Content_Types].xml")
                .find("<Override PartName=\"/xl/vbaProject.bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>"),
            std::string::npos);
  expect_package_consistent(xlsm);

  // An XLSM with no project still gets the macro-enabled content type but no vbaProject.bin.
  Workbook plain = Workbook::make();
  const std::string no_macros = save(plain, xlsx::PackageKind::Xlsm);
  EXPECT_EQ(part(no_macros, "xl/vbaProject.bin"), "<no part>");
  EXPECT_NE(part(no_macros, "[Content_Types].xml").find("sheet.macroEnabled.main+xml"), std::string::npos);

  // Extension matching ignores case and directories, and only the last extension counts.
  EXPECT_EQ(xlsx::package_kind_for("a/b.XLTM"), xlsx::PackageKind::Xltm);
  EXPECT_EQ(xlsx::package_kind_for("b.xltx"), xlsx::PackageKind::Xltx);
  EXPECT_EQ(xlsx::package_kind_for("b.xlsm.xlsx"), xlsx::PackageKind::Xlsx);
}

// Two interned styles use the checkbox number format, one plain and one bold. The writer then adds
// a feature property bag part ending in an XFComplements bag, plus a workbook relationship
// expected as rId3. A fresh workbook gets no such part.
TEST(WorkbookWriter, CheckboxStylesGetFeatureBags) {
  Workbook wb = Workbook::make();
  Style box;
  box.num_fmt = std::make_shared<const std::string>("checkbox");
  wb.styles.intern(box);
  box.font.bold = true;
  wb.styles.intern(box);
  const std::string bytes = save(wb);
  const std::string bags = part(bytes, "xl/featurePropertyBag/featurePropertyBag.xml");
  EXPECT_TRUE(bags.ends_with("<bag type=\"XFComplements\"><a k=\"MappedFeaturePropertyBags\"><bagId>2</bagId></a></bag>"
                             "</FeaturePropertyBags>"));
  EXPECT_NE(part(bytes, "xl/_rels/workbook.xml.rels")
                .find("<Relationship Id=\"rId3\" Type=\"http://schemas.microsoft.com/office/2022/11/relationships/"
                      "FeaturePropertyBag\" Target=\"featurePropertyBag/featurePropertyBag.xml\"/>"),
            std::string::npos);
  expect_package_consistent(bytes);
  EXPECT_EQ(part(save(Workbook::make()), "xl/featurePropertyBag/featurePropertyBag.xml"), "<no part>");
}

// part_rank orders zip entries: 0 for package relationships, 1 for anything under "docProps/", 2
// for the workbook part, 3 for its relationships and 4 otherwise. "docProps" without the slash is
// no prefix match, so it ranks 4.
TEST(WorkbookWriter, PartRank) {
  EXPECT_EQ(xlsx::part_rank("_rels/.rels"), 0);
  EXPECT_EQ(xlsx::part_rank("docProps/custom.xml"), 1);
  EXPECT_EQ(xlsx::part_rank("docProps/"), 1);
  EXPECT_EQ(xlsx::part_rank("docProps"), 4);
  EXPECT_EQ(xlsx::part_rank("xl/workbook.xml"), 2);
  EXPECT_EQ(xlsx::part_rank("xl/_rels/workbook.xml.rels"), 3);
  EXPECT_EQ(xlsx::part_rank("xl/styles.xml"), 4);
}

}  // namespace
}  // namespace tabryn
