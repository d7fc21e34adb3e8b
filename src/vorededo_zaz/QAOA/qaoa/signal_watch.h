// A loop's look at pending signals, cheap enough for loops over millions of outcomes.
#pragma once

#include <cstdint>

#include "support/support.h"

// Looks at pending signals (Ctrl-C) every 1024 steps of a loop over outcomes or terms, so
// that a loop over millions of them stops within milliseconds while each step pays only
// for a counter.
class SignalWatch {
 public:
  void step() {
    if (++steps_ % 1024 == 0) support::py::check_signals();
  }

 private:
  std::uint32_t steps_ = 0;
};
