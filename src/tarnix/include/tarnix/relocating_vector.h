// A list that grows by moving its bytes, for the gates of circuits and the operations of
// programs. A std::vector grows by moving its elements one by one into a new block: for a
// circuit of gigabytes that is seconds of work in one call, during which Ctrl-C cannot stop
// it. This list grows its block with realloc instead, which moves a large block by
// remapping its pages (milliseconds for gigabytes). A large block is checked against the
// memory before it is allocated, as a state is (NotEnoughMemory, naming the list as
// Name::of(count) does), and a very large one is released in the background
// (background_release.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "tarnix/background_release.h"
#include "tarnix/memory_limits.h"

namespace tarnix {

// Whether a T may be moved by copying its bytes and forgetting the original: it holds no
// pointer into itself and nothing knows its address. Trivially copyable types, and the
// types that say so.
template <class T>
inline constexpr bool relocatable_by_bytes = std::is_trivially_copyable_v<T>;

template <class T, class Name>
class RelocatingVector {
  static_assert(relocatable_by_bytes<T>);

 public:
  RelocatingVector() = default;
  RelocatingVector(const RelocatingVector& other) { append(std::span<const T>(other.begin(), other.end())); }
  RelocatingVector(RelocatingVector&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  RelocatingVector& operator=(RelocatingVector other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  ~RelocatingVector() {
    const std::size_t bytes = size_ * sizeof(T);
    if (bytes >= kBackgroundReleaseBytes) {
      release_in_background(&release, data_, size_, bytes);
    } else {
      release(data_, size_);
    }
  }

  const T* data() const { return data_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  std::reverse_iterator<const T*> rbegin() const { return std::reverse_iterator<const T*>(end()); }
  std::reverse_iterator<const T*> rend() const { return std::reverse_iterator<const T*>(begin()); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return data_[i]; }

  // Room for `count` elements in all.
  void reserve(std::size_t count) {
    if (count > capacity_) reallocate(count, count);
  }
  // Room for `more` elements after the last, as appends grow the list.
  void make_room(std::size_t more) { reserve_for(size_ + more); }

  // Constructs the element in place from `args`.
  template <class... Args>
  void emplace_back(Args&&... args) {
    if (size_ == capacity_) {
      if ((owns(std::addressof(args)) || ...)) {
        T value(std::forward<Args>(args)...);  // before the block moves: an argument is one of its elements
        grow_for(size_ + 1);
        ::new (static_cast<void*>(data_ + size_)) T(std::move(value));
        ++size_;
        return;
      }
      grow_for(size_ + 1);
    }
    ::new (static_cast<void*>(data_ + size_)) T(std::forward<Args>(args)...);
    ++size_;
  }
  void push_back(const T& value) { emplace_back(value); }

  // A copy of each item, converted to T, at the end; `items` may be this list's own elements.
  // All or none: when a copy fails, the list is left as it was.
  template <class U>
  void append(std::span<const U> items) {
    const std::size_t count = items.size();
    const U* source = make_room_for(items);
    std::size_t made = 0;
    try {
      for (; made < count; ++made) ::new (static_cast<void*>(data_ + size_ + made)) T(source[made]);
    } catch (...) {
      std::destroy_n(data_ + size_, made);
      throw;
    }
    size_ += count;
  }

  friend bool operator==(const RelocatingVector& a, const RelocatingVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // Smaller blocks are not checked against the memory: they are small, and frequent (every
  // new circuit grows a few times), while the check reads a system file.
  static constexpr double kCheckedBytes = double{1 << 24};

  static void release(void* block, std::size_t count) noexcept {
    std::destroy_n(static_cast<T*>(block), count);
    std::free(block);
  }

  // "a circuit of 1000 gates", and the room its block is for when that is more.
  static std::string description(std::size_t count, std::size_t room) {
    std::string text = Name::of(count);
    if (room > count) text += " (room for " + std::to_string(room) + ")";
    return text;
  }

  // Whether `p` points into one of the elements: an element, or a part of one.
  bool owns(const void* p) const {
    const auto* byte = static_cast<const char*>(p);
    const auto* first = reinterpret_cast<const char*>(begin());
    const auto* after = reinterpret_cast<const char*>(end());
    return !std::less<const char*>()(byte, first) && std::less<const char*>()(byte, after);
  }

  void reserve_for(std::size_t needed) {
    if (needed > capacity_) grow_for(needed);
  }

  // Makes room for `items` after the last element and returns where they are then: items
  // that are this list's own elements are found at their index in the grown block, as the
  // block may have moved.
  template <class U>
  const U* make_room_for(std::span<const U> items) {
    if constexpr (std::is_same_v<U, T>) {
      if (owns(items.data())) {
        const std::size_t index = static_cast<std::size_t>(items.data() - data_);
        make_room(items.size());
        return data_ + index;
      }
    }
    make_room(items.size());
    return items.data();
  }

  // Doubles the capacity, at least to `needed`.
  void grow_for(std::size_t needed) { reallocate(std::max({needed, 2 * capacity_, std::size_t{4}}), needed); }

  // A block of `capacity` elements, of which `needed` are to be used. A large block must fit
  // in the memory as a whole, with the list's own block counted as available to it.
  void reallocate(std::size_t capacity, std::size_t needed) {
    const double bytes = static_cast<double>(capacity) * sizeof(T);
    if (bytes >= kCheckedBytes) {
      check_block_allocatable(description(needed, capacity), bytes, static_cast<double>(capacity_) * sizeof(T));
    }
    // The elements' bytes move with the block (relocatable_by_bytes).
    void* block = std::realloc(static_cast<void*>(data_), capacity * sizeof(T));
    if (block == nullptr) allocation_failed(description(needed, capacity), bytes);
    data_ = static_cast<T*>(block);
    capacity_ = capacity;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tarnix
