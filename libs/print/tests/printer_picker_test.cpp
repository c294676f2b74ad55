// The picker's state machine with fake workers: channels the test answers, closes or leaves open.
#include "tabryn/print/printer_picker.h"

#include <gtest/gtest.h>

namespace tabryn::print {
namespace {

using Kind = PrintStatusKind;

// Hands out discovery channels and keeps their sending ends, so a test can answer the latest one,
// drop it unsent (a worker that died) or leave it pending.
struct FakeDiscovery {
  // One sender per channel handed out, in the order the picker asked for them, so `senders.size()`
  // counts the discoveries the picker has started.
  std::vector<core::OneshotSender<std::vector<PrinterInfo>>> senders;
  // Each call of the returned hook makes a fresh oneshot pair, keeps the sending end here and
  // gives the receiving end to the picker; the lambda captures `this`, so the FakeDiscovery must
  // outlive every hook it made.
  DiscoveryHook hook() {
    return [this] {
      auto [tx, rx] = core::make_oneshot<std::vector<PrinterInfo>>();
      senders.push_back(std::move(tx));
      return std::move(rx);
    };
  }
  // Answers only the most recently started discovery; earlier senders stay untouched.
  void answer(std::vector<PrinterInfo> list) { senders.back().send(std::move(list)); }
  // Assigning a default-constructed sender destroys the live one without sending, so the picker's
  // receiving end sees its channel close with no list.
  void die() { senders.back() = {}; }
};

// Records every delay the picker asks a repaint for, so a test can count the requests and check
// the delay passed.
struct RepaintLog {
  std::vector<std::chrono::milliseconds> asked;
  RepaintAfter callback() {
    return [this](std::chrono::milliseconds d) { asked.push_back(d); };
  }
};

// Builds the value compared with `picker.state`: a kind plus its text, empty unless given.
PrintStatus status(Kind k, std::string text = {}) { return PrintStatus{k, std::move(text)}; }

TEST(PrinterPicker, FirstShowStartsOneDiscoveryAndLaterShowsDoNot) {
  PrinterPicker picker;
  FakeDiscovery workers;
  RepaintLog repaint;
  picker.begin_frame(workers.hook(), repaint.callback());
  EXPECT_EQ(workers.senders.size(), 1u);
  EXPECT_EQ(picker.state, status(Kind::FindingPrinters));
  EXPECT_TRUE(picker.discovery_requested);
  // After one frame, the first showing has asked for exactly one repaint, with the delay
  // `kPickerRepaint`.
  EXPECT_EQ(repaint.asked, std::vector<std::chrono::milliseconds>{kPickerRepaint});

  // The second frame adds a second repaint request because the discovery is still pending.
  picker.begin_frame(workers.hook(), repaint.callback());
  EXPECT_EQ(workers.senders.size(), 1u) << "a discovery is already running";

  // "B" is the default and nothing was chosen yet, so the next poll picks "B".
  workers.answer({{"A", false, 1}, {"B", true, 0}});
  picker.begin_frame(workers.hook(), repaint.callback());
  EXPECT_EQ(picker.state, std::nullopt);
  EXPECT_EQ(picker.chosen, "B");
  EXPECT_FALSE(picker.discovery.has_value());
  // The count stays at two: the first two frames asked, and the third, which collected the list,
  // did not.
  EXPECT_EQ(repaint.asked.size(), 2u) << "no repaint once nothing is in flight";

  picker.begin_frame(workers.hook(), repaint.callback());
  EXPECT_EQ(workers.senders.size(), 1u) << "later showings never discover by themselves";
}

// Both ways a discovery can end with nothing run the same steps: a closed channel gives
// DiscoveryFailed and keeps "Old", while an empty list gives NoPrinters and clears the choice.
TEST(PrinterPicker, AfterAFailedOrEmptyDiscoveryOnlyRefreshStartsAnother) {
  for (bool dies : {true, false}) {
    SCOPED_TRACE(dies ? "worker died" : "no printers");
    PrinterPicker picker;
    picker.chosen = "Old";
    FakeDiscovery workers;
    // An empty RepaintAfter is passed, so these frames run with no repaint sink.
    picker.begin_frame(workers.hook(), {});
    if (dies) {
      workers.die();
    } else {
      workers.answer({});
    }
    picker.begin_frame(workers.hook(), {});
    EXPECT_EQ(picker.state, status(dies ? Kind::DiscoveryFailed : Kind::NoPrinters));
    EXPECT_TRUE(picker.printers.empty());
    // A failure keeps the user's last choice on show; an empty list has nothing to choose.
    EXPECT_EQ(picker.chosen, dies ? "Old" : "");
    EXPECT_FALSE(picker.is_ready());
    EXPECT_FALSE(picker.discovery.has_value());

    // A further frame starts nothing; only the explicit `refresh` call opens a second channel and
    // returns the state to FindingPrinters.
    picker.begin_frame(workers.hook(), {});
    EXPECT_EQ(workers.senders.size(), 1u);
    EXPECT_TRUE(picker.refresh(workers.hook()));
    EXPECT_EQ(workers.senders.size(), 2u);
    EXPECT_EQ(picker.state, status(Kind::FindingPrinters));
  }
}

// Each case starts from a set choice and a list, and expects the choice after one discovery. For
// example, "a" against a list holding only "A" is not a match, so the rule falls through to the
// default and, since there is none, to the first entry, "A".
TEST(PrinterPicker, ChoiceAfterADiscovery) {
  struct Case {
    const char* what;
    std::string chosen;
    std::vector<PrinterInfo> list;
    std::string expected;
  } cases[] = {
      {"listed choice kept over the default", "A", {{"A", false, 1}, {"B", true, 1}}, "A"},
      {"unlisted choice: the default", "Gone", {{"A", false, 1}, {"B", true, 1}}, "B"},
      {"no choice yet: the default", "", {{"A", false, 1}, {"B", true, 1}}, "B"},
      {"no default: the first", "Gone", {{"A", false, 1}, {"B", false, 1}}, "A"},
      {"byte for byte: case differs", "a", {{"A", false, 1}}, "A"},
      {"empty list: nothing", "A", {}, ""},
      {"an empty name can be chosen", "", {{"", false, 2}, {"B", false, 1}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrinterPicker picker;
    picker.chosen = c.chosen;
    FakeDiscovery workers;
    // `refresh` starts the discovery without any frame, and a bare `poll` collects it.
    ASSERT_TRUE(picker.refresh(workers.hook()));
    workers.answer(c.list);
    picker.poll({});
    EXPECT_EQ(picker.chosen, c.expected);
    EXPECT_EQ(picker.printers, c.list);
    // The picker is ready exactly when the discovery returned at least one printer.
    EXPECT_EQ(picker.is_ready(), !c.list.empty());
  }
}

TEST(PrinterPicker, RefreshIsRefusedWhileWorkIsInFlight) {
  PrinterPicker picker;
  FakeDiscovery workers;
  ASSERT_TRUE(picker.refresh(workers.hook()));
  // A second refresh while the first channel is pending is refused, and no channel is opened.
  EXPECT_FALSE(picker.refresh(workers.hook()));
  EXPECT_EQ(workers.senders.size(), 1u);
  workers.answer({{"A", true, 1}});
  picker.poll({});
  ASSERT_TRUE(picker.is_ready());

  // `tx` stays alive in this scope, so the submission remains pending for the rest of the test;
  // dropping it would read as a stopped worker.
  auto [tx, rx] = core::make_oneshot<SubmitResult>();
  picker.begin_submission(std::move(rx));
  EXPECT_FALSE(picker.is_ready());
  EXPECT_FALSE(picker.refresh(workers.hook()));
  picker.begin_frame(workers.hook(), {});
  EXPECT_EQ(workers.senders.size(), 1u) << "a submission blocks every discovery";
  EXPECT_EQ(picker.state, status(Kind::Submitting));
}

// The options are set before the submission so the test can show that no outcome resets them. The
// first poll sees nothing yet, stays Submitting and asks one repaint; the second maps the outcome:
// a value becomes Submitted with its text, even when empty, an error becomes Failed with its
// message, and a closed channel becomes WorkerStopped.
TEST(PrinterPicker, SubmissionOutcomes) {
  struct Case {
    const char* what;
    std::optional<SubmitResult> sent;  // nothing: the worker ends without sending
    PrintStatus expected;
  } cases[] = {
      {"receipt", SubmitResult("request id is A-3 (1 file(s))"), status(Kind::Submitted, "request id is A-3 (1 file(s))")},
      {"empty receipt is still a success", SubmitResult(""), status(Kind::Submitted, "")},
      {"error text", SubmitResult(std::unexpected("the print job was refused")),
       status(Kind::Failed, "the print job was refused")},
      {"worker stopped", std::nullopt, status(Kind::WorkerStopped)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrinterPicker picker;
    picker.printers = {{"A", true, 1}};
    picker.chosen = "A";
    picker.copies = 4;
    picker.duplex = DuplexMode::ShortEdge;
    picker.grayscale = true;
    auto [tx, rx] = core::make_oneshot<SubmitResult>();
    picker.begin_submission(std::move(rx));
    RepaintLog repaint;
    picker.poll(repaint.callback());
    EXPECT_EQ(picker.state, status(Kind::Submitting));
    EXPECT_EQ(repaint.asked.size(), 1u);

    if (c.sent) {
      tx.send(*c.sent);
    } else {
      // Replacing the sender with a default one closes the channel without a result.
      tx = {};
    }
    picker.poll(repaint.callback());
    EXPECT_EQ(picker.state, c.expected);
    EXPECT_FALSE(picker.submission.has_value());
    // Still one request: a poll that ends the submission asks for no further repaint.
    EXPECT_EQ(repaint.asked.size(), 1u);
    EXPECT_TRUE(picker.is_ready());
    const PrintJobSettings s = picker.settings();
    EXPECT_EQ(s.printer, "A");
    EXPECT_EQ(s.copies, 4u);
    EXPECT_EQ(s.duplex, DuplexMode::ShortEdge);
    EXPECT_TRUE(s.grayscale);
  }
}

// With an empty hook the first frame goes straight to DiscoveryFailed and `busy()` is false, so no
// later frame waits on a channel that was never made.
TEST(PrinterPicker, AMissingHookFailsTheDiscoveryInsteadOfHanging) {
  PrinterPicker picker;
  picker.begin_frame(DiscoveryHook{}, {});
  EXPECT_EQ(picker.state, status(Kind::DiscoveryFailed));
  EXPECT_FALSE(picker.busy());
}

}  // namespace
}  // namespace tabryn::print
