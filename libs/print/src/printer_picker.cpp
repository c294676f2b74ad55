// The picker's state machine. Nothing here waits: the channels are polled once per frame and a
// repaint request keeps frames coming while an answer is outstanding.
#include "tabryn/print/printer_picker.h"

#include <algorithm>

namespace tabryn::print {

// Any previous discovery receiver is replaced, so an older answer still in flight is never read.
void PrinterPicker::start_discovery(const DiscoveryHook& hook) {
  // A missing hook behaves as a worker that ended without sending: the next poll reports
  // DiscoveryFailed instead of the picker spinning forever.
  discovery.emplace(hook ? hook() : DiscoveryReceiver{});
  discovery_requested = true;
  state = PrintStatus{PrintStatusKind::FindingPrinters, {}};
}

// Discovery starts on its own only once: discovery_requested stays set afterwards, so later frames
// just poll, and a new search needs refresh().
void PrinterPicker::begin_frame(const DiscoveryHook& hook, const RepaintAfter& repaint) {
  if (!discovery_requested && !busy()) start_discovery(hook);
  poll(repaint);
}

// The two channels are polled independently, so a discovery answer and a submission answer can
// both land in the same frame.
void PrinterPicker::poll(const RepaintAfter& repaint) {
  if (discovery) {
    std::vector<PrinterInfo> list;
    switch (discovery->try_recv(list)) {
      case core::RecvStatus::Value: {
        printers = std::move(list);
        // The chosen name is kept if the new list still has it. Otherwise the default is picked,
        // then the first entry, then empty: with chosen "A" and list [B, *C], C is chosen.
        auto named = [&](const PrinterInfo& p) { return p.name == chosen; };
        if (std::none_of(printers.begin(), printers.end(), named)) {
          auto def = std::find_if(printers.begin(), printers.end(), [](const PrinterInfo& p) { return p.is_default; });
          chosen = def != printers.end() ? def->name : printers.empty() ? std::string() : printers.front().name;
        }
        if (printers.empty()) {
          state = PrintStatus{PrintStatusKind::NoPrinters, {}};
        } else {
          // A non-empty list clears the FindingPrinters status.
          state.reset();
        }
        discovery.reset();
        break;
      }
      case core::RecvStatus::Empty:
        break;
      case core::RecvStatus::Disconnected:
        printers.clear();
        state = PrintStatus{PrintStatusKind::DiscoveryFailed, {}};
        discovery.reset();
        break;
    }
  }
  if (submission) {
    SubmitResult result;
    switch (submission->try_recv(result)) {
      case core::RecvStatus::Value:
        state = result ? PrintStatus{PrintStatusKind::Submitted, std::move(*result)}
                       : PrintStatus{PrintStatusKind::Failed, std::move(result.error())};
        submission.reset();
        break;
      case core::RecvStatus::Empty:
        break;
      case core::RecvStatus::Disconnected:
        state = PrintStatus{PrintStatusKind::WorkerStopped, {}};
        submission.reset();
        break;
    }
  }
  // Repaints are requested only while busy() holds, so frames keep coming only while an answer is
  // outstanding.
  if (busy() && repaint) repaint(kPickerRepaint);
}

// Ready also needs the chosen name to be in the current list, so an empty chosen name or a
// vanished printer is never ready.
bool PrinterPicker::is_ready() const {
  return !busy() &&
         std::any_of(printers.begin(), printers.end(), [&](const PrinterInfo& p) { return p.name == chosen; });
}

// While busy() holds, no new discovery starts and false tells the caller so.
bool PrinterPicker::refresh(const DiscoveryHook& hook) {
  if (busy()) return false;
  start_discovery(hook);
  return true;
}

// The receiver replaces any earlier one, and its result is read by later poll() calls.
void PrinterPicker::begin_submission(SubmissionReceiver receiver) {
  submission.emplace(std::move(receiver));
  state = PrintStatus{PrintStatusKind::Submitting, {}};
}

PrintJobSettings PrinterPicker::settings() const {
  return PrintJobSettings{.printer = chosen, .copies = copies, .grayscale = grayscale, .duplex = duplex};
}

}  // namespace tabryn::print
