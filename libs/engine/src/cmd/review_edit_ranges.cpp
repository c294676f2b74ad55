// Allowed edit ranges: listing, adding, changing and deleting the ranges of a sheet that stay
// editable under protection, and unlocking a passworded one for as long as the document is open.
#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/review_commands.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/commit_checks.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/edit_ranges.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::review {

namespace {

// The command id that `invalid` attaches to parameter errors, so each one names
// review.allowEditRanges.
constexpr std::string_view kEditRangesId = "review.allowEditRanges";
// Returned for add, modify and delete on a protected sheet; list and unlock still run under
// protection.
constexpr std::string_view kSheetProtected = "Unprotect the sheet to change its edit ranges.";

// Wraps a message as an invalid-parameters error of this command, as opposed to the plain message
// errors used elsewhere in this file.
CmdError invalid(std::string message) { return CmdError::invalid_params_with(kEditRangesId, std::move(message)); }

// A title parameter: a JSON string trimmed of white space; empty counts as absent.
std::optional<std::string> title_param(const nlohmann::json& p, std::string_view key) {
  auto text = params::get_str(p, key);
  if (!text) return std::nullopt;
  // Trimming makes "  Budget " and "Budget" the same title, and a title of only spaces counts as
  // absent.
  std::string trimmed(core::trim_white_space(*text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Joins the A1 text of every rectangle with commas and no spaces, so two rectangles give
// "A1:B2,D4:D6". A range with no rectangles gives the empty string.
std::string format_range_list(const EditRange& range) {
  std::string out;
  for (const RangeRef& r : range.ranges) {
    if (!out.empty()) out += ',';
    out += r.fmt_a1();
  }
  return out;
}

}  // namespace

// Tries Range1, Range2, … and returns the first that no existing range uses, ignoring ASCII case.
// Existing titles "range1" and "Range3" give "Range2". Passing `ranges.size()` as the index skips
// no entry, so every range is checked.
std::string next_range_title(const std::vector<EditRange>& ranges) {
  for (size_t n = 1;; ++n) {
    std::string title = fmt::format("Range{}", n);
    if (!title_taken_by_other(ranges, ranges.size(), title)) return title;
  }
}

// Compares titles ignoring ASCII case and skips the entry at `index`. Modify passes the range's
// own index, so keeping or re-casing its own title is not a clash; `index == ranges.size()` skips
// nothing, which is how new ranges are checked.
bool title_taken_by_other(const std::vector<EditRange>& ranges, size_t index, std::string_view title) {
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (i != index && core::ascii_iequals(ranges[i].title, title)) return true;
  }
  return false;
}

// Builds one object per range in the sheet's order. The password is reported only as a flag, never
// the hash, and `unlocked` is decided by `commit::edit_range_unlocked` against the document's list
// of unlocked ranges.
nlohmann::json edit_ranges_json(const Document& doc, const Sheet& sheet) {
  nlohmann::json out = nlohmann::json::array();
  for (const EditRange& r : sheet.edit_ranges) {
    out.push_back({{"password", r.password.has_value()},
                   {"range", format_range_list(r)},
                   {"title", r.title},
                   {"unlocked", commit::edit_range_unlocked(sheet, r, doc.unlocked_ranges)}});
  }
  return out;
}

RunResult allow_edit_ranges(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto index = params::resolve_sheet(engine, p);
  if (!index) return std::unexpected(std::move(index.error()));
  Document* doc = engine.active_document();
  const Sheet* sheet = doc->book->sheet(*index);
  if (!sheet) return std::unexpected(CmdError::no_workbook());

  // With no action given, the command lists.
  const std::string action = params::get_str(p, "action").value_or("list");
  const std::optional<std::string> title = title_param(p, "title");
  const bool edits = action == "add" || action == "modify" || action == "delete";
  if (!edits && action != "list" && action != "unlock") {
    return std::unexpected(invalid(fmt::format("unknown action `{}`", action)));
  }
  // Only add, modify and delete are refused on a protected sheet; an unknown action has already
  // been rejected above.
  if (edits && sheet->protection) return std::unexpected(CmdError::message(std::string(kSheetProtected)));
  // Re-reads the active document and the sheet through the engine instead of reusing `sheet`,
  // which was taken before any commit. Every action that succeeds ends by returning this fresh
  // list.
  const auto answer = [&]() -> RunResult {
    const Document* now = engine.active_document();
    return edit_ranges_json(*now, *now->book->sheet(*index));
  };
  if (action == "list") return answer();

  // The replacement of the range at `at` (or an appended one at the end), committed.
  const auto store = [&](size_t at, std::optional<EditRange> range) -> std::expected<void, CmdError> {
    return engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
      auto s = tx.sheet_mut(*index);
      if (!s) return std::unexpected(std::move(s.error()));
      std::vector<EditRange>& list = (*s)->edit_ranges;
      if (!range) list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
      else if (at == list.size()) list.push_back(std::move(*range));
      else list[at] = std::move(*range);
      return {};
    });
  };

