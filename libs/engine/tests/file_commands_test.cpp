// The file commands end to end on real files in a temporary folder: open, save, export, close,
// window switching, properties, options and the atomic write's guarantees.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "crypto_writer.h"
#include "scratch_dir.h"
#include "files/xlsx_bridge.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/front_end.h"
#include "tabryn/engine/files/io.h"
#include "tabryn/jsonfmt/workbook_json.h"

namespace tabryn {
namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch folder and a fresh Engine. TearDown switches dialogs off again
// because `files::set_dialogs_available` is a free function whose setting would otherwise carry
// into the next test. The helpers return plain values so a test can go on after one failed check.
class FileCommands : public ::testing::Test {
 protected:
  void TearDown() override { files::set_dialogs_available(false); }
  std::string path(std::string_view name) const { return scratch_.path(name); }
  void write(std::string_view name, std::string_view bytes) const { scratch_.write(name, bytes); }
  std::string read(std::string_view name) const { return scratch_.read(name); }
  // Files of the folder whose name ends with the temporary suffix.
  size_t temp_files() const {
    size_t n = 0;
    // Only the top level of the folder is listed, not subfolders, and entries are matched by name
    // alone, so a symbolic link under the temporary suffix counts too.
    for (const auto& e : fs::directory_iterator(scratch_.dir())) n += e.path().string().ends_with(".tbtmp") ? 1 : 0;
    return n;
  }
  // A failed command is recorded as a non-fatal expectation that shows the engine's error text,
  // and null JSON is returned so the test keeps running.
  nlohmann::json run(std::string_view id, nlohmann::json p = nlohmann::json::object()) {
    auto r = engine_.run_command(id, std::move(p));
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
    return r.value_or(nlohmann::json());
  }
  // The mirror of `run`: it expects a refusal and returns its text. It returns an empty string
  // when the command succeeded, which also fails any later prefix or equality check.
  std::string fails(std::string_view id, nlohmann::json p) {
    auto r = engine_.run_command(id, std::move(p));
    EXPECT_FALSE(r.has_value());
    return r ? "" : r.error().text();
  }

