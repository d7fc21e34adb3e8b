// How many threads the engine runs on: OMP_NUM_THREADS when it holds a positive number,
// else the processors this process may use: those of its CPU affinity mask, fewer when a
// cgroup CPU quota allows less time than that.
#pragma once

namespace tarnix {

// Read anew on each call: the engine asks once per process, when it first works on a large
// state, so a forked child counts what it may use itself.
int engine_thread_count();

}  // namespace tarnix
