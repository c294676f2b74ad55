// The printer picker's state: the printers of the last discovery, the user's choice and settings,
// and the two pieces of background work (a discovery, a submission) tracked through one-message
// channels that the UI thread polls without blocking. Drawing lives in the separate picker view.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tabryn/core/oneshot.h"
#include "tabryn/print/print_job.h"
#include "tabryn/print/printers.h"

namespace tabryn::print {

// A submission's answer: the receipt text, or the error text.
using SubmitResult = std::expected<std::string, std::string>;
using DiscoveryReceiver = core::OneshotReceiver<std::vector<PrinterInfo>>;
using SubmissionReceiver = core::OneshotReceiver<SubmitResult>;
// Starts a discovery on the owner's worker and returns its channel at once.
using DiscoveryHook = std::function<DiscoveryReceiver()>;
// Asks the toolkit to draw another frame after the given delay.
using RepaintAfter = std::function<void(std::chrono::milliseconds)>;

// What the owner's status line reports, in this order (the owner switches on it).
enum class PrintStatusKind : uint8_t {
  FindingPrinters,
  NoPrinters,
  DiscoveryFailed,
  Submitting,
  Submitted,  // text: the receipt
  Failed,     // text: the error
  WorkerStopped,
};

struct PrintStatus {
  PrintStatusKind kind;
  std::string text;  // payload of Submitted and Failed, empty otherwise
  bool operator==(const PrintStatus&) const = default;
};

// What the owner hands to its submission worker.
struct PrintJobSettings {
  std::string printer;
  uint32_t copies = 1;
  bool grayscale = false;
  DuplexMode duplex = DuplexMode::PrinterDefault;
};

// Ten display texts, borrowed for one frame: the picker has no texts of its own.
struct PrinterPickerLabels {
  std::string_view printer;
  std::string_view select_printer;
  std::string_view refresh;
  std::string_view copies;
  std::string_view printer_default;
  std::string_view two_sided;
  std::string_view one_sided;
  std::string_view long_edge;
  std::string_view short_edge;
  std::string_view grayscale;
};

inline constexpr std::chrono::milliseconds kPickerRepaint{100};
inline constexpr uint32_t kPickerMinCopies = 1;
inline constexpr uint32_t kPickerMaxCopies = 999;

// One per owner, touched only on the UI thread. The owner reads the fields after each frame and may
// write chosen, copies, duplex and grayscale while no submission is in flight.
class PrinterPicker {
 public:
  std::optional<DiscoveryReceiver> discovery;    // present while a discovery is in flight
  std::optional<SubmissionReceiver> submission;  // present while a submission is in flight
  std::optional<PrintStatus> state;              // absent: idle
  std::string chosen;                            // empty: none chosen
  uint32_t copies = 1;
  bool grayscale = false;
  DuplexMode duplex = DuplexMode::PrinterDefault;
  std::vector<PrinterInfo> printers;
  bool discovery_requested = false;  // set by the first discovery, never cleared

  bool busy() const noexcept { return discovery.has_value() || submission.has_value(); }

  // The per-frame logic of showing the picker, before its controls are drawn: the first showing
  // starts a discovery (only while none was ever requested and nothing is in flight), then poll.
  void begin_frame(const DiscoveryHook& hook, const RepaintAfter& repaint);

  // Reads both channels without waiting. A list replaces `printers` and settles `chosen` (kept when
  // listed, else the default printer, else the first, else empty); a discovery channel closed
  // without a list empties `printers` and gives DiscoveryFailed; a submission's answer gives
  // Submitted or Failed, its channel closed without one WorkerStopped. While anything is still in
  // flight it asks for a repaint after kPickerRepaint.
  void poll(const RepaintAfter& repaint);

  // No work in flight and `chosen` names one of `printers` byte for byte.
  bool is_ready() const;

  // Starts a discovery when nothing is in flight; false (and nothing changed) otherwise.
  bool refresh(const DiscoveryHook& hook);

  // The owner's step once is_ready() holds: keeps the submission's channel and shows Submitting.
  void begin_submission(SubmissionReceiver receiver);

  // The settings a submission takes from the picker.
  PrintJobSettings settings() const;

 private:
  void start_discovery(const DiscoveryHook& hook);
};

}  // namespace tabryn::print