  // Declared before `engine_`, so it is built first and destroyed last, and the folder outlives
  // the engine.
  test_support::ScratchDir scratch_{"tabryn_file_test_"};
  Engine engine_;
};

TEST_F(FileCommands, OpenCsvSaveJsonAndReopen) {
  // CSV text under an .xlsx name: the open goes by content, finds `;` as the delimiter and reads
  // `50%` as 0.5 into zero-based row 2, column 1 (B3). The title is the file name as given.
  write("data.xlsx", "name;amount\nalpha;1.5\nbeta;50%\n");
  const nlohmann::json opened = run("file.open", {{"path", path("data.xlsx")}});
  EXPECT_EQ(opened["sheets"], nlohmann::json::array({"data"}));
  EXPECT_EQ(opened["title"], "data.xlsx");
  EXPECT_EQ(opened["warnings"], nlohmann::json::array());
  const Document& doc = *engine_.active_document();
  EXPECT_EQ(doc.book->csv_delimiter, uint8_t{';'});
  EXPECT_DOUBLE_EQ(doc.book->sheets[0]->cells.get(2, 1)->value.as_number(), 0.5);

  // CSV saves keep the document unsaved and its path; the delimiter read is the one written.
  const nlohmann::json csv = run("file.save", {{"path", path("copy.csv")}});
  // The CSV is written with CRLF line ends. The document keeps the path it was opened from,
  // because a text save does not adopt the new path.
  EXPECT_EQ(csv["path"], path("copy.csv"));
  EXPECT_EQ(read("copy.csv"), "name;amount\r\nalpha;1.5\r\nbeta;50%\r\n");
  EXPECT_EQ(engine_.active_document()->path->string(), path("data.xlsx"));

  // A properties change marks the document dirty. A JSON save then clears that, adopts the new
  // path and leaves no `.tbtmp` file behind.
  run("file.properties", {{"title", "Q3"}});
  EXPECT_TRUE(engine_.active_document()->dirty());
  run("file.save", {{"path", path("book.json")}});
  EXPECT_FALSE(engine_.active_document()->dirty());
  EXPECT_EQ(engine_.active_document()->path->string(), path("book.json"));
  EXPECT_EQ(temp_files(), 0u);

  // Opening a path that is already open loads nothing; it answers with `alreadyOpen` and the open
  // window's index.
  const nlohmann::json again = run("file.open", {{"path", path("book.json")}});
  EXPECT_EQ(again, (nlohmann::json{{"alreadyOpen", true}, {"index", 0}}));
  // `force` closes without asking about unsaved changes, so the later open reads the file from
  // disk and shows that the title survived.
  run("file.close", {{"force", true}});
  const nlohmann::json reopened = run("file.open", {{"path", path("book.json")}});
  EXPECT_EQ(reopened["sheets"], nlohmann::json::array({"data"}));
  EXPECT_EQ(engine_.active_document()->book->props.title, "Q3");
}

// The reported `bytes` must equal the file's size, and the file must begin with the ZIP
// local-header signature.
TEST_F(FileCommands, SavesXlsxPackages) {
  run("file.new");
  run("file.properties", {{"title", "Q3"}});
  const nlohmann::json saved = run("file.save", {{"path", path("book.xlsx")}});
  const std::string bytes = read("book.xlsx");
  EXPECT_EQ(saved["bytes"], bytes.size());
  EXPECT_TRUE(bytes.starts_with(std::string("PK\x03\x04", 4)));
  EXPECT_FALSE(engine_.active_document()->dirty());
  EXPECT_EQ(engine_.active_document()->path->string(), path("book.xlsx"));
  EXPECT_EQ(temp_files(), 0u);
  // The same workbook gives the same bytes, whichever command writes them.
  run("file.saveAs", {{"path", path("copy.xlsx")}});
  // Equal bytes under another name show that the package's content does not depend on the target
  // path.
  EXPECT_EQ(read("copy.xlsx"), bytes);
  // Without a path, `saveBytes` names its result after the document's current path, which the
  // `saveAs` above set to copy.xlsx. `UEsDB` is how base64 begins for those four signature bytes.
  const nlohmann::json enc = run("file.saveBytes", {{"format", "xlsx"}});
  EXPECT_EQ(enc["bytes"], bytes.size());
  EXPECT_TRUE(enc["base64"].get<std::string>().starts_with("UEsDB"));
  EXPECT_EQ(enc["name"], "copy.xlsx");
  // A macro-enabled name gives the macro-enabled package (its main part's content type differs).
  run("file.save", {{"path", path("book.xlsm")}});
  EXPECT_NE(read("book.xlsm"), bytes);
}

// An untouched new workbook is replaced by the opened file (index 0, still one document). Once its
// properties are changed it is kept, so b.csv opens as a third window at index 2.
TEST_F(FileCommands, PristineWorkbookGivesWay) {
  write("a.csv", "1,2\n");
  run("file.new");
  EXPECT_EQ(run("file.open", {{"path", path("a.csv")}})["index"], 0);
  EXPECT_EQ(engine_.documents.size(), 1u);

  run("file.new");
  run("file.properties", {{"author", "me"}});
  write("b.csv", "3\n");
  EXPECT_EQ(run("file.open", {{"path", path("b.csv")}})["index"], 2);
  EXPECT_EQ(engine_.documents.size(), 3u);
}

TEST_F(FileCommands, OpenRoutesByContentAndNamesFailures) {
  write("notes.json", std::string("PK\x03\x04", 4) + "not really a zip");
  // `rfind(prefix, 0) == 0` is a starts-with check: the refusal names the path, even though the
  // ZIP signature sent this .json file to the package reader.
  EXPECT_EQ(fails("file.open", {{"path", path("notes.json")}}).rfind("We can't open '" + path("notes.json") + "': ", 0),
            0u);
  write("book.xlsx", "");
  // An empty file under a package name is refused with the same wording.
  EXPECT_EQ(fails("file.open", {{"path", path("book.xlsx")}}).rfind("We can't open '", 0), 0u);
  write("bad.json", "{\"sheets\": 5}");
  // JSON whose `sheets` is not an array is refused with its own prefix; an .xlsb name gets
  // "import" wording, and a missing file gets its path followed by `: `.
  EXPECT_EQ(fails("file.open", {{"path", path("bad.json")}}).rfind("not a Tabryn JSON workbook: ", 0), 0u);
  write("q3.xlsb", "x");
  EXPECT_EQ(fails("file.open", {{"path", path("q3.xlsb")}}).rfind("We can't import '", 0), 0u);
  EXPECT_EQ(fails("file.open", {{"path", path("missing.csv")}}).rfind(path("missing.csv") + ": ", 0), 0u);
  EXPECT_EQ(fails("file.open", {{"base64", "@@"}}), "invalid parameters for `file.open`: invalid base64");
  // None of the refused opens left a document behind.
  EXPECT_TRUE(engine_.documents.empty());

  // A workbook JSON with an empty sheet list opens as a fresh workbook: one sheet named Sheet1,
  // and the title from the file is not kept.
  nlohmann::json empty = nlohmann::json::parse(json::write_workbook_json(Workbook::make()));
  empty["sheets"] = nlohmann::json::array();
  empty["props"]["title"] = "dropped";
  write("empty.json", empty.dump());
  EXPECT_EQ(run("file.open", {{"path", path("empty.json")}})["sheets"], nlohmann::json::array({"Sheet1"}));
  EXPECT_EQ(engine_.active_document()->book->props.title, "");
}

TEST_F(FileCommands, PasswordNeverShows) {
  // An encrypted package: a wrong password is refused without being repeated anywhere.
  write("secret.xlsx", test_crypto::agile("PK\x03\x04 not really a package", "right", {"SHA1", 128, 10, 16, true}));
  // The wrong password is rejected with a fixed message. Neither that message nor any queued UI
  // request's parameters contain the password text.
  const std::string err = fails("file.open", {{"path", path("secret.xlsx")}, {"password", "hunter2-S3cret"}});
  EXPECT_EQ(err, "The password is incorrect. Check that Caps Lock is off and try again.");
  EXPECT_EQ(err.find("hunter2"), std::string::npos);
  for (const UiRequest& r : engine_.ui_requests) EXPECT_EQ(r.params.dump().find("hunter2"), std::string::npos);
  // With no password at all, the refusal says the file is password-protected.
  EXPECT_NE(fails("file.open", {{"path", path("secret.xlsx")}}).find("password-protected"), std::string::npos);
}

TEST_F(FileCommands, SaveRefusalsAndDialogs) {
  run("file.new");
  // With dialogs off, a save without a path has nobody to ask and is refused.
  EXPECT_EQ(fails("file.save", nlohmann::json::object()),
            "invalid parameters for `file.save`: missing `path` (there is no dialog to ask for one)");
  EXPECT_EQ(fails("file.saveAs", nlohmann::json::object()).rfind("invalid parameters for `file.saveAs`", 0), 0u);
  // With dialogs on, `saveAs` returns null and queues a `save` request instead of failing.
  files::set_dialogs_available(true);
  EXPECT_TRUE(run("file.saveAs", nlohmann::json::object()).is_null());
  ASSERT_FALSE(engine_.ui_requests.empty());
  EXPECT_EQ(engine_.ui_requests.back().name, "save");

  // Legacy .xls is import-only, and an unknown extension lists the formats that can be saved.
  EXPECT_EQ(fails("file.save", {{"path", path("old.xls")}}),
            "The legacy .xls format is supported for import only. Save as .xlsx or another supported export format.");
  EXPECT_EQ(fails("file.save", {{"path", path("notes.rtf")}}),
            "notes.rtf: unknown file format. Save as .xlsx, .csv, .tsv, .json or .html.");
  EXPECT_EQ(fails("file.saveBytes", {{"format", "pdf"}}),
            "x.pdf: unknown file format. Save as .xlsx, .csv, .tsv, .json or .html.");
  // None of the refused saves created anything in the folder.
  EXPECT_TRUE(fs::is_empty(scratch_.dir()));
  // A save under a PDF name, in any case, is a PDF export: the file is written, the document keeps
  // no path.
  EXPECT_EQ(run("file.save", {{"path", path("report.PDF")}})["path"], path("report.PDF"));
  // The PDF header shows an export ran even though the name's extension is upper case. Afterwards
  // the document still has no path.
  EXPECT_TRUE(read("report.PDF").starts_with("%PDF-1.7"));
  EXPECT_FALSE(engine_.active_document()->path);
}

TEST_F(FileCommands, FailedSaveKeepsTheTargetAndTakenTempNamesAreAvoided) {
  run("file.new");
  run("file.properties", {{"title", "new"}});
  // A symbolic link planted under the temporary name is neither followed nor reused.
  write("victim.txt", "keep me");
  // A link already sits at the name a save of book.json would use for its temporary file.
  fs::create_symlink(path("victim.txt"), path("book.json.tbtmp"));
  run("file.save", {{"path", path("book.json")}});
  // The save succeeds and the link's target is untouched. The link is still there afterwards, so
  // the writer used another temporary name.
  EXPECT_EQ(read("victim.txt"), "keep me");
  EXPECT_NE(read("book.json").find("\"title\": \"new\""), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(path("book.json.tbtmp")));
  // The planted link is removed so that the count checks only what the writer itself left behind.
  fs::remove(path("book.json.tbtmp"));
  EXPECT_EQ(temp_files(), 0u);

  // A rename that fails after a complete write removes the temporary file and names the target.
  fs::create_directories(path("folder.json/inside"));
  // The target is a non-empty folder, so the final rename fails after the full write. The refusal
  // starts with the target path, the folder survives, and no temporary file is left.
  const std::string renamed = fails("file.save", {{"path", path("folder.json")}});
  EXPECT_EQ(renamed.rfind(path("folder.json") + ": ", 0), 0u);
  EXPECT_TRUE(fs::exists(path("folder.json/inside")));
  EXPECT_EQ(temp_files(), 0u);

  // A target whose folder is a regular file cannot be written by anyone, root included: the save fails
  // naming the target, writes nothing and leaves the document unsaved.
  write("plain.txt", "keep me");
  // A snapshot of the earlier save shows that the failed save below did not touch it.
  const std::string before = read("book.json");
  run("file.properties", {{"title", "newer"}});
  // `plain.txt` is a regular file, so nothing can be created beneath it.
  const std::string target = path("plain.txt") + "/book.json";
  const std::string err = fails("file.save", {{"path", target}});
  EXPECT_EQ(err.rfind(target + ": ", 0), 0u) << err;
  // The error names the requested target, not the temporary name.
  EXPECT_EQ(err.find(".tbtmp"), std::string::npos);
  EXPECT_EQ(read("plain.txt"), "keep me");
  EXPECT_EQ(read("book.json"), before);
  EXPECT_EQ(temp_files(), 0u);
  // The document stays dirty because nothing was saved.
  EXPECT_TRUE(engine_.active_document()->dirty());
}

TEST_F(FileCommands, ExportsAndEncoding) {
  run("file.new");
  // `exportCsv` reports its missing path under the name `file.export`.
  EXPECT_EQ(fails("file.exportCsv", nlohmann::json::object()), "invalid parameters for `file.export`: missing `path`");
  // An unknown sheet name is refused before anything is written, as the empty folder shows.
  EXPECT_FALSE(fails("file.exportCsv", {{"path", path("out")}, {"sheet", "Nope"}}).empty());
  EXPECT_TRUE(fs::is_empty(scratch_.dir()));
  // A path without an extension gains `.csv`. An empty sheet writes 0 bytes.
  EXPECT_EQ(run("file.exportCsv", {{"path", path("out")}}), (nlohmann::json{{"bytes", 0}, {"path", path("out.csv")}}));
  // The suffix check is case-sensitive here: `o.CSV` becomes `o.CSV.csv`.
  EXPECT_EQ(run("file.exportCsv", {{"path", path("o.CSV")}})["path"], path("o.CSV.csv"));
  EXPECT_TRUE(fs::exists(path("out.csv")));
  // The sheet can be chosen by index as well as by name.
  const nlohmann::json page = run("file.exportHtml", {{"path", path("page.html")}, {"sheet", 0}});
  EXPECT_EQ(page["path"], path("page.html"));
  EXPECT_TRUE(read("page.html").starts_with("<!doctype html>"));
  // Exports neither mark the document dirty nor give it a path.
  EXPECT_TRUE(engine_.active_document()->dirty() == false && !engine_.active_document()->path);

  // The format is matched whatever its case, and the suggested name keeps the caller's spelling,
  // built from the document title Book1.
  const nlohmann::json enc = run("file.saveBytes", {{"format", "TBJSON"}});
  EXPECT_EQ(enc["name"], "Book1.TBJSON");
  ASSERT_TRUE(enc["base64"].is_string());
  // An open from base64 takes its title from `name` and gives the document no path.
  const nlohmann::json opened = run("file.open", {{"base64", enc["base64"]}, {"name", "copy.json"}});
  EXPECT_EQ(opened["title"], "copy.json");
  EXPECT_FALSE(engine_.active_document()->path);
}

// With one sheet, index 3 is past the end. Each one-sheet format refuses rather than picking
// another sheet.
TEST_F(FileCommands, ActiveSheetPastTheEndIsRefused) {
  Workbook wb = Workbook::make();
  wb.active_sheet = 3;
  for (FileFormat f : {FileFormat::Csv, FileFormat::Tsv, FileFormat::Html}) {
    auto r = io::save_bytes(wb, "x", f);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text().find("active sheet"), std::string::npos);
  }
}

