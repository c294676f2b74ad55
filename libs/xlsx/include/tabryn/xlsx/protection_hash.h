// The attributes that carry a protection password's hash in workbook and worksheet parts.
#pragma once

#include <string>
#include <string_view>

namespace tabryn {
struct PasswordHash;
}

namespace tabryn::xlsx {

// Each attribute preceded by a blank: ` password="ABCD"` for a legacy verifier, else
// ` algorithmName=".." hashValue=".." saltValue=".." spinCount="n"`. With a prefix every name is the
// prefix and the name with its first letter upper-cased (` workbookPassword=".."`).
std::string write_protection_hash(const PasswordHash& hash, std::string_view prefix);

}  // namespace tabryn::xlsx
