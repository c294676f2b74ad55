// Small writers of worksheet pieces that the part writers place inside their own elements: the
// autoFilter element, condition thresholds, validation formulas, formula string literals and the
// column names of a table. None writes a part and none fails.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/model/cond_format.h"
#include "tabryn/model/names.h"
#include "tabryn/model/style.h"

namespace tabryn::xlsx {

// The whole autoFilter element over `range`: empty (`<autoFilter ref=".."/>`) without criteria,
// else one filterColumn per entry in list order. Colour filters intern their differential format
// into `dxfs` (a solid fill, or a font colour), so equal filters share one dxfId across the save.
// A custom condition whose operator is not one of "<", "<=", ">", ">=", "<>" (after trimming) is
// written as an equality test.
std::string write_auto_filter(const RangeRef& range, std::span<const FilterEntry> criteria, std::vector<Style>& dxfs);

// One classic `cfvo` element: `<cfvo type="num" val="50"/>`; Min and Max carry no value, a
// formula is written in file form.
std::string write_cfvo(const CfValueKind& value);
// One extension threshold: `<x14:cfvo type="num"><xm:f>50</xm:f></x14:cfvo>`; Min and Max are empty.
std::string write_x14_cfvo(const CfValueKind& value);

// The element text of a validation's formula1 or formula2. The trimmed text is a literal when it
// begins with a double quote (escaped, not converted); otherwise one leading "=" is dropped and
// the rest is converted to file form.
std::string write_validation_formula(std::string_view text);

// The text as a formula string literal: `say "hi"` gives `"say ""hi"""`.
std::string quote_formula_text(std::string_view text);

// One column name per column of the table's range, left to right (see table_column_names of the
// shared rules): the model's name when not blank, else "Column{k}", made unique ignoring case.
std::vector<std::string> table_column_names(const Table& table);

}  // namespace tabryn::xlsx
