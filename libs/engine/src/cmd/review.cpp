// The review commands (protection, edit ranges, comments, statistics, accessibility): their rows of
// the command table. The run functions live in the review_*.cpp files beside this one.
#include <array>

#include "cmd/families.h"
#include "cmd/review_commands.h"

namespace tabryn::cmd::review {

namespace {

using K = ParamKind;

// These paths are shared so that rows in the same submenu always name it the same way.
constexpr MenuPath kProtectMenu{"Review", "Protect"};
constexpr MenuPath kProofingMenu{"Review", "Proofing"};
constexpr MenuPath kAccessibilityMenu{"Review", "Accessibility"};
constexpr MenuPath kCommentsMenu{"Review", "Comments"};
constexpr MenuPath kNotesMenu{"Review", "Notes"};

// The shared sheet parameter goes first in the protect and unprotect lists but last in
// kAllowEditRanges.
constexpr ParamSpec kSheet = {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"};
// All ten permission flags default to false, so a protected sheet forbids each of these actions
// unless the caller turns it on.
constexpr ParamSpec kProtectSheet[] = {
    kSheet,
    {.name = "password", .kind = K::Text, .default_text = "none", .note = "never journalled"},
    {.name = "formatCells", .kind = K::Bool, .default_text = "false"},
    {.name = "formatColumns", .kind = K::Bool, .default_text = "false"},
    {.name = "formatRows", .kind = K::Bool, .default_text = "false"},
    {.name = "insertRows", .kind = K::Bool, .default_text = "false"},
    {.name = "insertColumns", .kind = K::Bool, .default_text = "false"},
    {.name = "deleteRows", .kind = K::Bool, .default_text = "false"},
    {.name = "deleteColumns", .kind = K::Bool, .default_text = "false"},
    {.name = "sort", .kind = K::Bool, .default_text = "false"},
    {.name = "autofilter", .kind = K::Bool, .default_text = "false"},
};
// Here the password defaults to empty rather than none, so unprotecting still checks against an
// empty password.
constexpr ParamSpec kUnprotectSheet[] = {
    kSheet,
    {.name = "password", .kind = K::Text, .default_text = "empty"},
};
// Leaving out on toggles structure protection instead of forcing it on.
constexpr ParamSpec kProtectWorkbook[] = {
    {.name = "on", .kind = K::Bool, .default_text = "the opposite of the current state"},
    {.name = "password", .kind = K::Text, .default_text = "none"},
};
// The action selects the operation; on add, an omitted title becomes the first unused Range1,
// Range2, ... (see next_range_title). The range may hold several A1 ranges separated by commas.
constexpr ParamSpec kAllowEditRanges[] = {
    {.name = "action", .kind = K::Text, .default_text = "list", .note = "list, add, modify, delete or unlock"},
    {.name = "title", .kind = K::Text, .default_text = "Range1, Range2, ... on add"},
    {.name = "range", .kind = K::Range, .default_text = "the selection", .note = "A1 ranges separated by commas"},
    {.name = "password", .kind = K::Text, .default_text = "none"},
    {.name = "newTitle", .kind = K::Text, .default_text = "unchanged"},
    kSheet,
};
// Shared by Show Comments and Show All Notes; leaving out on flips the flag (see toggled in
// review_comments.cpp).
constexpr ParamSpec kOnOff[] = {{.name = "on", .kind = K::Bool, .default_text = "the opposite of the current state"}};

// A row that reads or shows and changes no workbook: neither journalled nor undoable.
constexpr CommandDef query_row(std::string_view id, std::string_view label, MenuPath menu, std::string_view synopsis,
                               std::span<const ParamSpec> parameters, RunFn run) {
  // Sets enabled to need a workbook and leaves journal, undoable and shortcut unset. The rows
  // therefore take CommandDef's own defaults for those fields, which the comment above relies on
  // being off.
  return {.id = id, .label = label, .menu = menu, .params = synopsis, .parameters = parameters,
          .enabled = command::enabled_needs_workbook, .run = run};
}

// Eleven rows. Allow Edit Ranges is undoable but not journalled, while Previous and Next Comment
// are journalled but not undoable. Those two are enabled through has_comments, so they grey out
// when no visible sheet holds a threaded comment. Rows passing {} take no listed parameters.
constexpr std::array<CommandDef, 11> kCommands{{
    workbook_row(std::nullopt, "review.protectSheet", "Protect Sheet\xE2\x80\xA6", kProtectMenu,
                 "{password?, formatCells?, formatColumns?, formatRows?, insertRows?, insertColumns?, deleteRows?, "
                 "deleteColumns?, sort?, autofilter?}",
                 kProtectSheet, protect_sheet),
    workbook_row(std::nullopt, "review.unprotectSheet", "Unprotect Sheet", kProtectMenu, "{password?}",
                 kUnprotectSheet, unprotect_sheet),
    workbook_row(std::nullopt, "review.protectWorkbook", "Protect Workbook", kProtectMenu,
                 "{on?: bool (default: toggle), password?} (structure protection; unprotecting needs the password "
                 "when one was set)",
                 kProtectWorkbook, protect_workbook),
    query_row("review.workbookStatistics", "Workbook Statistics", kProofingMenu, "{}", {}, workbook_statistics),
    {.id = "review.allowEditRanges",
     .label = "Allow Edit Ranges\xE2\x80\xA6",
     .menu = kProtectMenu,
     .params = "{action?: list (default) | add | modify | delete | unlock, title?, range?, password?, newTitle?, "
               "sheet?} \xE2\x86\x92 ranges",
     .parameters = kAllowEditRanges,
     .enabled = command::enabled_needs_workbook,
     .run = allow_edit_ranges,
     .journal = false,
     .undoable = true},
    query_row("review.checkAccessibility", "Check Accessibility", kAccessibilityMenu, "{} \xE2\x86\x92 issues", {},
              check_accessibility),
    {.id = "review.previousComment",
     .label = "Previous Comment",
     .menu = kCommentsMenu,
     .params = "{} \xE2\x86\x92 {sheet, cell}",
     .enabled = has_comments,
     .run = previous_comment,
     .journal = true,
     .undoable = false},
    {.id = "review.nextComment",
     .label = "Next Comment",
     .menu = kCommentsMenu,
     .params = "{} \xE2\x86\x92 {sheet, cell}",
     .enabled = has_comments,
     .run = next_comment,
     .journal = true,
     .undoable = false},
    query_row("review.showComments", "Show Comments", kCommentsMenu, "{on?: bool} (toggles the Comments pane)",
              kOnOff, show_comments),
    query_row("review.showAllNotes", "Show All Notes", kNotesMenu, "{on?: bool}", kOnOff, show_all_notes),
    workbook_row(std::nullopt, "review.convertToComments", "Convert to Comments", kNotesMenu,
                 "{} (every note in the workbook) \xE2\x86\x92 {converted}", {}, convert_to_comments),
}};

}  // namespace

// A view over static storage; callers read rows in place and never own them.
std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::review
