// The recursion check of calls into the C++ bodies.
//
// Python 3.13 counts C recursion in units (Py_EnterRecursiveCall takes one, an evaluation of
// Python code two) against a per-thread budget of Py_C_RECURSION_LIMIT units, sized for the
// 8 MiB main-thread stack of Linux: about 840 bytes a unit. One round trip through a module
// (its C++ frames, nanobind, the callback's evaluation) takes 2 to 5 units but 2 to 4 KiB of
// stack and more, so counting one unit per call runs out of stack long before the budget.
// Each call therefore first lowers the thread's remaining budget to what the stack still left
// can hold at that rate, less a reserve for the deepest non-recursive work a body does, then
// counts its own unit: the interpreter's own check (in this call and in everything it runs)
// refuses before the stack is gone, also on threads with smaller stacks. From Python 3.14
// the interpreter measures the stack itself in Py_EnterRecursiveCall.
#include "recursion_guard.h"

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace support {

namespace {

constexpr const char* kWhere = " while calling a Python object";

}  // namespace

#if PY_VERSION_HEX < 0x030E0000

namespace {

constexpr std::size_t kBudgetStackBytes = std::size_t{8} << 20;
constexpr std::size_t kBytesPerUnit = kBudgetStackBytes / Py_C_RECURSION_LIMIT;
constexpr std::size_t kReserveBytes = std::size_t{256} << 10;

// The calling thread's stack, [low, high); both 0 when it cannot be known.
struct StackBounds {
  std::uintptr_t low = 0, high = 0;
  bool looked_up = false;
};

StackBounds stack_of_this_thread() {
  StackBounds bounds{.looked_up = true};
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return bounds;
  void* address = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
    bounds.low = reinterpret_cast<std::uintptr_t>(address);
    bounds.high = bounds.low + size;
  }
  pthread_attr_destroy(&attributes);
  return bounds;
}

// Looked up once per thread (for the main thread it reads the process's memory map).
constinit thread_local StackBounds this_thread_stack_cache;

// The stack of the thread that called last, to spare the thread-local lookup while one thread
// calls. A thread state's address may be reused by a later thread, its id in its interpreter
// is not. Read and written under the GIL.
struct LastCaller {
  const PyThreadState* thread = nullptr;
  const PyInterpreterState* interpreter = nullptr;
  std::uint64_t id = 0;
  StackBounds stack;
};
constinit LastCaller last_caller;

StackBounds stack_of(const PyThreadState* thread) {
  if (thread == last_caller.thread && thread->id == last_caller.id && thread->interp == last_caller.interpreter) {
    return last_caller.stack;
  }
  StackBounds& cached = this_thread_stack_cache;
  if (!cached.looked_up) cached = stack_of_this_thread();
  last_caller = {thread, thread->interp, thread->id, cached};
  return cached;
}

// The units the stack below `here` can still hold beyond the reserve; -1 when `here` is not
// on the thread's own stack (a coroutine library may switch stacks), which is left unchecked.
long long affordable_units(const PyThreadState* thread, std::uintptr_t here) {
  const StackBounds stack = stack_of(thread);
  if (here <= stack.low || here > stack.high) return -1;
  const std::uintptr_t reserve = std::min<std::uintptr_t>(kReserveBytes, (stack.high - stack.low) / 4);
  const std::uintptr_t free = here - stack.low;
  if (free <= reserve) return 0;
  return static_cast<long long>(std::min<std::uintptr_t>((free - reserve) / kBytesPerUnit, INT_MAX));
}

}  // namespace

// Py_EnterRecursiveCall and Py_LeaveRecursiveCall, written out on the thread state the
// charge needs anyway: their common case is this one counter, and the rare refusal is
// left to the interpreter's own function.
bool RecursionGuard::enter() noexcept {
  thread_ = PyThreadState_Get();
  const long long affordable = affordable_units(thread_, reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
  // The call's own unit is one of the affordable ones: with none left, it is refused.
  if (affordable >= 0 && thread_->c_recursion_remaining > affordable - 1) {
    charged_ = thread_->c_recursion_remaining - static_cast<int>(affordable - 1);
    thread_->c_recursion_remaining -= charged_;
  }
  if (thread_->c_recursion_remaining > 0) {
    --thread_->c_recursion_remaining;
  } else if (Py_EnterRecursiveCall(kWhere) != 0) {
    thread_->c_recursion_remaining += charged_;
    thread_ = nullptr;
    return false;
  }
  return true;
}

RecursionGuard::~RecursionGuard() {
  if (thread_) thread_->c_recursion_remaining += 1 + charged_;
}

#else

bool RecursionGuard::enter() noexcept {
  if (Py_EnterRecursiveCall(kWhere) != 0) return false;
  thread_ = PyThreadState_Get();
  return true;
}

RecursionGuard::~RecursionGuard() {
  if (thread_) Py_LeaveRecursiveCall();
}

#endif

}  // namespace support
