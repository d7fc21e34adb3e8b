// Python 3.13 ends a daemon thread that asks for the GIL once the interpreter is finalising
// with pthread_exit, whose forced unwind runs the destructors of every C++ frame on the
// thread's stack: ours would then free Python objects, release the GIL they no longer hold
// and leave the engine's shared work half done, and a noexcept frame on the way aborts the
// process. The unwinder asks each frame's personality routine what to do with the unwind, so
// every shared object of the library is linked with `--wrap=__gxx_personality_v0`: its frames
// ask this routine instead, which stops the thread for good when the unwind is forced, as
// Python 3.14 does, and hands every ordinary exception to the C++ runtime's routine.
//
// The routine is asked about the innermost frame of ours first (the interpreter's own frames,
// in C, are passed without asking anyone), before any frame is unwound: whatever the thread
// was doing when it asked for the GIL (a callback of the user's, an argument's __index__,
// numpy, the GIL taken back after work without it), it stops right there. It costs nothing
// until an exception is thrown, and one test of a bit per frame then.
#include <pthread.h>
#include <unistd.h>
#include <unwind.h>

#include <csignal>

#include "thread_end/stop_for_good.h"

namespace thread_end {

void stop_for_good() noexcept {
  sigset_t every_signal;
  sigfillset(&every_signal);
  pthread_sigmask(SIG_BLOCK, &every_signal, nullptr);
  for (;;) pause();
}

}  // namespace thread_end

// The C++ runtime's routine, which the linker names this way under --wrap.
extern "C" _Unwind_Reason_Code __real___gxx_personality_v0(int version, _Unwind_Action actions,
                                                           _Unwind_Exception_Class exception_class,
                                                           _Unwind_Exception* exception,
                                                           _Unwind_Context* context);

// One copy in each shared object (hidden), which its own frames use.
extern "C" [[gnu::visibility("hidden")]] _Unwind_Reason_Code __wrap___gxx_personality_v0(
    int version, _Unwind_Action actions, _Unwind_Exception_Class exception_class,
    _Unwind_Exception* exception, _Unwind_Context* context) {
  if ((actions & _UA_FORCE_UNWIND) != 0) [[unlikely]] thread_end::stop_for_good();
  return __real___gxx_personality_v0(version, actions, exception_class, exception, context);
}
