// Putting any cell value through a number format: what a cell shows, and the TEXT function.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tabryn/core/value.h"
#include "tabryn/numfmt/number_format.h"
#include "tabryn/numfmt/render.h"

namespace tabryn::numfmt {

// Numbers go through the format; texts through its text section when it has one, else unchanged;
// truth values show "TRUE"/"FALSE", errors their text, an infinite or NaN number "#NUM!"; an array
// shows its first element. Never fails.
Rendered format_value(const Value& value, const NumberFormat& format, DateSystem date_system);

// The TEXT worksheet function. An empty code gives the empty text; a code over 255 characters, a
// number a date or time section cannot show and an array inside an array give #VALUE!; an infinite
// or NaN number #NUM!; an error value itself. A text that reads as a number is formatted as that
// number. Only the text is returned: no colour, no fill character.
std::expected<std::string, CellError> text_function(const Value& value, std::string_view code,
                                                    DateSystem date_system);

}  // namespace tabryn::numfmt
