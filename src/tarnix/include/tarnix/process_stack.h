// The stack the process started on. Only the thread that runs main() uses it, and that thread
// ends the process when it returns. Another thread ends alone, and the process goes on while
// any thread is left; in a child forked from such a thread, that thread is the first one, but
// its end does not end the child either.
#pragma once

#include <cstdint>

namespace tarnix {

// Whether `address` (of a local variable) lies in the stack the process started on. False when
// the process's memory map cannot be read.
bool on_the_process_stack(std::uintptr_t address);

}  // namespace tarnix
