// The file commands that add, remove and switch documents: new, open, close and window.activate.
#include <fmt/format.h>

#include "cmd/file_commands.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/base64.h"
#include "tabryn/engine/files/front_end.h"
#include "tabryn/engine/files/io.h"
#include "tabryn/engine/params.h"
#include "tabryn/engine/sample.h"

namespace tabryn::cmd::file {

namespace {

// Notes shown in one notice; the rest are counted.
constexpr size_t kNoticeNotes = 5;

// The last component of a name when it is valid text.
std::optional<std::string> last_component_text(std::string_view name) {
  // A name with no last component, or one that is not valid UTF-8, yields nothing, so title_for
  // falls back to "Book".
  const auto comp = io::last_component(name);
  if (!comp || !core::utf8_valid(*comp)) return std::nullopt;
  return std::string(*comp);
}

// Either the extension or the detected content can mark a file as imported, so a renamed .xls is
// still caught by its content. An import gets no document path, so saving it asks for a path
// instead of overwriting the source.
bool is_import(std::string_view name, ContentKind k) {
  const auto f = file_format_from_path(name);
  return (f && (*f == FileFormat::Xls || *f == FileFormat::Xlsb || *f == FileFormat::Ods)) ||
         k == ContentKind::Xlsb || k == ContentKind::Ods || k == ContentKind::Xls;
}

// For example, "data/q1.v2.ods" imported gives "q1.v2 (imported).xlsx", since only the last dot is
// cut. Non-imported "data/q1.xlsx" keeps "q1.xlsx".
std::string title_for(std::string_view name, bool import) {
  const auto comp = last_component_text(name);
  if (!import) return comp.value_or("Book");
  std::string stem = "Book";
  if (comp) {
    const size_t dot = comp->rfind('.');
    stem = dot == std::string::npos ? *comp : comp->substr(0, dot);
  }
  return fmt::format("{} (imported).xlsx", stem);
}

// The only document is a new workbook nobody has touched.
bool pristine(const Engine& engine) {
  // A single document at index 0, with no path, no unsaved change, no undo history and no cell on
  // any sheet.
  if (engine.documents.size() != 1 || engine.active != 0) return false;
  const Document& d = engine.documents[0];
  if (d.path || d.dirty() || !d.undo.empty()) return false;
  for (const SheetRef& s : d.book->sheets) {
    if (!s->cells.empty()) return false;
  }
  return true;
}

}  // namespace

Reply new_workbook(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  if (const auto key = params::get_str(params, "sample")) {
    auto book = sample::build(*key);
    // An unknown sample key fails before anything is added, so the document list and the active
    // index stay unchanged.
    if (!book) return std::unexpected(CmdError::invalid_params_with(def.id, fmt::format("unknown sample `{}`", *key)));
    engine.documents.push_back(Document::make(std::move(*book), std::nullopt, std::string(sample::title(*key))));
    engine.active = engine.documents.size() - 1;
  } else {
    engine.new_workbook();
  }
  // Both branches leave the new document active, so this pointer is never null here.
  const Document& d = *engine.active_document();
  return nlohmann::json{{"index", engine.active}, {"title", d.display_name()}};
}

Reply open(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  const auto base64 = params::get_str(params, "base64");
  const auto path = params::get_str(params, "path");
  // With neither source, a program with dialogs gets an "open" request and a null reply; one
  // without them gets an error.
  if (!base64 && !path) {
    if (!files::dialogs_available()) {
      return std::unexpected(CmdError::invalid_params(def.id, "missing `path` or `base64`"));
    }
    queue_request(engine, "open", nlohmann::json::object());
    return nlohmann::json(nullptr);
  }

  std::string name;
  std::string bytes;
  if (base64) {
    name = params::get_str(params, "name").value_or("Book.xlsx");
    auto decoded = engine::decode_base64_payload(*base64);
    if (!decoded) return std::unexpected(CmdError::invalid_params(def.id, "invalid base64"));
    bytes = std::move(*decoded);
  } else {
    // Paths are compared as strings exactly as given, so a match switches to the open window and
    // returns without reading the file again.
    for (size_t i = 0; i < engine.documents.size(); ++i) {
      const Document& d = engine.documents[i];
      if (d.path && d.path->string() == *path) {
        engine.active = i;
        return nlohmann::json{{"alreadyOpen", true}, {"index", i}};
      }
    }
    auto read = io::read_file_limited(*path);
    if (!read) return std::unexpected(std::move(read.error()));
    bytes = std::move(*read);
    name = *path;
  }

  // The password is used here and nowhere else: no message, notice or reply carries it.
  const std::optional<std::string> password = params::get_str(params, "password");
  auto opened = io::open_bytes_with_password(name, bytes, password);
  if (!opened) return std::unexpected(std::move(opened.error()));
  // Swapping with an empty string releases the file's buffer at this point rather than when the
  // function returns.
  std::string().swap(bytes);

  if (path) {
    if (auto absolute = io::absolute_path(*path)) opened->book.source_path = absolute->string();
  }
  const ContentKind kind = opened->content;
  const bool import = is_import(name, kind);
  const std::string title = title_for(name, import);
  std::optional<std::filesystem::path> doc_path;
  // A base64 open, an import or an encrypted package gets no document path, so its first save must
  // be given one.
  if (path && !import && kind != ContentKind::EncryptedPackage) doc_path = std::filesystem::path(*path);

  // Opening a file right after an untouched starting workbook replaces it instead of leaving an
  // empty window behind.
  if (pristine(engine)) engine.close_document(0);
  std::vector<std::string> notes = std::move(opened->notes);
  Document doc = Document::make(std::move(opened->book), std::move(doc_path), title);
  // A ZIP package whose name has no known extension records XLSX, so a later save to that same
  // extensionless path writes XLSX.
  if (!file_format_from_path(name) && kind == ContentKind::Zip) {
    doc.source_format = static_cast<uint8_t>(FileFormat::Xlsx);
  }
  engine.documents.push_back(std::move(doc));
  engine.active = engine.documents.size() - 1;

  std::vector<std::string> shown;
  // The password note is left out of the notice but kept in the reply's "warnings". With 7 other
  // notes, the notice joins the first 5 with blank lines and adds "2 additional import warnings.".
  for (const std::string& n : notes) {
    if (n != io::kPasswordNote) shown.push_back(n);
  }
  if (!shown.empty()) {
    std::string text;
    for (size_t i = 0; i < shown.size() && i < kNoticeNotes; ++i) {
      if (i > 0) text += "\n\n";
      text += shown[i];
    }
    if (shown.size() > kNoticeNotes) text += fmt::format("\n\n{} additional import warnings.", shown.size() - kNoticeNotes);
    queue_notice(engine, std::move(text));
  }

  const Document& d = engine.documents.back();
  nlohmann::json sheets = nlohmann::json::array();
  for (const SheetRef& s : d.book->sheets) sheets.push_back(s->name);
  return nlohmann::json{{"index", engine.active}, {"sheets", std::move(sheets)}, {"title", d.display_name()},
                        {"warnings", notes}};
}

Reply close(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  const bool force = params::get_bool(params, "force").value_or(false);
  Document* d = engine.active_document();
  if (!d) return std::unexpected(CmdError::no_workbook());
  // A forced close drops unsaved changes with no request sent to the front end.
  if (!force && d->dirty()) {
    queue_request(engine, "saveChanges", nlohmann::json{{"title", d->display_name()}});
    return nlohmann::json{{"closed", false}, {"dirty", true}};
  }
  engine.close_document(engine.active);
  return nlohmann::json{{"closed", true}};
}

// The row declares "index" a required whole number, checked before this runs.
Reply activate_window(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  const uint64_t i = params.at("index").get<uint64_t>();
  // Indexes run from 0 to documents.size() - 1; hidden windows can still be activated by index.
  if (i >= engine.documents.size()) return std::unexpected(CmdError::invalid_params(def.id, "no such window"));
  engine.active = static_cast<size_t>(i);
  return nlohmann::json(nullptr);
}

}  // namespace tabryn::cmd::file
