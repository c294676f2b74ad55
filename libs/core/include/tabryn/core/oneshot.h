// A channel that carries at most one message from a worker thread to its owner. The owner polls it
// without blocking and can tell "nothing yet" from "the worker ended without sending": dropping the
// sending end unsent (a worker that returned early or threw) closes the channel, which the receiver
// sees as Disconnected instead of waiting forever.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "tabryn/core/channel.h"

namespace tabryn::core {

namespace detail {
template <class T>
struct OneshotState {
  std::mutex mutex;
  std::optional<T> value;
  bool sender_alive = true;
  bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class OneshotSender {
 public:
  OneshotSender() = default;
  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> s) : state_(std::move(s)) {}
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& o) noexcept {
    if (this != &o) {
      close();
      state_ = std::move(o.state_);
    }
    return *this;
  }
  OneshotSender(const OneshotSender&) = delete;
  OneshotSender& operator=(const OneshotSender&) = delete;
  ~OneshotSender() { close(); }

  // Sends the one message and closes the sending end. False when the receiver is gone (the value is
  // dropped) or the message was already sent.
  bool send(T value) {
    if (!state_) return false;
    bool delivered = false;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->receiver_alive && state_->sender_alive) {
        state_->value.emplace(std::move(value));
        delivered = true;
      }
      state_->sender_alive = false;
    }
    state_.reset();
    return delivered;
  }
  explicit operator bool() const noexcept { return state_ != nullptr; }

 private:
  void close() noexcept {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
    state_.reset();
  }
  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
 public:
  OneshotReceiver() = default;
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> s) : state_(std::move(s)) {}
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&& o) noexcept {
    if (this != &o) {
      close();
      state_ = std::move(o.state_);
    }
    return *this;
  }
  OneshotReceiver(const OneshotReceiver&) = delete;
  OneshotReceiver& operator=(const OneshotReceiver&) = delete;
  ~OneshotReceiver() { close(); }

  // The message without waiting: Value once (the receiver is then spent and reports Disconnected),
  // Empty while the sender may still send, Disconnected when it ended without sending.
  RecvStatus try_recv(T& out) {
    if (!state_) return RecvStatus::Disconnected;
    std::lock_guard lock(state_->mutex);
    if (state_->value) {
      out = std::move(*state_->value);
      state_->value.reset();
      state_->sender_alive = false;
      return RecvStatus::Value;
    }
    return state_->sender_alive ? RecvStatus::Empty : RecvStatus::Disconnected;
  }
  explicit operator bool() const noexcept { return state_ != nullptr; }

 private:
  void close() noexcept {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->value.reset();
    state_.reset();
  }
  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> make_oneshot() {
  auto state = std::make_shared<detail::OneshotState<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace tabryn::core
