// Helpers of the formula printer that other places use directly: sheet-name quoting and column-name
// escaping. The printer itself is Expr::write_text.
#pragma once

#include <string>
#include <string_view>

#include "tabryn/formula/reference.h"

namespace tabryn::formula {

// Whether a sheet name must be quoted before "!": empty, starting with a digit, holding anything but
// letters, digits, "." and "_", reading as a cell address, or TRUE/FALSE.
bool needs_sheet_quotes(std::string_view name);
// The name as it goes before "!": bare, or quoted with its apostrophes doubled.
std::string quote_sheet_name(std::string_view name);
// The text written in front of a reference ("Sheet1!", "'My Sheet'!", "Jan:Mar!"); empty for none.
std::string sheet_prefix(const SheetQualifier& q);
void append_sheet_prefix(std::string& out, const SheetQualifier& q);
// A table column name escaped for use inside brackets: "'" doubled, then "[", "]" and "#" each get "'".
std::string escape_column_name(std::string_view name);

}  // namespace tabryn::formula