TEST_F(FileCommands, NewCloseAndWindows) {
  EXPECT_EQ(fails("file.new", {{"sample", "zoo"}}), "invalid parameters for `file.new`: unknown sample `zoo`");
  EXPECT_EQ(run("file.new"), (nlohmann::json{{"index", 0}, {"title", "Book1"}}));
  EXPECT_EQ(run("file.new")["title"], "Book2");
  // Only non-negative integers count as an index. Both 1.0 and -1 get the same "missing" refusal
  // as a missing key.
  EXPECT_EQ(fails("window.activate", {{"index", 1.0}}), "invalid parameters for `window.activate`: missing `index`");
  EXPECT_EQ(fails("window.activate", {{"index", -1}}), "invalid parameters for `window.activate`: missing `index`");
  // Refused by the row's declared parameter before the command reads it.
  for (const nlohmann::json& p : {nlohmann::json::object(), nlohmann::json{{"index", "1"}}, nlohmann::json::array()}) {
    SCOPED_TRACE(p.dump());
    EXPECT_EQ(fails("window.activate", p), "invalid parameters for `window.activate`: missing `index`");
  }
  // Two windows exist (0 and 1), so index 2 is out of range.
  EXPECT_EQ(fails("window.activate", {{"index", 2}}), "invalid parameters for `window.activate`: no such window");
  EXPECT_TRUE(run("window.activate", {{"index", 0}}).is_null());
  EXPECT_EQ(engine_.active, 0u);

  run("file.properties", {{"title", "x"}});
  // A dirty document is not closed without `force`. A `saveChanges` request carrying its title is
  // queued instead.
  EXPECT_EQ(run("file.close"), (nlohmann::json{{"closed", false}, {"dirty", true}}));
  EXPECT_EQ(engine_.ui_requests.back().name, "saveChanges");
  EXPECT_EQ(engine_.ui_requests.back().params, (nlohmann::json{{"title", "Book1"}}));
  // After Book1 is force-closed, Book2 is the only document and moves to index 0.
  EXPECT_EQ(run("file.close", {{"force", true}}), (nlohmann::json{{"closed", true}}));
  EXPECT_EQ(engine_.documents.size(), 1u);
  EXPECT_EQ(engine_.active, 0u);
  // A clean document closes without asking.
  run("file.close");
  EXPECT_TRUE(engine_.documents.empty());
}

