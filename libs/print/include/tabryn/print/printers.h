// Printer discovery through CUPS's `lpstat` and `lpoptions`, and the readers of their output.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabryn::print {

struct PrinterInfo {
  std::string name;
  bool is_default = false;  // at most one entry of a list has it
  uint8_t duplex = 2;       // 0 one-sided only, 1 two-sided capable, 2 not reported
  bool operator==(const PrinterInfo&) const = default;
};

inline constexpr std::chrono::minutes kDiscoveryTimeout{2};
// A printer list longer than this is cut: each printer costs one lpoptions run.
inline constexpr size_t kMaxPrinters = 256;
// CUPS names are at most 127 bytes; anything far longer is not a printer name.
inline constexpr size_t kMaxPrinterNameBytes = 1024;

// One discovery line: an optional "*" (the default printer), the name, a TAB and "2" (two-sided) or
// "1" (one-sided only). Only the last TAB splits, and only when exactly one of those two characters
// follows it; otherwise the whole line (after a leading "*") is the name and duplex is 2.
PrinterInfo parse_printer_line(std::string_view line);

// Discovery lines separated by LF (a CR before it, and one more at the line's end, removed), decoded
// as UTF-8 with invalid bytes replaced; empty lines skipped; only the first default kept.
std::vector<PrinterInfo> parse_printer_lines(std::string_view output);

// `lpstat -e`: one destination name per line. Lines empty after trimming, longer than
// kMaxPrinterNameBytes or holding control characters are skipped; at most kMaxPrinters names.
std::vector<std::string> parse_lpstat_names(std::string_view output);
// `lpstat -d` in the C locale: "system default destination: NAME", or nothing.
std::optional<std::string> parse_lpstat_default(std::string_view output);
// `lpoptions -p NAME -l`: 1 when its Duplex or sides option offers a two-sided choice, 0 when the
// option is listed with one-sided choices only, 2 when neither option is listed.
uint8_t parse_lpoptions_duplex(std::string_view output);

// The installed printers in lpstat's order, the default flagged, each with its two-sided capability.
// Runs `lpstat -e`, `lpstat -d` and `lpoptions -p NAME -l` in the C locale, never through a shell.
// Never fails: an lpstat that cannot start, exits non-zero or outlasts kDiscoveryTimeout gives an
// empty list; a printer whose lpoptions fails is listed with duplex 2.
std::vector<PrinterInfo> list_printers();

}  // namespace tabryn::print
