// Workbook construction, copy-on-write access to sheets, sheet names and workbook-wide lookups.
#include "tabryn/model/workbook.h"

#include <array>

#include "tabryn/core/cow.h"
#include "tabryn/core/text.h"

namespace tabryn {

Workbook::Workbook() = default;
Workbook::Workbook(const Workbook&) = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(const Workbook&) = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

// A fresh workbook always holds exactly one sheet, named Sheet1.
Workbook Workbook::make() {
  Workbook wb;
  wb.push_sheet(Sheet::make("Sheet1"));
  return wb;
}

Sheet* Workbook::sheet_mut(size_t index) {
  // An index past the last sheet gives a null pointer.
  if (index >= sheets.size()) return nullptr;
  // Nothing in the model hands out weak references to sheets, so the strong count alone decides
  // between keeping the record and copying it.
  return &make_mut(sheets[index]);
}

// Null entries are skipped and names are matched case-insensitively in ASCII. The first match
// wins.
std::optional<size_t> find_sheet(std::span<const SheetRef> sheets, std::string_view name) noexcept {
  for (size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i] && core::ascii_iequals(sheets[i]->name, name)) return i;
  }
  return std::nullopt;
}

// Returns the smallest free SheetN. For example, with Sheet1 and Sheet3 present, it returns
// Sheet2.
std::string Workbook::next_sheet_name() const {
  for (size_t n = 1;; ++n) {
    std::string candidate = "Sheet" + std::to_string(n);
    if (!sheet_index(candidate)) return candidate;
  }
}

// Checks run in a fixed order and the first failure's message is returned. Length is counted in
// UTF-8 scalars, not bytes. A name already held by the sheet at index keep is allowed, so renaming
// a sheet to itself, or changing only its case, passes.
std::expected<void, std::string> Workbook::validate_sheet_name(std::string_view name,
                                                               std::optional<size_t> keep) const {
  size_t chars = core::utf8_scalar_count(name);
  if (chars == 0) return std::unexpected("A sheet name can't be blank.");
  if (chars > kMaxSheetNameChars) {
    return std::unexpected("A sheet name can't be longer than 31 characters.");
  }
  if (name.find_first_of(":\\/?*[]") != std::string_view::npos) {
    return std::unexpected("A sheet name can't contain any of these characters: : \\ / ? * [ ]");
  }
  // Both ends are read only after the blank check, so the name is never empty here.
  if (name.front() == '\'' || name.back() == '\'') {
    return std::unexpected("A sheet name can't begin or end with an apostrophe.");
  }
  // The reserved name is refused in any ASCII case, for example history or HISTORY.
  if (core::ascii_iequals(name, "History")) return std::unexpected("\"History\" is a reserved name.");
  if (auto found = sheet_index(name); found && found != keep) {
    return std::unexpected("That name is already taken. Try a different one.");
  }
  return {};
}

// A name scoped to the given sheet wins over a workbook-wide name with the same text. Both are
// matched case-insensitively.
const DefinedName* Workbook::find_defined_name(std::string_view name, size_t sheet) const noexcept {
  for (const DefinedName& n : names) {
    if (n.scope == sheet && core::ascii_iequals(n.name, name)) return &n;
  }
  for (const DefinedName& n : names) {
    if (!n.scope && core::ascii_iequals(n.name, name)) return &n;
  }
  return nullptr;
}

// Sheets are searched in order and the first match gives its sheet index and its table index
// within that sheet.
std::optional<std::pair<size_t, size_t>> Workbook::find_table(std::string_view name) const noexcept {
  for (size_t s = 0; s < sheets.size(); ++s) {
    const auto& tables = sheets[s]->tables;
    for (size_t t = 0; t < tables.size(); ++t) {
      if (core::ascii_iequals(tables[t].name, name)) return std::pair{s, t};
    }
  }
  return std::nullopt;
}

}  // namespace tabryn