TEST_F(FileCommands, PropertiesAndOptions) {
  // With no document open, `file.options` reports `calculation` as null and still queues the
  // `options` request.
  EXPECT_EQ(run("file.options"), (nlohmann::json{{"calculation", nullptr}}));
  EXPECT_EQ(engine_.ui_requests.back().name, "options");
  run("file.new");
  // A non-string author is ignored. The answer always lists all six properties, with missing ones
  // as empty strings.
  const nlohmann::json props = run("file.properties", {{"title", "Q3"}, {"author", 5}});
  EXPECT_EQ(props, (nlohmann::json{{"author", ""}, {"company", ""}, {"description", ""}, {"keywords", ""},
                                   {"subject", ""}, {"title", "Q3"}}));
  // Even an empty call pushes an undo step, so two undos are needed to get the title back to
  // empty.
  run("file.properties", nlohmann::json::object());
  EXPECT_EQ(engine_.active_document()->undo.size(), 2u);
  EXPECT_EQ(engine_.active_document()->undo.back().label, "Properties");
  run("edit.undo");
  run("edit.undo");
  EXPECT_EQ(engine_.active_document()->book->props.title, "");
  const nlohmann::json opts = run("file.options");
  EXPECT_EQ(opts["calculation"],
            (nlohmann::json{{"iterative", false}, {"maxChange", 0.001}, {"maxIterations", 100}, {"mode", "automatic"}}));
  EXPECT_EQ(files::default_prefs_json()["userName"], "Tabryn User");
}

