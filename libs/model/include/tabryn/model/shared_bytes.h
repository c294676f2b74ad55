// An immutable byte buffer shared by reference count: copying it adds a reference, never copies the
// bytes. Picture data lives in these so that workbook copies (undo snapshots) never duplicate it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tabryn {

class SharedBytes {
 public:
  SharedBytes() = default;
  // Takes the bytes over; an empty vector holds no allocation.
  explicit SharedBytes(std::vector<uint8_t> bytes)
      : p_(bytes.empty() ? nullptr : std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}
  static SharedBytes copy_of(std::span<const uint8_t> bytes) {
    return SharedBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }

  std::span<const uint8_t> bytes() const noexcept {
    return p_ ? std::span<const uint8_t>(*p_) : std::span<const uint8_t>();
  }
  const uint8_t* data() const noexcept { return p_ ? p_->data() : nullptr; }
  size_t size() const noexcept { return p_ ? p_->size() : 0; }
  bool empty() const noexcept { return size() == 0; }
  // True when both hold the very same buffer (or are both empty): a cheap check of sharing.
  bool shares_with(const SharedBytes& o) const noexcept { return p_ == o.p_; }
  long use_count() const noexcept { return p_.use_count(); }

  // Equal contents (shared buffers compare without reading them).
  bool operator==(const SharedBytes& o) const noexcept {
    if (p_ == o.p_) return true;
    auto a = bytes();
    auto b = o.bytes();
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  std::shared_ptr<const std::vector<uint8_t>> p_;
};

}  // namespace tabryn
