// A list of a few plain values (qubits, angles) kept inside its owner: up to N values
// need no allocation, more move to the heap. A gate's qubits, angles and controls are
// such lists, so that building a circuit of millions of gates allocates nothing per gate.
// Reads like a std::vector (contiguous, pointer iterators) and converts to one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace tarnix {

template <class T, std::size_t N>
class SmallList {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  SmallList() = default;
  SmallList(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
  SmallList(const std::vector<T>& values) { assign(values.data(), values.data() + values.size()); }  // NOLINT
  SmallList(const SmallList& other) { assign(other.begin(), other.end()); }
  SmallList(SmallList&& other) noexcept { take(other); }
  SmallList& operator=(const SmallList& other) {
    if (this != &other) {
      release();
      assign(other.begin(), other.end());
    }
    return *this;
  }
  SmallList& operator=(SmallList&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~SmallList() { release(); }

  const T* data() const { return on_heap() ? heap_ : local_; }
  T* data() { return on_heap() ? heap_ : local_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  const T& back() const { return data()[size_ - 1]; }

  void push_back(T value) {
    if (size_ == capacity_) grow(2 * capacity_);
    data()[size_++] = value;
  }

  operator std::vector<T>() const { return std::vector<T>(begin(), end()); }  // NOLINT

  // The same values in the same order (doubles compared with ==).
  friend bool operator==(const SmallList& a, const SmallList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  bool on_heap() const { return capacity_ > N; }

  void assign(const T* first, const T* last) {
    const auto count = static_cast<std::uint32_t>(last - first);
    if (count > N) grow(count);
    std::copy(first, last, data());
    size_ = count;
  }

  // Room for `capacity` values, keeping the current ones.
  void grow(std::uint32_t capacity) {
    T* bigger = new T[capacity];
    std::copy(begin(), end(), bigger);
    const std::uint32_t size = size_;
    release();
    heap_ = bigger;
    size_ = size;
    capacity_ = capacity;
  }

  void take(SmallList& other) {
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (other.on_heap()) {
      heap_ = other.heap_;
    } else {
      std::copy(other.local_, other.local_ + other.size_, local_);
    }
    other.size_ = 0;
    other.capacity_ = N;
  }

  void release() {
    if (on_heap()) delete[] heap_;
    size_ = 0;
    capacity_ = N;
  }

  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = N;  // more than N: the values are on the heap
  union {
    T local_[N];
    T* heap_;
  };
};

}  // namespace tarnix
