// Opening legacy workbooks and password-protected packages through file.open, with files built in code.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "biff_writer.h"
#include "crypto_writer.h"
#include "scratch_dir.h"
#include "files/xlsx_bridge.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/io.h"
#include "tabryn/model/formula_cell.h"
#include "file_open_fixture.h"

namespace tabryn {
namespace {

namespace fs = std::filesystem;
using namespace test_biff;

// Google Test constructs the fixture afresh for each test, so every test starts with an Engine
// that has no documents; the prefix only names this suite's scratch folder.
class LegacyOpen : public FileOpenFixture {
 protected:
  LegacyOpen() : FileOpenFixture("tabryn_legacy_open_") {}
};

// Two sheets, a shared formula, SUM, a date, a merge, a defined name and a print area: what a
// typical spreadsheet program writes for a small book.
std::string sample_book() {
  // BookLayout collects the global records, the named sheet streams and the records that follow
  // the sheets; xls_file assembles them into the bytes of one workbook file.
  BookLayout b;
  // These globals are what the 3-D references on Summary and in the defined names need to reach a
  // sheet; both are read back below as pointing at Data.
  b.globals = xf(0) + xf(14) + supbook_self(2) + externsheet({{0, 0, 0}, {0, 1, 1}});
  const std::string rel_a = t_ref(0, 0xFF, true, true, 0x2C);  // one column to the left
  // C2 and C3 carry only exp_token references to the shared formula anchored at row 1, column 2,
  // so the reader must shift the relative B reference per row: the test expects B2+1 and B3+1. B4
  // holds SUM over B2:B3 with the saved result 10, that is 4 + 6.
  const std::string data = label(0, 0, "Item") + label(0, 1, "Qty") + number(1, 1, 4) + number(2, 1, 6) +
                           formula_cell(1, 2, 5, exp_token(1, 2)) + shrfmla(1, 2, 2, 2, rel_a + t_int(1) + t_add) +
                           formula_cell(2, 2, 7, exp_token(1, 2)) +
                           formula_cell(3, 1, 10, t_area(1, 2, 1, 1) + u8(0x19) + u8(0x10) + u16(0)) +
                           number(4, 0, 46023, 1) + rec(0x00E5, u16(1) + u16(0) + u16(0) + u16(3) + u16(4));
  // Summary's A1 holds a 3-D reference with saved result 10; the test expects it as Data!$B$4, the
  // cell holding the SUM.
  const std::string summary = formula_cell(0, 0, 10, t_ref3d(0, 3, 1));
  b.sheets = {{"Data", data}, {"Summary", summary}};
  // The test expects only one defined name afterwards, Total, so the second name record has to
  // come out as the Data sheet's print area A1:C5 rather than as a name.
  b.after_sheets = name_record("Total", t_ref3d(0, 3, 1)) + name_record("\x06", t_area3d(0, 0, 4, 0, 2), 1, 0x20);
  return xls_file(b);
}

TEST_F(LegacyOpen, OpensAnXlsWorkbook) {
  write("book.xls", sample_book());
  const nlohmann::json r = run("file.open", {{"path", path("book.xls")}});
  EXPECT_EQ(r["sheets"], nlohmann::json::array({"Data", "Summary"}));
  ASSERT_FALSE(r["warnings"].empty());
  // rfind with position 0 is a starts-with check, so only the leading text of the first warning is
  // fixed here.
  EXPECT_EQ(r["warnings"][0].get<std::string>().rfind("Imported from a legacy .xls (BIFF8) workbook: ", 0), 0u);
  const Sheet& data = *book().sheets[0];
  // cells.get takes zero-based row then column, so (1, 2) is C2.
  EXPECT_EQ(data.cells.get(1, 2)->formula->text, "B2+1");
  EXPECT_EQ(data.cells.get(2, 2)->formula->text, "B3+1");
  EXPECT_EQ(data.cells.get(3, 1)->formula->text, "SUM(B2:B3)");
  EXPECT_TRUE(data.cells.get(3, 1)->value.same_as(Value::number(10)));
  // The cell stores an index into book().styles.styles, not the format itself.
  EXPECT_EQ(book().styles.styles[data.cells.get(4, 0)->style].num_fmt_text(), "m/d/yyyy");
  ASSERT_EQ(data.merges.size(), 1u);
  EXPECT_EQ(data.merges[0].fmt_a1(), "D1:E1");
  ASSERT_TRUE(data.print.print_area);
  EXPECT_EQ(data.print.print_area->fmt_a1(), "A1:C5");
  ASSERT_EQ(book().names.size(), 1u);
  EXPECT_EQ(book().names[0].formula, "Data!$B$4");
  EXPECT_EQ(book().sheets[1]->cells.get(0, 0)->formula->text, "Data!$B$4");
  // Imported, not adopted: saving asks for a new name.
  EXPECT_FALSE(engine_.active_document()->path);
}

// Only the Book stream's opening record marks this file as BIFF5; the refusal wording uses "open",
// while the ODS and XLSB readers' refusals say "import".
TEST_F(LegacyOpen, RefusesBiff5) {
  write("old.xls", test_cfb::build({{u"Book", bof(0x0005, 0x0500)}}));
  EXPECT_EQ(fails("file.open", {{"path", path("old.xls")}}),
            "We can't open '" + path("old.xls") +
                "': the file is not a valid spreadsheet: XLS: BIFF5 workbooks are not supported; save the file as "
                ".xlsx and try again.");
}

TEST_F(LegacyOpen, PasswordProtectedPackages) {
  Workbook plain_book = Workbook::make();
  plain_book.sheet_mut(0)->cells.set(0, 0, Cell(Value::text("secret value")));
  // write_xlsx yields the plain package bytes or an error text, which the assertion prints.
  auto package = io::bridge::write_xlsx(plain_book, "plain.xlsx");
  ASSERT_TRUE(package) << package.error();
  // Encrypts the plain package under the password "pw"; the integrity case below uses a second
  // parameter set.
  const std::string enc = test_crypto::agile(*package, "pw", {"SHA512", 256, 1000, 16, true});
  write("enc.xlsx", enc);
  // Without a password the open stops with a request for one, not with a damage error.
  EXPECT_EQ(fails("file.open", {{"path", path("enc.xlsx")}}),
            "'" + path("enc.xlsx") + "' is password-protected. Enter its password to open it.");
  // The password comparison is case-sensitive: "PW" is refused.
  EXPECT_EQ(fails("file.open", {{"path", path("enc.xlsx")}, {"password", "PW"}}),
            "The password is incorrect. Check that Caps Lock is off and try again.");
  // Neither refusal leaves a document behind.
  EXPECT_TRUE(engine_.documents.empty());
  const nlohmann::json r = run("file.open", {{"path", path("enc.xlsx")}, {"password", "pw"}});
  // A successful decryption puts kPasswordNote first among the warnings.
  EXPECT_EQ(r["warnings"][0], io::kPasswordNote);
  EXPECT_TRUE(book().sheets[0]->cells.get(0, 0)->value.same_as(Value::text("secret value")));
  // Saving to a new path writes an ordinary package: the saved bytes start with the zip signature,
  // so the password is not carried over.
  run("file.save", {{"path", path("plain.xlsx")}});
  std::ifstream in(path("plain.xlsx"), std::ios::binary);
  const std::string saved{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(saved.starts_with("PK"));

  // A package whose integrity data does not match still opens, with the integrity sentence after
  // the password one.
  test_crypto::AgileParts parts = test_crypto::agile_parts(*package, "pw", {"SHA1", 128, 10, 16, true});
  // The 20 characters skipped are the attribute name with its equals sign and opening quote, so
  // `at` is the first character of the stored value.
  const size_t at = parts.xml.find("encryptedHmacValue=\"") + 20;
  // Swapping between A and B always changes that character, whatever it was.
  parts.xml[at] = parts.xml[at] == 'A' ? 'B' : 'A';
  // The altered description is packed with the unchanged encrypted package, so the password still
  // decrypts it and only the integrity check fails.
  write("altered.xlsx", test_crypto::compound(test_crypto::agile_info(parts.xml), parts.package));
  const nlohmann::json altered = run("file.open", {{"path", path("altered.xlsx")}, {"password", "pw"}});
  // ASSERT_GE leaves room for further warnings after the two checked here.
  ASSERT_GE(altered["warnings"].size(), 2u);
  EXPECT_EQ(altered["warnings"][0], io::kPasswordNote);
  EXPECT_EQ(altered["warnings"][1], io::kIntegrityNote);

  // Unsupported and damaged descriptions.
  write("rc4.xlsx", test_crypto::compound(test_crypto::standard_info({128, 0x660E, 0x04, 4}, test_crypto::counting(16, 1),
                                                                     test_crypto::counting(16, 2),
                                                                     test_crypto::counting(32, 3)),
                                          test_crypto::u64le(0)));
  // The description names RC4, and the refusal names the cipher rather than reporting damage.
  EXPECT_EQ(fails("file.open", {{"path", path("rc4.xlsx")}}),
            "'" + path("rc4.xlsx") +
                "' uses RC4 encryption, which Tabryn can't open yet. Remove the password in the program that saved it "
                "and try again.");
  // The EncryptionInfo stream is eight leading bytes and the XML body <x/>, which has no keyData
  // element, beside an empty EncryptedPackage stream.
  write("broken.xlsx", test_cfb::build({{u"EncryptionInfo", std::string("\x04\x00\x04\x00\x40\x00\x00\x00<x/>", 12)}, {u"EncryptedPackage", ""}}));
  EXPECT_EQ(fails("file.open", {{"path", path("broken.xlsx")}}),
            "We can't open '" + path("broken.xlsx") + "': the encrypted file is damaged (no keyData).");
}

}  // namespace
}  // namespace tabryn
