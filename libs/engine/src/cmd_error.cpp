// The sentences of command errors.
#include "tabryn/engine/cmd_error.h"

#include <fmt/format.h>

namespace tabryn {

// Builds the user-facing sentence from the kind: a_ carries the command id or the whole message
// and b_ the detail, while NoWorkbook uses neither.
std::string CmdError::text() const {
  switch (kind_) {
    case UnknownCommand: return fmt::format("unknown command `{}`", a_);
    case Disabled: return fmt::format("command `{}` is not available right now: {}", a_, b_);
    case InvalidParams: return fmt::format("invalid parameters for `{}`: {}", a_, b_);
    case NoWorkbook: return "no workbook open";
    case Message: return a_;
    case Internal: return fmt::format("internal error in `{}` (the workbook was kept as it was): {}", a_, b_);
  }
  // Reached only when kind_ holds a value outside the listed cases, and then the first text is
  // returned unchanged.
  return a_;
}

}  // namespace tabryn
