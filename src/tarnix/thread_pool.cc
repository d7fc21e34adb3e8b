#include "tarnix/thread_pool.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "tarnix/interruption.h"
#include "tarnix/process_stack.h"
#include "tarnix/thread_count.h"

namespace tarnix {
namespace {

// Counts a claimed chunk as finished when its call returns or throws.
struct ChunkDone {
  std::atomic<std::uint32_t>& unfinished;
  ~ChunkDone() {
    if (unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1) unfinished.notify_all();
  }
};

class Pool;

// The pool whose job the calling thread is running as its caller (thread 0), if any.
thread_local Pool* job_called_here = nullptr;

// Marks the calling thread as the caller of a job for the job's duration.
class JobCalledHere {
 public:
  explicit JobCalledHere(Pool* pool) : outer_(std::exchange(job_called_here, pool)) {}
  ~JobCalledHere() { job_called_here = outer_; }
  JobCalledHere(const JobCalledHere&) = delete;
  JobCalledHere& operator=(const JobCalledHere&) = delete;

 private:
  Pool* outer_;
};

[[noreturn]] void throw_cut_by_fork() {
  throw std::runtime_error(
      "the process forked in the middle of this call, while other threads shared its work: the forked child "
      "does not have their part, so it cannot finish the call");
}

// One job at a time. A chunk is claimed by advancing `ticket_` = (job << 32) | next chunk
// with a compare-and-swap, so a worker that wakes late, after its job ended, cannot claim
// a chunk of the next one by mistake.
class Pool {
 public:
  explicit Pool(int size) : size_(size) {}

  int size() const { return size_; }

  void run(std::uint64_t chunks, detail::ChunkFunction call, void* body) {
    if (size_ == 1 || chunks < 2 || chunks >= (std::uint64_t{1} << 32) ||
        busy_.test_and_set(std::memory_order_acquire)) {
      return run_here(chunks, call, body);
    }
    start_workers();
    if (workers_ == 0) {
      busy_.clear(std::memory_order_release);
      return run_here(chunks, call, body);
    }
    const std::uint32_t job = ++last_job_;
    call_.store(call, std::memory_order_relaxed);
    body_.store(body, std::memory_order_relaxed);
    count_.store(static_cast<std::uint32_t>(chunks), std::memory_order_relaxed);
    unfinished_.store(static_cast<std::uint32_t>(chunks), std::memory_order_relaxed);
    ticket_.store(std::uint64_t{job} << 32, std::memory_order_release);
    job_.store(job, std::memory_order_release);
    const JobCalledHere called_here(this);
    wake_workers(chunks - 1);
    try {
      take_chunks(job, 0);
    } catch (...) {
      // The caller's chunk threw (the user stopped the work): no chunk starts any more, and
      // the exception leaves only once no worker touches the body or its data. In a child
      // that forked inside the job, no worker is left to wait for.
      cancel_untaken_chunks(job);
      if (!cut_by_fork_.load(std::memory_order_relaxed)) wait_for_workers();
      throw;
    }
    if (cut_by_fork_.load(std::memory_order_relaxed)) throw_cut_by_fork();
    wait_for_workers();
  }

  // In a child forked by the job's caller (a signal handler inside one of its chunks): the
  // chunks the parent's workers had taken will never be done here, so the job cannot finish.
  // No chunk starts any more, and the caller ends the call once its own chunk returns.
  void cut_by_fork() {
    cut_by_fork_.store(true, std::memory_order_relaxed);
    cancel_untaken_chunks(last_job_);
  }

 private:
  static void run_here(std::uint64_t chunks, detail::ChunkFunction call, void* body) {
    for (std::uint64_t c = 0; c < chunks; ++c) call(body, c, 0);
  }

  // Once. When the system refuses a thread, the pool keeps the workers it has.
  void start_workers() {
    if (started_) return;
    started_ = true;
    try {
      for (; workers_ < size_ - 1; ++workers_) {
        const int thread = workers_ + 1;
        std::thread([this, thread] { work(thread); }).detach();
      }
    } catch (const std::system_error&) {
    }
  }

  // Chunks still running on workers: waited for asleep, so a worker that shares this core
  // gets it. Then the pool takes the next job.
  void wait_for_workers() {
    for (std::uint32_t left; (left = unfinished_.load(std::memory_order_acquire)) != 0;) {
      unfinished_.wait(left, std::memory_order_acquire);
    }
    busy_.clear(std::memory_order_release);
  }

