// Sheet protection and the ranges that stay editable under it. Passwords are held only as hashes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/model/password_hash.h"

namespace tabryn {

// A sheet is protected exactly when its `protection` is present. The flags say what users may still
// do; a new protection from the commands sets both selection flags.
struct SheetProtection {
  std::optional<PasswordHash> password;  // absent: protected without a password
  // The older form: a 64-bit FNV-1a hash of the password's UTF-8 bytes from this program's own
  // offset basis (`password::legacy_fnv64`); absent in protections made now.
  std::optional<uint64_t> password_hash;
  bool select_locked = false;
  bool select_unlocked = false;
  bool format_cells = false;
  bool format_columns = false;
  bool format_rows = false;
  bool insert_columns = false;
  bool insert_rows = false;
  bool delete_columns = false;
  bool delete_rows = false;
  bool sort = false;
  bool autofilter = false;
  bool operator==(const SheetProtection&) const = default;

  // Whether `pw` unprotects the sheet: `password` is checked when present (the older hash is then
  // ignored), else `password_hash`, else any password passes. Errors are those of
  // PasswordHash::verify.
  std::expected<bool, std::string> check_password(std::string_view pw) const;
};

// Cells that may be edited on a protected sheet. Whether a passworded range has been unlocked is
// state of the running program, never stored.
struct EditRange {
  std::string title;  // how the commands address it
  std::vector<RangeRef> ranges;
  std::optional<PasswordHash> password;  // absent: editable without one
  std::optional<std::string> security_descriptor;  // carried unchanged from a package
  bool operator==(const EditRange&) const = default;

  // Whether `pw` unlocks the range; a range without a password needs none.
  std::expected<bool, std::string> check_password(std::string_view pw) const;
};

namespace password {
// Offset basis of the older 64-bit protection hash; fixed for every workbook, so files saved with
// it stay checkable.
inline constexpr uint64_t kLegacyFnvOffsetBasis = 0x54616272796e5057ull;
inline constexpr uint64_t kFnv64Prime = 0x100000001b3ull;
// FNV-1a over the UTF-8 bytes of `pw` from kLegacyFnvOffsetBasis.
uint64_t legacy_fnv64(std::string_view pw) noexcept;
}  // namespace password

}  // namespace tabryn
