// Protection hashes and autofilters as a worksheet or the workbook part holds them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tabryn/model/names.h"
#include "tabryn/model/password_hash.h"
#include "tabryn/xlsx/read_context.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn::xlsx {

// The attribute name with a prefix: "workbook" and "hashValue" give "workbookHashValue"; an empty
// prefix gives the name unchanged.
std::string protection_attr_name(std::string_view prefix, std::string_view name);

// An iterated hash when `algorithmName` or `hashValue` is present, else the legacy 16-bit
// `password` verifier (an unreadable one gives an empty iterated hash), else nothing.
std::optional<PasswordHash> read_protection_hash(const XmlElement& element, std::string_view prefix);

// An `autoFilter` element: its range and the criteria of its filter columns; nothing without a
// readable `ref`. Date filters are reported and skipped.
std::optional<AutoFilter> read_auto_filter(XlsxReadContext& context, const XmlElement& element);

}  // namespace tabryn::xlsx
