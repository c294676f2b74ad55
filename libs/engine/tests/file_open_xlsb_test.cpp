// Opening binary workbooks (.xlsb) through file.open, with packages built by the test support's
// record writer.
#include <string>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "tabryn/engine/engine.h"
#include "xlsb_writer.h"
#include "file_open_fixture.h"

namespace tabryn {
namespace {

class XlsbOpen : public FileOpenFixture {
 protected:
  XlsbOpen() : FileOpenFixture("tabryn_xlsb_open_") {}
};

TEST_F(XlsbOpen, OpensABinaryWorkbook) {
  write("book.xlsb", test_xlsb::build_package(test_xlsb::sample_book()));
  const nlohmann::json r = run("file.open", {{"path", path("book.xlsb")}});
  EXPECT_EQ(r["sheets"], nlohmann::json::array({"Data", "Notes"}));
  const nlohmann::json warnings = r["warnings"];
  ASSERT_EQ(warnings.size(), 2u) << warnings.dump();
  EXPECT_EQ(warnings[0].get<std::string>().rfind("XLSB data-only import: ", 0), 0u);
  EXPECT_EQ(warnings[1], "Unsupported XLSB future-record and alternate-content blocks were skipped.");
  const Sheet& data = *book().sheets[0];
  EXPECT_TRUE(data.cells.get(1, 1)->value.same_as(Value::number(3)));
  EXPECT_TRUE(data.cells.get(2, 1)->value.same_as(Value::number(10.5)));
  EXPECT_FALSE(data.cells.get(1, 5)->formula);
  ASSERT_EQ(data.merges.size(), 1u);
  EXPECT_EQ(data.merges[0].fmt_a1(), "A5:B5");
  EXPECT_EQ(book().sheets[1]->visibility, SheetVisibility::Hidden);
  // Imported, not adopted: saving asks for a new name.
  EXPECT_FALSE(engine_.active_document()->path);
}

TEST_F(XlsbOpen, Failures) {
  auto parts = test_xlsb::package_parts(test_xlsb::sample_book());
  std::string& sheet = test_xlsb::part(parts, "xl/worksheets/sheet1.bin");
  sheet.pop_back();
  write("bad.xlsb", test_xlsb::zip(parts));
  EXPECT_EQ(fails("file.open", {{"path", path("bad.xlsb")}}),
            "We can't import '" + path("bad.xlsb") +
                "': the file is not a valid spreadsheet: XLSB: truncated record or string");
  // Content that is no package at all goes to the reader by the extension, which refuses it.
  write("plain.xlsb", "just text");
  EXPECT_EQ(fails("file.open", {{"path", path("plain.xlsb")}}).rfind(
                "We can't import '" + path("plain.xlsb") + "': the file is not a valid zip package: ", 0),
            0u);
  EXPECT_TRUE(engine_.documents.empty());
}

}  // namespace
}  // namespace tabryn