TEST(FileRead, SizeLimitIsCheckedBeforeReading) {
  // The process id in the name keeps concurrent runs from sharing the file.
  const fs::path p = fs::temp_directory_path() / ("tabryn_big_" + std::to_string(::getpid()));
  {
    // The inner scope closes the stream, so the file exists with its one byte before it is
    // resized.
    std::ofstream(p, std::ios::binary) << "x";
  }
  fs::resize_file(p, io::kMaxFileBytes + 1);  // sparse: nothing is allocated
  auto r = io::read_file_limited(p);
  // The file is removed before the assertions, because a failed ASSERT returns at once and would
  // leave it behind.
  fs::remove(p);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "files larger than 2 GB aren't supported");
}

TEST(FileOpen, RecordedRowHeightsOnlyGrow) {
  Workbook wb = Workbook::make();
  Style big;
  big.font.size = 30.0f;  // needs far more than 30 pixels
  const uint32_t tall = wb.styles.intern(big);
  Sheet& s = *wb.sheet_mut(0);
  s.set_cell(0, 0, Cell(Value::text("small")));
  s.set_cell(1, 0, Cell(Value::text("big"), tall));
  s.rows[0].size = 30.0f;
  s.rows[1].size = 30.0f;
  // Row 0 keeps its recorded 30 although its small text would need less. Row 1 is raised because a
  // 30-point font needs more.
  io::fit_row_heights(wb);
  EXPECT_EQ(wb.sheets[0]->rows.at(0).size, 30.0f);
  ASSERT_TRUE(wb.sheets[0]->rows.at(1).size);
  EXPECT_GT(*wb.sheets[0]->rows.at(1).size, 30.0f);
}

