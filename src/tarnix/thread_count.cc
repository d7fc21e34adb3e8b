#include "tarnix/thread_count.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tarnix {
namespace {

// The first number of OMP_NUM_THREADS (which may list one per nesting level), or 0.
int requested_threads() {
  const char* text = std::getenv("OMP_NUM_THREADS");
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || value < 1) return 0;
  return static_cast<int>(std::min(value, 1024L));
}

int affinity_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// quota / period rounded up, or 0 when the quota sets no limit below `processors`: none at
// all, or one of as many processors or more (the kernel takes quotas far above the machine),
// or one that is no finite number. Compared as a double before it becomes an int, which a
// ratio beyond the int range could not.
int processors_of_quota(double quota, double period, int processors) {
  if (!(quota > 0.0) || !(period > 0.0)) return 0;
  const double ratio = std::ceil(quota / period);
  if (!std::isfinite(ratio) || ratio >= processors) return 0;
  return std::max(1, static_cast<int>(ratio));
}

// cgroup v2 holds "max 100000" or "<quota> <period>" in cpu.max; v1 holds the quota
// (-1 for none) and the period in two files.
int quota_processors(int processors) {
  std::ifstream v2("/sys/fs/cgroup/cpu.max");
  std::string quota;
  double period = 0.0;
  if (v2 >> quota >> period) {
    return quota == "max" ? 0 : processors_of_quota(std::atof(quota.c_str()), period, processors);
  }
  std::ifstream v1_quota("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
  std::ifstream v1_period("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
  double q = 0.0;
  if (v1_quota >> q && v1_period >> period) return processors_of_quota(q, period, processors);
  return 0;
}

}  // namespace

int engine_thread_count() {
  if (const int requested = requested_threads()) return requested;
  const int processors = affinity_processors();
  const int quota = quota_processors(processors);
  return quota > 0 ? std::min(processors, quota) : processors;
}

}  // namespace tarnix
