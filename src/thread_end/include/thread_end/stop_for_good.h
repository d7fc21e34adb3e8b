// Stopping a thread where it stands, for good: what the interpreter does (from Python 3.14 on)
// to a daemon thread that wants the GIL once exit has begun. Nothing is unwound and nothing is
// freed, so nothing of Python is touched without the GIL and no C++ frame of ours runs its
// destructors; the process ends around the thread.
//
// Every shared object of the library is linked with this file's copy of the stop, and with
// the unwinding hook of stop_at_thread_exit.cc.
#pragma once

namespace thread_end {

// Blocks every signal on the calling thread (they go to the others, the main thread among
// them) and sleeps until the process ends. Takes no lock, not even stdio's: the thread may
// have been stopped inside any of them.
[[noreturn]] void stop_for_good() noexcept;

}  // namespace thread_end
