// check: compares recalculated values with the values cached in XLSX files and runs a save-and-reload
// round trip. It rests on the XLSX reader, which this build does not have yet.
#include "cli.h"

namespace tabryn::cli {

Outcome cmd_check(Args) {
  return std::unexpected(std::string("check is not available in this build: it needs the XLSX reader"));
}

}  // namespace tabryn::cli
