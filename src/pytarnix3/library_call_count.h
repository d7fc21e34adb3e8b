// The count of threads inside a library call, kept inside this library: the entry points
// that count every call of the SDK's functions read it inline, at the cost of a few
// instructions a call.
#pragma once

#include <atomic>

namespace pytarnix3::call_count {

// Threads inside a library call. Changed only by a thread that holds the GIL, which orders the
// changes, so a plain load and store count without a locked instruction. An atomic without a
// destructor: stopped threads still see it while the process ends.
extern std::atomic<long> running_threads;
extern std::atomic<bool> exit_begun;

// Library calls open on this thread (nested ones included). In the static TLS block, so
// reaching it costs no call.
extern thread_local constinit int depth [[gnu::tls_model("initial-exec")]];

inline void add_running(long change) {
  running_threads.store(running_threads.load(std::memory_order_relaxed) + change, std::memory_order_relaxed);
}

// Both with the GIL held.
inline void enter() {
  if (depth++ == 0) add_running(1);
}

inline void leave() {
  if (--depth == 0) add_running(-1);
}

// Stops the calling thread for good when exit has begun on another thread.
void stop_if_exiting();

// A LibraryCall, inline.
struct Inside {
  Inside() {
    enter();
    if (exit_begun.load(std::memory_order_relaxed)) [[unlikely]] stop_if_exiting();
  }
  ~Inside() { leave(); }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;
};

}  // namespace pytarnix3::call_count
