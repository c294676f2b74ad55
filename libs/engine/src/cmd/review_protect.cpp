// Sheet and workbook-structure protection: storing and removing the protection records, with the
// password kept only as a salted iterated hash.
#include <nlohmann/json.hpp>

#include "cmd/review_commands.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::review {

namespace {

// The error returned when verification succeeds but the password does not match.
constexpr std::string_view kWrongPassword = "The password you supplied is not correct.";
// `protect_sheet` refuses to replace a protection that carries a password in either of its two
// fields.
constexpr std::string_view kSheetHasPassword =
    "The sheet is protected with a password. Unprotect it first (Review \xE2\x80\xBA Unprotect Sheet).";

// A password to set: only a non-empty JSON string counts; anything else protects without one.
std::optional<std::string> new_password(const nlohmann::json& p) {
  // An empty string is treated the same as a missing password.
  auto pw = params::get_str(p, "password");
  if (!pw || pw->empty()) return std::nullopt;
  return pw;
}

// A password to check: a JSON string, else the empty text.
std::string given_password(const nlohmann::json& p) { return params::get_str(p, "password").value_or(""); }

// A missing key, or one that `params::get_bool` cannot read, gives false.
bool flag(const nlohmann::json& p, std::string_view key) { return params::get_bool(p, key).value_or(false); }

}  // namespace

// A new salt is made on each call, so hashing the same password twice gives two different hashes.
// The hashing error text becomes a message error.
std::expected<PasswordHash, CmdError> hash_password_fresh_salt(std::string_view password) {
  auto hash = PasswordHash::new_salted(password);
  if (!hash) return std::unexpected(CmdError::message(std::move(hash.error())));
  return std::move(*hash);
}

// Maps the three outcomes of a verification: an error passes its text on, false gives
// kWrongPassword, and true succeeds.
std::expected<void, CmdError> check_password(const std::expected<bool, std::string>& verdict) {
  if (!verdict) return std::unexpected(CmdError::message(verdict.error()));
  if (!*verdict) return std::unexpected(CmdError::message(std::string(kWrongPassword)));
  return {};
}

// Builds a new record instead of editing the old one, so a protection without a password is
// replaced in full. Selecting locked and unlocked cells is always allowed; each other permission
// is off unless its flag is true.
RunResult protect_sheet(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto index = params::resolve_sheet(engine, p);
  if (!index) return std::unexpected(std::move(index.error()));
  const Sheet* sheet = engine.active_document()->book->sheet(*index);
  if (!sheet) return std::unexpected(CmdError::no_workbook());
  // Checks both `password` and `password_hash`, so either one blocks re-protection until the sheet
  // is unprotected.
  if (sheet->protection && (sheet->protection->password || sheet->protection->password_hash)) {
    return std::unexpected(CmdError::message(std::string(kSheetHasPassword)));
  }
  SheetProtection record;
  record.select_locked = true;
  record.select_unlocked = true;
  record.format_cells = flag(p, "formatCells");
  record.format_columns = flag(p, "formatColumns");
  record.format_rows = flag(p, "formatRows");
  record.insert_columns = flag(p, "insertColumns");
  record.insert_rows = flag(p, "insertRows");
  record.delete_columns = flag(p, "deleteColumns");
  record.delete_rows = flag(p, "deleteRows");
  record.sort = flag(p, "sort");
  record.autofilter = flag(p, "autofilter");
  if (auto pw = new_password(p)) {
    auto hash = hash_password_fresh_salt(*pw);
    if (!hash) return std::unexpected(std::move(hash.error()));
    record.password = std::move(*hash);
  }
  // The record is written inside the commit through the transaction's mutable sheet.
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(*index);
    if (!s) return std::unexpected(std::move(s.error()));
    (*s)->protection = std::move(record);
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  // Success returns JSON null.
  return nlohmann::json();
}

// On a protected sheet the given password, or the empty text, goes through
// `SheetProtection::check_password`; what it accepts when the record has no password is decided
// there. An unprotected sheet still runs the commit that clears protection.
RunResult unprotect_sheet(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto index = params::resolve_sheet(engine, p);
  if (!index) return std::unexpected(std::move(index.error()));
  const Sheet* sheet = engine.active_document()->book->sheet(*index);
  if (!sheet) return std::unexpected(CmdError::no_workbook());
  if (sheet->protection) {
    if (auto ok = check_password(sheet->protection->check_password(given_password(p))); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(*index);
    if (!s) return std::unexpected(std::move(s.error()));
    (*s)->protection.reset();
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json();
}

// Without `on`, the command toggles structure protection. An explicit `on` equal to the current
// state returns at once, with no commit and no password check.
RunResult protect_workbook(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const bool current = doc->book->protected_structure;
  const std::optional<bool> on = params::get_bool(p, "on");
  const bool target = on.value_or(!current);
  // For example, `on: true` while the structure is already protected returns {"on": true} and
  // keeps the existing password.
  if (on && *on == current) return nlohmann::json{{"on", current}};

  std::optional<PasswordHash> hash;
  // Turning protection on hashes an optional new password; turning it off verifies the existing
  // password, if there is one.
  if (target) {
    if (auto pw = new_password(p)) {
      auto made = hash_password_fresh_salt(*pw);
      if (!made) return std::unexpected(std::move(made.error()));
      hash = std::move(*made);
    }
  } else if (doc->book->structure_password) {
    if (auto ok = check_password(doc->book->structure_password->verify(given_password(p))); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    tx.book.protected_structure = target;
    // `hash` stays empty when turning protection off, or when turning it on without a password, so
    // in both cases the stored password is cleared.
    tx.book.structure_password = std::move(hash);
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json{{"on", target}};
}

}  // namespace tabryn::cmd::review
