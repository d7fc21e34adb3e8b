// Every call of a function made by this layer counts against the interpreter's recursion
// check, weighed by the C stack it takes: a callback that calls the module again ends in
// RecursionError, never in a stack overflow, at any recursion limit.
#pragma once

#include <Python.h>

namespace support {

// Held for the duration of one call: enter() counts it (false with RecursionError set when
// the thread's recursion budget or C stack is spent), the destructor gives back what
// enter() took.
class RecursionGuard {
 public:
  RecursionGuard() = default;
  RecursionGuard(const RecursionGuard&) = delete;
  RecursionGuard& operator=(const RecursionGuard&) = delete;
  ~RecursionGuard();

  [[nodiscard]] bool enter() noexcept;

 private:
  PyThreadState* thread_ = nullptr;  // once entered
  int charged_ = 0;                  // units taken from the budget beyond the call's own one
};

}  // namespace support
