// The legacy (BIFF8) formula decoder: a reverse-Polish token stream with its trailing extra bytes
// becomes one expression tree, or a short reason (shown to the user inside a sentence) when the
// formula uses something the decoder does not model. It never guesses.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/xlsx/legacy_formula_strings.h"

namespace tabryn {
class Expr;
}

namespace tabryn::xls {

// One SUPBOOK record of the globals.
struct Supbook {
  std::vector<std::string> extern_names;  // EXTERNNAME texts that followed it
  bool is_self = false;                   // the workbook itself
  bool is_addin = false;                  // the add-in functions link
};

// What the workbook globals lend the decoder. `links` holds the sheet names (sheet records in file
// order), the XTI entries and, per SUPBOOK, whether it is the workbook itself.
struct FormulaContext {
  ExternSheetTables links;
  std::vector<std::string> name_texts;  // NAME records in file order; name indexes are 1-based
  std::vector<bool> failing_names;      // per NAME record: its own formula does not decode
  std::vector<Supbook> supbooks;
};

inline constexpr uint8_t kVariableArgs = 0xFF;

struct FunctionEntry {
  std::string_view name;
  uint16_t number = 0;
  uint8_t arg_count = kVariableArgs;  // 0 to 4, or kVariableArgs
};

// The built-in function table, 372 rows sorted by number (0 to 379; eight numbers have no row).
std::span<const FunctionEntry> functions();
const FunctionEntry* function_by_number(uint16_t number);

inline constexpr size_t kMaxFormulaBytes = 16384;
inline constexpr size_t kMaxFormulaStack = 16384;
inline constexpr uint32_t kMaxFormulaDepth = 256;

// Decodes one formula at (base_row, base_col) (the cell holding it; 0, 0 for defined names, where
// `name_context` is set). The extra bytes are consumed in token order by array constants and area lists.
std::expected<Expr, std::string> decode_formula(std::span<const uint8_t> tokens, std::span<const uint8_t> extra,
                                                uint32_t base_row, uint32_t base_col, bool name_context,
                                                const FormulaContext& context);

}  // namespace tabryn::xls