TEST(FileOpen, SheetNamesFromFileNames) {
  struct Case {
    std::string name;
    std::optional<std::string> expected;
  } cases[] = {
      {"dir/History.csv", std::nullopt}, {"''''.csv", std::nullopt}, {"'q1'.csv", "q1"},
      {"q[1]*.csv", "q1"},               {std::string(40, 'a') + ".csv", std::string(31, 'a')},
      {"\xC3\xA9t\xC3\xA9.csv", "\xC3\xA9t\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A nullopt result means no sheet name is taken from the file. Enclosing quotes are stripped,
    // brackets and `*` are dropped, names are cut to 31 characters, and multi-byte UTF-8 passes
    // through unchanged.
    EXPECT_EQ(io::sheet_name_from_file(c.name), c.expected);
  }
}

}  // namespace
}  // namespace tabryn

namespace tabryn {
namespace {

// Saving where the target is a link, read-only, or the document's own text file; warnings of
// imports past the sheet's limits and of one-sheet exports.
class FileSaveTargets : public FileCommands {};

TEST_F(FileSaveTargets, ALinkedTargetIsReplacedThroughTheLink) {
  run("file.new");
  run("cell.set", {{"cell", "A1"}, {"input", "7"}});
  fs::create_directories(path("real"));
  write("real/book.json", "old");
  // A relative link target resolves against the link's own folder, here the scratch folder.
  fs::create_symlink("real/book.json", path("link.json"));  // relative to the link's folder
  fs::create_symlink(path("link.json"), path("chain.json"));
  // The save goes through `chain.json`, then `link.json`, to `real/book.json`. The new content
  // lands in the real file while both links stay links.
  run("file.save", {{"path", path("chain.json")}});
  EXPECT_TRUE(fs::is_symlink(path("link.json")));
  EXPECT_TRUE(fs::is_symlink(path("chain.json")));
  EXPECT_NE(read("real/book.json").find("\"v\": 7.0"), std::string::npos);
  EXPECT_EQ(temp_files(), 0u);
  // Only book.json is left in `real`, so no temporary file remains beside the resolved target.
  for (const auto& e : fs::directory_iterator(path("real"))) EXPECT_EQ(e.path().filename(), "book.json");

  // A link to nothing yet creates its target; a loop of links is an error that names the path.
  fs::create_symlink("real/new.csv", path("dangling.csv"));
  // Saving through a link that points at nothing creates the link's target and keeps the link.
  run("file.save", {{"path", path("dangling.csv")}});
  EXPECT_EQ(read("real/new.csv"), "7\r\n");
  EXPECT_TRUE(fs::is_symlink(path("dangling.csv")));
  fs::create_symlink(path("loop2.csv"), path("loop1.csv"));
  fs::create_symlink(path("loop1.csv"), path("loop2.csv"));
  // Two links pointing at each other make a loop, and the refusal starts with the path that was
  // asked for.
  EXPECT_EQ(fails("file.save", {{"path", path("loop1.csv")}}).rfind(path("loop1.csv") + ": ", 0), 0u);
}

TEST_F(FileSaveTargets, AReadOnlyTargetIsRefusedAndKept) {
  run("file.new");
  run("cell.set", {{"cell", "A1"}, {"input", "7"}});
  write("locked.csv", "keep");
  // The owner write bit is cleared, so the save must refuse by the file's mode alone, whoever runs
  // it.
  fs::permissions(path("locked.csv"), fs::perms::owner_read | fs::perms::group_read);
  // Refused whoever runs the save, root included, and through a link too.
  EXPECT_EQ(fails("file.save", {{"path", path("locked.csv")}}), path("locked.csv") + " is read-only");
  fs::create_symlink(path("locked.csv"), path("to-locked.csv"));
  // Through a link, the refusal names the link path the caller gave.
  EXPECT_EQ(fails("file.exportCsv", {{"path", path("to-locked.csv")}}), path("to-locked.csv") + " is read-only");
  EXPECT_EQ(read("locked.csv"), "keep");
  EXPECT_EQ(temp_files(), 0u);

  // A writable target keeps its permission bits.
  write("shared.csv", "old");
  fs::permissions(path("shared.csv"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  run("file.save", {{"path", path("shared.csv")}});
  EXPECT_EQ(read("shared.csv"), "7\r\n");
  // The replacement file carries over the old file's permission bits exactly.
  EXPECT_EQ(fs::status(path("shared.csv")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
}

TEST_F(FileSaveTargets, UndoAfterSavingOverItsOwnTextFileIsUnsaved) {
  write("data.csv", "a\n1\n");
  run("file.open", {{"path", path("data.csv")}});
  run("cell.set", {{"cell", "A2"}, {"input", "5"}});
  // Without a path, the save goes back over data.csv as CSV.
  run("file.save");
  EXPECT_EQ(read("data.csv"), "a\r\n5\r\n");
  run("edit.undo");
  // The file holds 5 and memory 1: closing must ask.
  EXPECT_TRUE(engine_.active_document()->dirty());
  EXPECT_EQ(run("file.close"), (nlohmann::json{{"closed", false}, {"dirty", true}}));

  // An XLSX or JSON save makes the state written the saved one: undo leaves it, redo returns.
  run("file.save", {{"path", path("data.json")}});
  EXPECT_FALSE(engine_.active_document()->dirty());
  run("edit.redo");
  EXPECT_TRUE(engine_.active_document()->dirty());
  run("edit.undo");
  EXPECT_FALSE(engine_.active_document()->dirty());
}

TEST_F(FileSaveTargets, OneSheetFormatsNameTheSheetsLeftOut) {
  // Builds a pathless document titled Book from named sheets. Filled sheets get the number 1 in
  // A1, and the new document becomes the active window.
  auto open_book = [&](std::initializer_list<std::pair<const char*, bool>> sheets) {
    Workbook wb = Workbook::make();
    wb.sheets.clear();
    for (const auto& [name, filled] : sheets) {
      Sheet s = Sheet::make(name);
      if (filled) s.set_cell(0, 0, Cell(Value::number(1)));
      wb.push_sheet(std::move(s));
    }
    engine_.documents.push_back(Document::make(std::move(wb), std::nullopt, "Book"));
    engine_.active = engine_.documents.size() - 1;
  };
  open_book({{"Sheet1", true}, {"Q1", true}, {"Empty", false}, {"Q'3", true}});
  const std::string written = run("file.save", {{"path", path("a.csv")}})["warnings"].dump();
  // Only non-empty sheets are named as left out, so `Empty` is missing from the list. A quote
  // inside a sheet name is shown as it stands.
  EXPECT_EQ(written, "[\"A CSV file holds one sheet, so only 'Sheet1' was written; left out: 'Q1', 'Q'3'.\"]");
  EXPECT_EQ(run("file.exportHtml", {{"path", path("p")}, {"sheet", "Q1"}})["warnings"],
            nlohmann::json::array({"A web page holds one sheet, so only 'Q1' was written; left out: 'Sheet1', "
                                   "'Q'3'."}));
  // Formats that hold every sheet, and a workbook whose other sheets are empty, warn of nothing.
  EXPECT_FALSE(run("file.save", {{"path", path("a.json")}}).contains("warnings"));
  open_book({{"Data", true}, {"Blank", false}});
  // The only other sheet is empty, so the TSV drops nothing worth a warning.
  EXPECT_FALSE(run("file.save", {{"path", path("b.tsv")}}).contains("warnings"));
}

TEST_F(FileSaveTargets, ImportPastTheSheetLimitsWarns) {
  // Empty records cost nothing, so the row limit is reached cheaply. Past it are six rows up to the
  // last one holding data (a wide one counts as a row, not as columns), then blank lines that hold
  // nothing and are not counted.
  std::string text(1048576, '\n');
  text += "a\n\nb\n\n\n";
  text += std::string(16390, ',') + "x\n\n\n";
  write("tall.csv", text);
  EXPECT_EQ(run("file.open", {{"path", path("tall.csv")}})["warnings"],
            nlohmann::json::array({"rows past 1,048,576 were not read: 6"}));

  // Row 1 has 16,389 commas before `z`, putting `z` in field 16,390, six past 16,384. The two
  // empty fields after it are not counted, and row 3's 16,385 empty fields hold nothing. What is
  // left is a, 1 and 2, which is 3 cells in A1:B2.
  write("wide.csv", "a" + std::string(16389, ',') + "z,,\n1,2\n" + std::string(16384, ',') + "\n");
  const nlohmann::json wide = run("file.open", {{"path", path("wide.csv")}});
  EXPECT_EQ(wide["warnings"], nlohmann::json::array({"columns past 16,384 were not read: 6"}));
  ASSERT_FALSE(engine_.ui_requests.empty());
  // The warning is also queued as a UI request so it can be shown.
  EXPECT_EQ(engine_.ui_requests.back().params["text"], "columns past 16,384 were not read: 6");
  const Sheet& sheet = *engine_.active_document()->book->sheets[0];
  EXPECT_EQ(sheet.cells.len(), 3u);
  EXPECT_EQ(sheet.used_range()->fmt_a1(), "A1:B2");
}

}  // namespace
}  // namespace tabryn
