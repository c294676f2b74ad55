// libFuzzer target: the readers of the spooler tools' output (discovery lines, lpstat names and
// default, lpoptions choices). Whatever the bytes: names are valid UTF-8 where the line reader
// decodes them, at most one printer is the default, capabilities stay in 0..2, and the lpstat
// limits hold.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tabryn/core/text.h"
#include "tabryn/print/printers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  int defaults = 0;
  for (const auto& p : print::parse_printer_lines(bytes)) {
    if (!core::utf8_valid(p.name) || p.duplex > 2) __builtin_trap();
    defaults += p.is_default ? 1 : 0;
  }
  if (defaults > 1) __builtin_trap();

  const auto one = print::parse_printer_line(bytes);
  if (one.duplex > 2 || one.name.size() > bytes.size()) __builtin_trap();

  const auto names = print::parse_lpstat_names(bytes);
  if (names.size() > print::kMaxPrinters) __builtin_trap();
  for (const auto& n : names) {
    if (n.empty() || n.size() > print::kMaxPrinterNameBytes) __builtin_trap();
  }
  if (auto d = print::parse_lpstat_default(bytes); d && d->size() > print::kMaxPrinterNameBytes) __builtin_trap();
  if (print::parse_lpoptions_duplex(bytes) > 2) __builtin_trap();
  return 0;
}
