// An open-addressing hash map for the engine's small fixed-width keys: one flat array of slots, linear
// probing from the high bits of the key's hash (the word hash ends in a multiplication, so its high bits are
// the well-mixed ones), backward-shift deletion, power-of-two capacity kept at most 7/8 full. It offers the
// subset of the std::unordered_map interface the engine uses. Iteration order is table order and means nothing.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tabryn::calc {

template <class K, class V, class Hash>
class FlatMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;

  template <bool Const>
  class Iter {
   public:
    using Map = std::conditional_t<Const, const FlatMap, FlatMap>;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;
    Iter() = default;
    Iter(Map* m, size_t i) : m_(m), i_(i) { skip(); }
    reference operator*() const { return m_->slots_[i_]; }
    auto* operator->() const { return &m_->slots_[i_]; }
    Iter& operator++() {
      ++i_;
      skip();
      return *this;
    }
    bool operator==(const Iter& o) const { return i_ == o.i_; }
    operator Iter<true>() const { return Iter<true>(m_, i_); }
    size_t index() const { return i_; }

   private:
    void skip() {
      while (i_ < m_->full_.size() && !m_->full_[i_]) ++i_;
    }
    Map* m_ = nullptr;
    size_t i_ = 0;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  FlatMap() = default;
  FlatMap(std::initializer_list<value_type> init) {
    reserve(init.size());
    for (const auto& e : init) insert_or_assign(e.first, e.second);
  }

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  size_t capacity() const noexcept { return full_.size(); }
  size_t bucket_count() const noexcept { return full_.size(); }

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, full_.size()); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, full_.size()); }

  // Room for n entries without growing.
  void reserve(size_t n) {
    size_t want = 8;
    while (want - want / 8 < n) want *= 2;
    if (want > full_.size()) rehash(want);
  }

  void clear() noexcept {
    std::vector<value_type>().swap(slots_);
    std::vector<uint8_t>().swap(full_);
    size_ = 0;
    shift_ = 64;
  }

  iterator find(const K& k) {
    const size_t i = locate(k);
    return i == npos ? end() : iterator(this, i);
  }
  const_iterator find(const K& k) const {
    const size_t i = locate(k);
    return i == npos ? end() : const_iterator(this, i);
  }
  bool contains(const K& k) const { return locate(k) != npos; }
  size_t count(const K& k) const { return contains(k) ? 1 : 0; }

  V& at(const K& k) {
    const size_t i = locate(k);
    if (i == npos) throw std::out_of_range("FlatMap::at");
    return slots_[i].second;
  }
  const V& at(const K& k) const {
    const size_t i = locate(k);
    if (i == npos) throw std::out_of_range("FlatMap::at");
    return slots_[i].second;
  }
  V& operator[](const K& k) { return try_emplace(k).first->second; }

  // Adds (k, V(args...)) when k is absent; otherwise leaves the map (and the arguments) unchanged.
  template <class... Args>
  std::pair<iterator, bool> try_emplace(const K& k, Args&&... args) {
    grow_for_one();
    size_t i = home(k);
    while (full_[i]) {
      if (slots_[i].first == k) return {iterator(this, i), false};
      i = (i + 1) & mask();
    }
    full_[i] = 1;
    slots_[i].first = k;
    slots_[i].second = V(std::forward<Args>(args)...);
    ++size_;
    return {iterator(this, i), true};
  }

  template <class M>
  std::pair<iterator, bool> insert_or_assign(const K& k, M&& value) {
    auto [it, fresh] = try_emplace(k, std::forward<M>(value));
    if (!fresh) it->second = std::forward<M>(value);
    return {it, fresh};
  }
  std::pair<iterator, bool> insert(const value_type& e) { return try_emplace(e.first, e.second); }

  // Takes the entry out whole (its value moved, not copied); nothing when absent.
  std::optional<value_type> take(const K& k) {
    const size_t i = locate(k);
    if (i == npos) return std::nullopt;
    std::optional<value_type> out(std::move(slots_[i]));
    erase_at(i);
    return out;
  }

  size_t erase(const K& k) {
    const size_t i = locate(k);
    if (i == npos) return 0;
    erase_at(i);
    return 1;
  }

  template <class Pred>
  friend size_t erase_if(FlatMap& m, Pred pred) {
    // Collected first: a backward shift during the scan could move an unvisited entry behind the cursor.
    std::vector<K> doomed;
    for (const auto& e : m) {
      if (pred(e)) doomed.push_back(e.first);
    }
    for (const K& k : doomed) m.erase(k);
    return doomed.size();
  }

 private:
  static constexpr size_t npos = static_cast<size_t>(-1);

  size_t mask() const noexcept { return full_.size() - 1; }
  size_t home(const K& k) const noexcept {
    return static_cast<size_t>(static_cast<uint64_t>(Hash{}(k)) >> shift_) & mask();
  }
  size_t locate(const K& k) const noexcept {
    if (size_ == 0) return npos;
    size_t i = home(k);
    while (full_[i]) {
      if (slots_[i].first == k) return i;
      i = (i + 1) & mask();
    }
    return npos;
  }
  void grow_for_one() {
    const size_t cap = full_.size();
    if (cap == 0) {
      rehash(8);
    } else if (size_ + 1 > cap - cap / 8) {
      rehash(cap * 2);
    }
  }
  void rehash(size_t cap) {
    std::vector<value_type> old_slots(cap);
    std::vector<uint8_t> old_full(cap, 0);
    old_slots.swap(slots_);
    old_full.swap(full_);
    shift_ = 64 - std::countr_zero(cap);
    for (size_t j = 0; j < old_full.size(); ++j) {
      if (!old_full[j]) continue;
      size_t i = home(old_slots[j].first);
      while (full_[i]) i = (i + 1) & mask();
      full_[i] = 1;
      slots_[i] = std::move(old_slots[j]);
    }
  }
  // Backward-shift deletion keeps every probe run unbroken without tombstones.
  void erase_at(size_t i) {
    size_t j = i;
    while (true) {
      j = (j + 1) & mask();
      if (!full_[j]) break;
      const size_t h = home(slots_[j].first);
      // The entry at j may move to the hole at i unless its home lies cyclically in (i, j].
      const bool stays = (i <= j) ? (i < h && h <= j) : (i < h || h <= j);
      if (!stays) {
        slots_[i] = std::move(slots_[j]);
        i = j;
      }
    }
    full_[i] = 0;
    slots_[i] = value_type();
    --size_;
  }

  std::vector<value_type> slots_;
  std::vector<uint8_t> full_;
  size_t size_ = 0;
  int shift_ = 64;
};

}  // namespace tabryn::calc
