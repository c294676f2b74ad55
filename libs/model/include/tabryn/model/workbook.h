// The workbook: its sheets (shared, copied on write), names, styles, theme and settings, with the
// workbook-wide lookups and sheet-name rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/core/date.h"
#include "tabryn/model/color.h"
#include "tabryn/model/names.h"
#include "tabryn/model/passthrough.h"
#include "tabryn/model/password_hash.h"
#include "tabryn/model/shared_bytes.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/style.h"
#include "tabryn/model/workbook_settings.h"

namespace tabryn {

class Expr;
struct StructuralEdit;

using SheetRef = std::shared_ptr<const Sheet>;

// Longest sheet name, in Unicode scalar values.
inline constexpr size_t kMaxSheetNameChars = 31;

// The first sheet of `sheets` whose name equals `name` under ASCII case folding (null entries skipped):
// the one lookup by name for the workbook and for views of its sheet list.
std::optional<size_t> find_sheet(std::span<const SheetRef> sheets, std::string_view name) noexcept;

struct Workbook {
  // ---- fields, in their stored order ----
  std::vector<SheetRef> sheets;  // tab order; shared with copies until written
  std::vector<DefinedName> names;
  StyleTable styles = StyleTable::make_default();
  Theme theme = Theme::make_default();
  DateSystem date_system = DateSystem::D1900;
  CalcSettings calc;
  size_t active_sheet = 0;
  DocProps props;
  bool protected_structure = false;
  std::optional<PasswordHash> structure_password;
  std::vector<std::vector<std::string>> custom_lists;
  std::vector<std::pair<std::string, Style>> cell_styles;
  std::optional<SharedBytes> vba_project;  // kept verbatim, never run
  std::optional<uint8_t> csv_delimiter;
  std::optional<std::string> source_path;  // absolute path of the file it was opened from; not saved
  PassthroughRef passthrough;                         // not saved; shared by copies

  // Out of line for the same reason as Sheet's: one copy of the member-wise code for the whole program.
  Workbook();
  Workbook(const Workbook&);
  Workbook(Workbook&&) noexcept;
  Workbook& operator=(const Workbook&);
  Workbook& operator=(Workbook&&) noexcept;
  ~Workbook();

  // A new workbook with one sheet "Sheet1", the default styles and theme.
  static Workbook make();

  // Read access to the sheet at `index`, or null.
  const Sheet* sheet(size_t index) const noexcept {
    return index < sheets.size() ? sheets[index].get() : nullptr;
  }
  // Write access to the sheet at `index`, or null past the end. A sheet shared with another copy
  // of the workbook is copied first (its bands stay shared); an unshared one is changed in place.
  Sheet* sheet_mut(size_t index);
  // Appends a sheet (taking it over).
  void push_sheet(Sheet s) { sheets.push_back(std::make_shared<const Sheet>(std::move(s))); }

  // The first sheet whose name equals `name` under ASCII case folding.
  std::optional<size_t> sheet_index(std::string_view name) const noexcept { return find_sheet(sheets, name); }
  // "Sheet" and the smallest n >= 1 such that no sheet has that name.
  std::string next_sheet_name() const;
  // Nothing on success, else the user's message. `keep` is the sheet being renamed (it may keep its
  // own name).
  std::expected<void, std::string> validate_sheet_name(std::string_view name,
                                                       std::optional<size_t> keep) const;
  // The name scoped to `sheet` first, else the workbook-level one.
  const DefinedName* find_defined_name(std::string_view name, size_t sheet) const noexcept;
  // (sheet index, table index) of the first table with that name.
  std::optional<std::pair<size_t, size_t>> find_table(std::string_view name) const noexcept;
  // 1 + the largest id of all sheets' charts, images, shapes, tables and slicers; 1 when none.
  uint32_t next_object_id() const;

  // The names whose formulas are LAMBDAs, in list order.
  std::vector<std::string> lambda_names() const;
  // The expression with every call of a LAMBDA name respelt to the name's own letter case.
  Expr respell_lambda_calls(Expr e) const;
  // Respells the calls of LAMBDA names in every cell formula and every defined name. Sheets and
  // bands without a changed formula stay shared; unparsable formulas are left alone.
  void respell_all_lambda_calls();

  // Every cell formula and defined name follows a structural edit of the sheet named `sheet` (ASCII
  // case ignored): references into it are adjusted, destroyed ones become #REF!, and array ranges on
  // that sheet follow insertions and deletions (not moves). A formula is written only when its text
  // or array range changes, so sheets and bands without such a formula stay shared; unparsable
  // formulas and names are left alone. References in defined names match only when they name the
  // sheet. Never fails.
  void rewrite_formula_refs(std::string_view sheet, const StructuralEdit& edit);
  // The same for several edits of that sheet made one after the other (a column move: insert, move,
  // delete): each reference goes through every edit in order, and each formula is printed and
  // written once.
  void rewrite_formula_refs(std::string_view sheet, std::span<const StructuralEdit> edits);
};

}  // namespace tabryn
