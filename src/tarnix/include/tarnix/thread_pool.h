// The engine's worker threads. A job is a number of chunks; the calling thread and the
// workers take chunks in turn until none is left, and the call returns when all are done.
//
// Built for machines whose cores are busy with other processes: idle workers sleep (no
// spinning), a worker that the system does not schedule simply takes no chunk (the caller
// takes it), and one job covers a whole pass over the state, not one gate. Which thread
// runs a chunk never changes what the chunk computes, so results do not depend on the
// number of threads.
#pragma once

#include <cstdint>

namespace tarnix {

// Participants in a job: the caller and engine_thread_count() - 1 workers; the caller alone in
// a child forked from a thread other than the one that runs main() (thread_pool.cc).
int pool_size();

// Calls body(chunk, thread) once for every chunk below `chunks`, where `thread` is below
// pool_size() and no two calls running at the same time share it; thread 0 is the calling
// thread. Runs on the calling thread alone when the pool is already busy (a call from
// another thread, or from inside a chunk). `body` may throw on the calling thread only
// (an interruption, see interruption.h, which does nothing on the workers): then no
// further chunk starts, and the exception leaves once the chunks running on workers are
// done, so that nothing touches the body's data after it. In a child forked by the caller
// inside the job (a signal handler at an interruption point), the chunks of the parent's
// workers are never done: no further chunk starts, and once the caller's chunk ends (returns,
// or throws what the handler threw) the call throws std::runtime_error, or that exception.
template <class Body>
void run_chunks(std::uint64_t chunks, Body& body);

namespace detail {
using ChunkFunction = void (*)(void* body, std::uint64_t chunk, int thread);
void run_chunks(std::uint64_t chunks, ChunkFunction call, void* body);
}  // namespace detail

template <class Body>
void run_chunks(std::uint64_t chunks, Body& body) {
  detail::run_chunks(
      chunks,
      [](void* b, std::uint64_t chunk, int thread) { (*static_cast<Body*>(b))(chunk, thread); },
      &body);
}

}  // namespace tarnix
