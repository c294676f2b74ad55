// The one-message channel: a message, nothing yet, and a sender that ended without sending.
#include "tabryn/core/oneshot.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace tabryn::core {
namespace {

// Once a message is queued, a second send fails. After the message is taken, the receiver reports
// Disconnected, not Empty.
TEST(Oneshot, DeliversOnceThenReportsClosed) {
  auto [tx, rx] = make_oneshot<std::string>();
  std::string got;
  EXPECT_EQ(rx.try_recv(got), RecvStatus::Empty);
  EXPECT_TRUE(tx.send("request id is P-1"));
  EXPECT_FALSE(tx.send("again"));
  ASSERT_EQ(rx.try_recv(got), RecvStatus::Value);
  EXPECT_EQ(got, "request id is P-1");
  EXPECT_EQ(rx.try_recv(got), RecvStatus::Disconnected);
}

// The sender is moved into the thread and destroyed there unsent. Joining first ensures the drop
// has happened before try_recv.
TEST(Oneshot, SenderDroppedUnsentIsObservable) {
  auto [tx, rx] = make_oneshot<int>();
  std::jthread worker([t = std::move(tx)]() mutable { (void)t; });
  worker.join();
  int got = 0;
  EXPECT_EQ(rx.try_recv(got), RecvStatus::Disconnected);
}

TEST(Oneshot, MessageSentBeforeTheSenderEndsIsStillReceived) {
  auto [tx, rx] = make_oneshot<int>();
  // A value sent just before the sender is destroyed must still arrive, not be reported as
  // Disconnected.
  std::jthread worker([t = std::move(tx)]() mutable { t.send(7); });
  worker.join();
  int got = 0;
  EXPECT_EQ(rx.try_recv(got), RecvStatus::Value);
  EXPECT_EQ(got, 7);
}

TEST(Oneshot, SendToAGoneReceiverFails) {
  auto [tx, rx] = make_oneshot<int>();
  { auto dropped = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
  // A default-constructed receiver has no sender and reports Disconnected at once.
  OneshotReceiver<int> empty;
  int got = 0;
  EXPECT_EQ(empty.try_recv(got), RecvStatus::Disconnected);
}

}  // namespace
}  // namespace tabryn::core
