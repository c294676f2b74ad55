// References inside formulas: cell addresses with their "$" markers, sheet qualifiers, A1 references
// of four kinds and structured (table) references.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/cell_ref.h"

namespace tabryn {

struct StructuralEdit;

// One corner of a reference: 0-based row (0..1048575) and column (0..16383), and whether each was
// written with "$".
struct CellAddr {
  uint32_t row = 0;
  uint32_t col = 0;
  bool row_abs = false;
  bool col_abs = false;
  bool operator==(const CellAddr&) const = default;
};

// The sheet part of a reference: none (the formula's own sheet), one sheet, or a 3-D span of sheets.
// Names are held as written, unquoted, with doubled apostrophes already reduced. Copies share the
// name storage.
class SheetQualifier {
 public:
  enum class Kind : uint8_t { None, Single, Span };

  SheetQualifier() noexcept = default;
  SheetQualifier(const SheetQualifier& o) noexcept;
  SheetQualifier(SheetQualifier&& o) noexcept : names_(o.names_) { o.names_ = nullptr; }
  SheetQualifier& operator=(const SheetQualifier& o) noexcept;
  SheetQualifier& operator=(SheetQualifier&& o) noexcept;
  ~SheetQualifier();

  static SheetQualifier single(std::string_view name);
  static SheetQualifier span(std::string_view first, std::string_view last);

  Kind kind() const noexcept { return names_ ? names_->kind : Kind::None; }
  bool is_none() const noexcept { return kind() == Kind::None; }
  bool is_single() const noexcept { return kind() == Kind::Single; }
  bool is_span() const noexcept { return kind() == Kind::Span; }
  // Single: the sheet; Span: the first sheet; None: empty.
  std::string_view first() const noexcept;
  // Span: the last sheet; otherwise empty.
  std::string_view last() const noexcept;

  bool operator==(const SheetQualifier& o) const noexcept;

 private:
  // The kind and names in one reference-counted block, so a qualifier (and with it every Reference in
  // a formula tree) costs a single pointer; none at all for the usual unqualified reference.
  struct Names {
    mutable std::atomic<size_t> refs{1};
    Kind kind = Kind::None;
    std::string first;
    std::string last;
  };
  void release() noexcept;

  const Names* names_ = nullptr;
};

enum class RefKind : uint8_t { Cell, Area, Rows, Cols };

// An A1 reference as written. The two corner fields carry every kind:
//   Cell: `first` is the cell (`second` unused, zero);
//   Area: `first` and `second` are the corners in the order written (not normalised: B5:A1 keeps B5 first);
//   Rows: `first.row`/`first.row_abs` is the first row, `second.row`/`second.row_abs` the last (columns zero);
//   Cols: `first.col`/`first.col_abs` is the first column, `second.col`/`second.col_abs` the last (rows zero).
// Equality compares only the fields that the kind uses.
struct Reference {
  SheetQualifier sheet;
  RefKind kind = RefKind::Cell;
  CellAddr first;
  CellAddr second;

  static Reference cell(CellAddr c, SheetQualifier q = {});
  static Reference area(CellAddr a, CellAddr b, SheetQualifier q = {});
  static Reference rows(uint32_t first_row, uint32_t last_row, bool first_abs, bool last_abs,
                        SheetQualifier q = {});
  static Reference cols(uint32_t first_col, uint32_t last_col, bool first_abs, bool last_abs,
                        SheetQualifier q = {});

  // The rectangle covered, ignoring the sheet: corners ordered; whole rows span every column and whole
  // columns every row.
  RangeRef bounds() const noexcept;
  // True when every index the reference holds is marked "$".
  bool fully_absolute() const noexcept;
  // Sheet prefix and body in A1 notation; `separator` goes between the two ends (":" normally, a trim
  // operator inside a trim construct). Indexes beyond the sheet are written by the same rules.
  std::string write_a1(std::string_view separator = ":") const;
  void append_a1(std::string& out, std::string_view separator = ":") const;
  // The reference after a structural edit of its sheet, or none when the edit destroys it. The sheet
  // qualifier is kept (except for a move to another sheet) and every "$" flag stays in place.
  std::optional<Reference> adjust(const StructuralEdit& edit) const;

  bool operator==(const Reference& o) const noexcept;
};

// Parts of a table named by a structured reference.
enum class TableItem : uint8_t { All, Data, Headers, Totals, ThisRow };

// A table reference: "Sales[Amount]", "Sales[[#Headers],[Jan]:[Mar]]", "[@Qty]".
struct StructRef {
  std::string table;                 // as written before "["; empty inside a table ("[@Qty]")
  std::vector<TableItem> items;      // in the order written, repeats kept
  std::optional<std::string> first_column;  // escapes removed
  std::optional<std::string> last_column;   // only when two columns are named

  // The reference text. With `this_row_shorthand` a lone "#This Row" item is written "@" ("[@Qty]",
  // "[@]"); without it the item is written out in full (what workbook files store).
  std::string write_text(bool this_row_shorthand) const;
  void append_text(std::string& out, bool this_row_shorthand) const;

  bool operator==(const StructRef&) const = default;
};

}  // namespace tabryn
