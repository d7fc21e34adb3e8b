// How many threads the engine runs on: OMP_NUM_THREADS when it holds a positive number,
// else the processors this process may use: those of its CPU affinity mask, fewer when a
// cgroup CPU quota allows less time than that.
#pragma once

namespace tarnix {

// Read once, on the first call.
int engine_thread_count();

}  // namespace tarnix
