// Data validation rules, comparison operators and the thresholds of colour scales, data bars and
// icon sets, as a worksheet holds them.
#pragma once

#include <optional>
#include <string_view>

#include "tabryn/model/cond_format.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn::xlsx {

// A `dataValidation` element; nothing when no range in its `sqref` reads.
std::optional<Validation> read_validation(const XmlElement& element);
// "between" ... "lessThanOrEqual"; anything else or nothing is Between.
CfOperator parse_cf_operator(std::optional<std::string_view> name);
// A threshold from `type` and `val`; a number kind whose value is no finite number is a formula.
CfValueKind read_cf_threshold(const XmlElement& element);
// A `cfvo` element; one without `val` but with an `f` child reads that child's text as `val`.
CfValueKind read_cfvo(const XmlElement& element);

}  // namespace tabryn::xlsx