  if (action == "add") {
    EditRange range;
    // With no title given, the next free RangeN is used. The argument of `value_or` is evaluated
    // in every case, so `next_range_title` runs even when a title was given.
    range.title = title.value_or(next_range_title(sheet->edit_ranges));
    // Only a caller's title can clash here; a generated one never does.
    if (title_taken_by_other(sheet->edit_ranges, sheet->edit_ranges.size(), range.title)) {
      return std::unexpected(invalid(fmt::format("a range titled `{}` already exists", range.title)));
    }
    auto rects = params::resolve_range(engine, p);
    if (!rects) return std::unexpected(std::move(rects.error()));
    range.ranges = std::move(*rects);
    // An empty password adds the range without one. Only the salted hash is stored, never the
    // text.
    if (auto pw = params::get_str(p, "password"); pw && !pw->empty()) {
      auto hash = hash_password_fresh_salt(*pw);
      if (!hash) return std::unexpected(std::move(hash.error()));
      range.password = std::move(*hash);
    }
    // Passing the old size as `at` makes `store` append.
    if (auto done = store(sheet->edit_ranges.size(), std::move(range)); !done) return std::unexpected(done.error());
    return answer();
  }

  // Looks the range up by title; with no title given, the lookup receives nullopt and its own
  // rules pick the range or fail.
  auto found = ::tabryn::review::find_edit_range(*sheet, title ? std::optional<std::string_view>(*title) : std::nullopt);
  if (!found) return std::unexpected(std::move(found.error()));
  // `current` refers into the sheet as it was before this command; each branch below reads it
  // before `store` runs.
  const EditRange& current = sheet->edit_ranges[*found];

  if (action == "delete") {
    if (auto done = store(*found, std::nullopt); !done) return std::unexpected(done.error());
    return answer();
  }

  // Unlock only adds to the document's list of unlocked ranges and commits nothing to the
  // workbook. A range without a password is returned as it is.
  if (action == "unlock") {
    if (!current.password) return answer();
    // A missing password is checked as the empty text; a wrong one fails with the message from
    // `check_password`.
    if (auto ok = check_password(current.check_password(params::get_str(p, "password").value_or(""))); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    // The unlock is tied to the hash it was checked against: a range given another password, or
    // deleted and added again under the same title, is locked again.
    UnlockedEditRange pair{sheet->name, current.title, *current.password};
    auto& list = doc->unlocked_ranges;
    // Unlocking the same range twice keeps a single entry.
    if (std::find(list.begin(), list.end(), pair) == list.end()) list.push_back(std::move(pair));
    return answer();
  }

  // modify
  EditRange range = current;
  // A blank or absent `newTitle` leaves the title unchanged.
  if (auto renamed = title_param(p, "newTitle")) {
    if (title_taken_by_other(sheet->edit_ranges, *found, *renamed)) {
      return std::unexpected(invalid(fmt::format("a range titled `{}` already exists", *renamed)));
    }
    range.title = *renamed;
  }
  // An absent password keeps the current one, an empty string removes it, and any other text
  // replaces it with a freshly salted hash.
  if (auto pw = params::get_str(p, "password")) {
    if (pw->empty()) {
      range.password.reset();
    } else {
      auto hash = hash_password_fresh_salt(*pw);
      if (!hash) return std::unexpected(std::move(hash.error()));
      range.password = std::move(*hash);
    }
  }
  // The rectangles are resolved again only when the `range` key is present.
  if (params::get(p, "range")) {
    auto rects = params::resolve_range(engine, p);
    if (!rects) return std::unexpected(std::move(rects.error()));
    range.ranges = std::move(*rects);
  }
  if (auto done = store(*found, std::move(range)); !done) return std::unexpected(done.error());
  return answer();
}

}  // namespace tabryn::cmd::review
