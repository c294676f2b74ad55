// Submitting a finished PDF to the system's print spooler through CUPS's `lp`.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabryn::print {

enum class Scaling : uint8_t { Exact = 0, ShrinkToFit = 1 };

// One byte; the picker and the print worker pass the same values on. A byte outside the four leaves
// two-sided printing to the printer, like PrinterDefault.
enum class DuplexMode : uint8_t { OneSided = 0, LongEdge = 1, ShortEdge = 2, PrinterDefault = 255 };

struct PrintJob {
  std::string title;                   // document name in the print queue
  std::optional<std::string> printer;  // absent or empty: the system's default printer
  uint32_t copies = 1;                 // clamped to 1..kMaxCopies
  bool collate = true;
  Scaling scaling = Scaling::ShrinkToFit;
  bool grayscale = false;
  DuplexMode duplex = DuplexMode::PrinterDefault;
};

inline constexpr uint32_t kMaxCopies = 32767;
// A spooler that never answers must not hold the print worker (and with it the window's close and
// the program's exit) forever.
inline constexpr std::chrono::minutes kSubmitTimeout{10};
inline constexpr std::string_view kSubmitTimedOut = "the print job did not finish within 10 minutes";
inline constexpr std::string_view kJobRefused = "the print job was refused";

// The arguments after "lp" for a job whose PDF is at `file`: "-d PRINTER" when a printer is named,
// "-n COPIES", "-o collate=…", "-o sides=…" (nothing for PrinterDefault), "-o fit-to-page" or
// "-o print-scaling=none", "-o print-color-mode=monochrome" when grayscale, "-t TITLE", then "--" and
// the file. Every value is its own element: names and titles are never parsed by a shell or by lp's
// option syntax.
std::vector<std::string> lp_arguments(const PrintJob& job, std::string_view file);

// Writes `pdf` to a new private file "tabryn-print-XXXXXX.pdf" (mode 0600, created exclusively) in
// $TMPDIR, else /tmp, runs `lp` on it (standard input from /dev/null, never through a shell) and
// deletes the file whatever happens. Blocks until lp ends or kSubmitTimeout passes (its process group
// is then killed).
// Success: lp's standard output, trimmed (the "request id is …" line). Failure, one sentence:
// "the print job could not be written: {}" (system error and path), "the print spooler is not
// available: {}" (lp could not start), kSubmitTimedOut, or for a non-zero exit lp's standard error
// trimmed, else its standard output trimmed, else kJobRefused.
std::expected<std::string, std::string> print_pdf(std::string_view pdf, const PrintJob& job);

}  // namespace tabryn::print
