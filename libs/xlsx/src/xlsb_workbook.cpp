// The whole import of a binary workbook: the package walk (content types, relationships), the
// workbook part's sheet list and date system, the shared strings, the import-wide budgets and the
// assembly of the Workbook from the worksheets.
#include <algorithm>

#include "tabryn/xlsx/list_selection.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/shared_lookups.h"
#include "tabryn/xlsx/xlsb_package.h"
#include "tabryn/xlsx/xlsb_read.h"
#include "tabryn/xlsx/xlsb_records.h"
#include "xlsb_budget.h"

namespace tabryn::xlsb {

namespace {

namespace rt {
// Record types of the workbook and shared-string parts.
constexpr uint16_t kSstItem = 19;
constexpr uint16_t kBeginBook = 131;
constexpr uint16_t kEndBook = 132;
constexpr uint16_t kBeginBundleShs = 143;
constexpr uint16_t kEndBundleShs = 144;
constexpr uint16_t kWbProp = 153;
constexpr uint16_t kBundleSh = 156;
constexpr uint16_t kBeginSst = 159;
constexpr uint16_t kEndSst = 160;
}  // namespace rt

// The smallest shared-string item record: a one-byte header, flags and an empty text.
constexpr size_t kMinSstItemBytes = 7;

XlsxError error(std::string_view message) { return spreadsheet_error(message); }

// Parses one sheet-list entry: a visibility state from 0 to 2, a tab id from 1 to kMaxTabId, a
// nullable relationship id and a non-null name. held is the number of entries already kept.
std::expected<SheetEntry, XlsxError> bundle_sheet(Cursor& c, size_t held) {
  // The cap is checked before parsing, so exactly kMaxSheets entries are accepted and the next one
  // fails.
  if (held >= kMaxSheets) return std::unexpected(XlsxError::too_large("XLSB exceeds 1024 sheets"));
  auto state = c.read_u32();
  if (!state) return std::unexpected(std::move(state.error()));
  if (*state > 2) return std::unexpected(error("invalid sheet visibility"));
  auto tab = c.read_u32();
  if (!tab) return std::unexpected(std::move(tab.error()));
  if (*tab == 0 || *tab > kMaxTabId) return std::unexpected(error("invalid worksheet ID"));
  // A null relationship id is allowed here. read() accepts it later only for state 2.
  auto rel_id = read_wide_string(c, kMaxRelIdChars, true);
  if (!rel_id) return std::unexpected(std::move(rel_id.error()));
  auto name = read_wide_string(c, kMaxNameChars, false);
  if (!name) return std::unexpected(std::move(name.error()));
  if (auto end = c.expect_end(); !end) return std::unexpected(std::move(end.error()));
  // The name was read as non-nullable, so **name always holds a value.
  return SheetEntry{std::move(**name), std::move(*rel_id), uint8_t(*state)};
}

// Parses workbook properties. Flags, one more u32 and a name string must all be present. Only bit
// 0 of the flags is kept: set means the 1904 date system, clear means 1900. The book changes only
// after the whole payload has been validated, and a later property record overwrites an earlier
// one.
std::expected<void, XlsxError> workbook_props(Cursor& c, Workbook& book) {
  auto flags = c.read_u32();
  if (!flags) return std::unexpected(std::move(flags.error()));
  if (auto theme = c.read_u32(); !theme) return std::unexpected(std::move(theme.error()));
  if (auto code_name = read_wide_string(c, kMaxNameChars, false); !code_name) {
    return std::unexpected(std::move(code_name.error()));
  }
  if (auto end = c.expect_end(); !end) return end;
  book.date_system = (*flags & 1) != 0 ? DateSystem::D1904 : DateSystem::D1900;
  return {};
}

// bundle_sheet has already limited states to 0 to 2, so the default case here means state 0.
SheetVisibility visibility_of(uint8_t state) {
  switch (state) {
    case 1: return SheetVisibility::Hidden;
    case 2: return SheetVisibility::VeryHidden;
    default: return SheetVisibility::Visible;
  }
}

// Relationships of these types are skipped with a warning instead of failing the import.
bool is_skipped_sheet_type(std::string_view type) {
  return type == "chartsheet" || type == "dialogsheet" || type == "xlMacrosheet" || type == "xlIntlMacrosheet";
}

// No shared-string relationship yields an empty table, and two or more fail. A single one must be
// internal, listed with the shared-strings content type and present in the package.
std::expected<std::vector<Value>, XlsxError> shared_strings_of(Package& pkg, std::span<const MetadataElement> types,
                                                               std::span<const Relationship> book_rels,
                                                               ImportBudget& budget, ImportWarnings& report) {
  const std::vector<Relationship> sst = xlsb::shared_strings_relationships(book_rels);
  if (sst.size() >= 2) return std::unexpected(error("multiple shared-string relationships"));
  if (sst.empty()) return std::vector<Value>{};
  if (sst[0].external) return std::unexpected(error("external shared-string relationship"));
  if (auto ok = check_content_types(types, sst[0].target, kSharedStringsType); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  auto part = read_required_part(pkg, sst[0].target);
  if (!part) return std::unexpected(std::move(part.error()));
  return read_shared_strings(*part, budget, report);
}

}  // namespace

// The part must open with an empty begin record and contain exactly one sheet list. Sheet entries
// are accepted only inside that list. The end record closes the part, and nothing may follow it.
// Unknown record types are ignored.
std::expected<std::vector<SheetEntry>, XlsxError> read_workbook_records(std::string_view part, Workbook& book,
                                                                        ImportWarnings& report) {
  RecordReader reader(part);
  auto first = reader.next_record(report);
  if (!first) return std::unexpected(std::move(first.error()));
  if (!*first || (*first)->record_type != rt::kBeginBook || !(*first)->payload.empty()) {
    return std::unexpected(error("missing part begin record"));
  }
  std::vector<SheetEntry> sheets;
  bool list_seen = false;
  bool in_list = false;
  while (true) {
    auto next = reader.next_record(report);
    if (!next) return std::unexpected(std::move(next.error()));
    if (!*next) return std::unexpected(error("missing workbook end record"));
    const Record rec = **next;
    Cursor c(rec.payload);
    switch (rec.record_type) {
      case rt::kBeginBundleShs:
        if (list_seen) return std::unexpected(error("duplicate worksheet list"));
        if (auto end = c.expect_end(); !end) return std::unexpected(std::move(end.error()));
        list_seen = in_list = true;
        break;
      case rt::kBundleSh: {
        if (!in_list) return std::unexpected(error("worksheet outside the worksheet list"));
        // The count of entries already kept is passed so bundle_sheet can enforce the sheet cap.
        auto entry = bundle_sheet(c, sheets.size());
        if (!entry) return std::unexpected(std::move(entry.error()));
        sheets.push_back(std::move(*entry));
        break;
      }
      case rt::kEndBundleShs:
        if (!in_list) return std::unexpected(error("unexpected worksheet list end"));
        if (auto end = c.expect_end(); !end) return std::unexpected(std::move(end.error()));
        in_list = false;
        break;
      // Property records may appear anywhere before the end record.
      case rt::kWbProp:
        if (auto props = workbook_props(c, book); !props) return std::unexpected(std::move(props.error()));
        break;
      case rt::kEndBook:
        // An empty sheet list passes here. read() later fails if no supported worksheet remains.
        if (in_list || !list_seen) return std::unexpected(error("incomplete worksheet list"));
        if (auto end = reader.expect_part_end(rec.payload.size(), report); !end) {
          return std::unexpected(std::move(end.error()));
        }
        return sheets;
      default: break;
    }
  }
}

std::expected<std::vector<Value>, XlsxError> read_shared_strings(std::string_view part, ImportBudget& budget,
                                                                 ImportWarnings& report) {
  RecordReader reader(part);
  auto first = reader.next_record(report);
  if (!first) return std::unexpected(std::move(first.error()));
  // The begin payload holds a total count and a unique count, and exactly these two u32 values.
  if (!*first || (*first)->record_type != rt::kBeginSst) {
    return std::unexpected(error("missing shared-string begin record"));
  }
  Cursor head((*first)->payload);
  auto total = head.read_u32();
  if (!total) return std::unexpected(std::move(total.error()));
  auto unique = head.read_u32();
  if (!unique) return std::unexpected(std::move(unique.error()));
  if (auto end = head.expect_end(); !end) return std::unexpected(std::move(end.error()));
  // The unique count may not exceed the total or the cap. For example, total 10 with unique 12
  // fails.
  if (*total < *unique || *unique > kMaxSharedStrings) {
    return std::unexpected(XlsxError::too_large("invalid or oversized shared-string count"));
  }
  // The reserve is bounded by the part's size. For example, a 700-byte part claiming 1,000,000
  // unique strings reserves at most 100 slots.
  std::vector<Value> strings;
  // A declared count is never trusted beyond what the part could hold.
  strings.reserve(std::min<size_t>(*unique, part.size() / kMinSstItemBytes));
  // One decoding buffer is reused across items, and each item's Value is built from it.
  std::string text;
  while (true) {
    auto next = reader.next_record(report);
    if (!next) return std::unexpected(std::move(next.error()));
    if (!*next) return std::unexpected(error("missing shared-string end record"));
    const Record rec = **next;
    if (rec.record_type == rt::kSstItem) {
      // An item beyond the declared unique count fails at once instead of growing the table.
      if (strings.size() >= *unique) return std::unexpected(error("too many shared-string items"));
      Cursor c(rec.payload);
      if (auto r = read_rich_string_into(c, text); !r) return std::unexpected(std::move(r.error()));
      if (auto end = c.expect_end(); !end) return std::unexpected(std::move(end.error()));
      // Shared strings draw on the same text budget the worksheets use later.
      if (auto counted = detail::count_text(budget, text.size()); !counted) {
        return std::unexpected(std::move(counted.error()));
      }
      strings.push_back(Value::text(text));
      continue;
    }
    if (rec.record_type == rt::kEndSst) {
      if (auto end = reader.expect_part_end(rec.payload.size(), report); !end) {
        return std::unexpected(std::move(end.error()));
      }
      // The item count must match exactly, and it is checked only after the part end has been
      // confirmed.
      if (strings.size() != *unique) return std::unexpected(error("shared-string count does not match records"));
      return strings;
    }
    // Any other record type fails here, unlike the workbook and worksheet parts, which ignore
    // unknown types.
    return std::unexpected(error("unexpected shared-string record"));
  }
}

// The steps run in order: open the package, read content types and root relationships, and find
// exactly one internal workbook relationship with the workbook content type. The workbook records
// are read next, then the workbook relationships and shared strings, and finally each sheet in
// list order.
std::expected<std::pair<Workbook, ImportWarnings>, XlsxError> read(std::string_view bytes) {
  auto opened = package::open_zip(std::string(bytes));
  if (!opened) return std::unexpected(std::move(opened.error()));
  Package& pkg = *opened;
  auto types = read_content_types(pkg);
  if (!types) return std::unexpected(std::move(types.error()));
  auto root_rels = read_relationships(pkg, "");
  if (!root_rels) return std::unexpected(std::move(root_rels.error()));
  const std::vector<Relationship> office = xlsb::office_document_relationships(*root_rels);
  if (office.size() != 1) return std::unexpected(error("expected one workbook relationship"));
  if (office[0].external) return std::unexpected(error("external workbook relationship"));
  const std::string& book_part = office[0].target;
  if (auto ok = check_content_types(*types, book_part, kWorkbookType); !ok) return std::unexpected(std::move(ok.error()));
  auto book_bytes = read_required_part(pkg, book_part);
  if (!book_bytes) return std::unexpected(std::move(book_bytes.error()));

  Workbook book;
  ImportWarnings report;
  // The import note is pushed first, so it leads the warnings report.
  xlsx::warnings_push(report, std::string(kImportNote));
  auto entries = read_workbook_records(*book_bytes, book, report);
  if (!entries) return std::unexpected(std::move(entries.error()));
  // The workbook bytes are no longer needed once the sheet list is built, so their memory is
  // released before the worksheets are read.
  book_bytes->clear();
  book_bytes->shrink_to_fit();
  auto book_rels = read_relationships(pkg, book_part);
  if (!book_rels) return std::unexpected(std::move(book_rels.error()));

  // A single budget spans the shared strings and every worksheet, so its limits apply to the whole
  // import.
  ImportBudget budget;
  auto strings = shared_strings_of(pkg, *types, *book_rels, budget, report);
  if (!strings) return std::unexpected(std::move(strings.error()));

  for (const SheetEntry& entry : *entries) {
    // A null relationship id is accepted only for state 2. Such an entry is skipped with a
    // warning; any other state fails.
    if (!entry.rel_id) {
      if (entry.state != 2) return std::unexpected(error("worksheet relationship is null"));
      xlsx::warnings_push(report, std::string(kModuleSheetsSkipped));
      continue;
    }
    const auto rel = xlsx::find_relationship_by_id(*book_rels, *entry.rel_id);
    if (!rel) return std::unexpected(error("worksheet relationship is missing"));
    if (rel->external) return std::unexpected(error("external sheet relationship"));
    if (is_skipped_sheet_type(rel->rel_type)) {
      xlsx::warnings_push(report, std::string(kOtherSheetsSkipped));
      continue;
    }
    // Only the "worksheet" type is read, and any other unskipped type fails.
    if (rel->rel_type != "worksheet") return std::unexpected(error("unknown sheet relationship type"));
    if (auto ok = check_content_types(*types, rel->target, kWorksheetType); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    // The name is validated against the sheets already added, before the part is read.
    if (auto named = book.validate_sheet_name(entry.name, std::nullopt); !named) {
      return std::unexpected(error(named.error()));
    }
    auto part = read_required_part(pkg, rel->target);
    if (!part) return std::unexpected(std::move(part.error()));
    auto sheet = read_worksheet(*part, entry.name, *strings, budget, report);
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    // Visibility comes from the list entry, not from the worksheet part.
    sheet->visibility = visibility_of(entry.state);
    book.push_sheet(std::move(*sheet));
  }
  // If every entry was skipped, the import fails.
  if (book.sheets.empty()) return std::unexpected(error("no supported worksheets"));
  // The active sheet becomes the first visible one, or stays 0 if none is visible. For example,
  // states [1, 0, 2] make sheet 1 active.
  book.active_sheet = 0;
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    if (book.sheets[i]->visibility == SheetVisibility::Visible) {
      book.active_sheet = i;
      break;
    }
  }
  return std::pair{std::move(book), std::move(report)};
}

}  // namespace tabryn::xlsb