  // Claims every chunk of the job not taken yet, so that no thread starts one, and counts
  // them as finished.
  void cancel_untaken_chunks(std::uint32_t job) {
    const std::uint64_t all_taken = (std::uint64_t{job} << 32) | count_.load(std::memory_order_relaxed);
    std::uint64_t ticket = ticket_.load(std::memory_order_acquire);
    while (ticket < all_taken && !ticket_.compare_exchange_weak(ticket, all_taken, std::memory_order_acq_rel)) {
    }
    if (ticket < all_taken) unfinished_.fetch_sub(static_cast<std::uint32_t>(all_taken - ticket), std::memory_order_acq_rel);
  }

  void wake_workers(std::uint64_t wanted) {
    if (wanted >= static_cast<std::uint64_t>(workers_)) {
      job_.notify_all();
    } else {
      for (std::uint64_t w = 0; w < wanted; ++w) job_.notify_one();
    }
  }

  [[noreturn]] void work(int thread) {
    never_interrupt_this_thread();
    std::uint32_t seen = 0;
    for (;;) {
      job_.wait(seen, std::memory_order_acquire);
      seen = job_.load(std::memory_order_acquire);
      take_chunks(seen, thread);
    }
  }

  void take_chunks(std::uint32_t job, int thread) {
    std::uint64_t ticket = ticket_.load(std::memory_order_acquire);
    for (;;) {
      if ((ticket >> 32) != job) return;
      const auto chunk = static_cast<std::uint32_t>(ticket);
      if (chunk >= count_.load(std::memory_order_relaxed)) return;
      if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel)) continue;
      // The job cannot end, nor the next one begin, before this chunk is done: its
      // function and body are still the ones published with it.
      const ChunkDone done{unfinished_};
      call_.load(std::memory_order_relaxed)(body_.load(std::memory_order_relaxed), chunk, thread);
      ticket = ticket_.load(std::memory_order_acquire);
    }
  }

  const int size_;
  std::atomic_flag busy_;  // set while a job runs
  bool started_ = false;
  int workers_ = 0;  // started
  std::uint32_t last_job_ = 0;
  std::atomic<std::uint32_t> job_{0};
  std::atomic<std::uint64_t> ticket_{0};
  std::atomic<std::uint32_t> count_{0};
  std::atomic<std::uint32_t> unfinished_{0};
  std::atomic<detail::ChunkFunction> call_{nullptr};
  std::atomic<void*> body_{nullptr};
  std::atomic<bool> cut_by_fork_{false};
};

// The pool lives as long as the process (its workers sleep in it until the end). A forked
// child has none of the parent's workers: it makes a pool of its own when it next needs one,
// sized as a fresh process would be, unless it was forked from a thread other than the one
// that runs main(). That thread's end, the child's only thread, does not end the child as
// main()'s return would (process_stack.h), and workers would keep it alive for good: such a
// child runs every job on its calling thread.
std::atomic<Pool*> current_pool{nullptr};

// In a forked child: an address on the stack of the thread that forked, its first thread; 0 in
// a process that was not forked since the library loaded.
std::atomic<std::uintptr_t> forking_thread_stack{0};

void forget_pool_in_child() {
  forking_thread_stack.store(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
  if (job_called_here != nullptr) job_called_here->cut_by_fork();
  current_pool.store(nullptr);
}

[[maybe_unused]] const bool forgotten_at_fork = pthread_atfork(nullptr, nullptr, forget_pool_in_child) == 0;

int size_of_a_new_pool() {
  const std::uintptr_t forked_at = forking_thread_stack.load();
  if (forked_at != 0 && !on_the_process_stack(forked_at)) return 1;
  return engine_thread_count();
}

Pool& pool() {
  Pool* p = current_pool.load(std::memory_order_acquire);
  if (p != nullptr) return *p;
  auto* fresh = new Pool(size_of_a_new_pool());
  if (current_pool.compare_exchange_strong(p, fresh, std::memory_order_acq_rel)) return *fresh;
  delete fresh;  // another thread was first; ours has not started any worker
  return *p;
}

}  // namespace

int pool_size() { return pool().size(); }

namespace detail {
void run_chunks(std::uint64_t chunks, ChunkFunction call, void* body) { pool().run(chunks, call, body); }
}  // namespace detail

}  // namespace tarnix
