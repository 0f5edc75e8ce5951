#include "memory/prefault.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sys/mman.h>
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it with EINVAL
#endif
#define BRINDLEX_PREFAULT 1
#endif

namespace brindlex {
namespace {

#if BRINDLEX_PREFAULT
// One huge page a step: the helper checks for a stop between steps, so a stop
// waits for one step at most.
constexpr std::size_t kStep = std::size_t{2} << 20;

// A huge page is zeroed in well under this time when the guest holds memory
// for it; one taken from memory the host took back (free memory a virtual
// machine reports to its host) costs several milliseconds, while 4 KiB pages
// still come at about a microsecond each from what the guest holds. So the
// first slow step turns the rest of the block to small pages.
constexpr std::chrono::microseconds kSlowHugePage{1000};

struct Prefault {
  char* block = nullptr;
  std::size_t bytes = 0;
  std::size_t mapped_bytes = 0;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> populated{0};
  std::thread helper;
};

struct RunningPrefaults {
  std::mutex lock;
  std::vector<std::unique_ptr<Prefault>> jobs;
};

RunningPrefaults& running() {
  static RunningPrefaults* jobs = new RunningPrefaults();  // never destroyed: used until exit
  return *jobs;
}

void populate(Prefault* job) {
  bool huge = true;
  for (std::size_t at = 0; at < job->bytes && !job->stop.load(std::memory_order_relaxed); at += kStep) {
    std::size_t n = std::min(kStep, job->bytes - at);
    auto start = std::chrono::steady_clock::now();
    if (madvise(job->block + at, n, MADV_POPULATE_WRITE) != 0) return;
    job->populated.store(at + n, std::memory_order_relaxed);
    if (huge && std::chrono::steady_clock::now() - start > kSlowHugePage) {
      madvise(job->block + at + n, job->mapped_bytes - (at + n), MADV_NOHUGEPAGE);
      huge = false;
    }
  }
}

// A child of fork() has none of its parent's helper threads: it forgets
// their jobs (without joining or destroying them), and the lock is held
// across the fork so that the child never inherits it taken.
void lock_before_fork() { running().lock.lock(); }
void unlock_in_parent() { running().lock.unlock(); }
void forget_in_child() {
  for (auto& job : running().jobs) job.release();
  running().jobs.clear();
  running().lock.unlock();
}

void watch_forks() {
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(lock_before_fork, unlock_in_parent, forget_in_child); });
}
#endif

}  // namespace

void start_prefault(void* block, std::size_t mapped_bytes, std::size_t bytes) noexcept {
#if BRINDLEX_PREFAULT
  bytes = std::min(bytes, mapped_bytes);
  if (bytes == 0) return;
  try {
    watch_forks();
    auto job = std::make_unique<Prefault>();
    job->block = static_cast<char*>(block);
    job->bytes = bytes;
    job->mapped_bytes = mapped_bytes;
    RunningPrefaults& jobs = running();
    std::lock_guard<std::mutex> guard(jobs.lock);
    jobs.jobs.reserve(jobs.jobs.size() + 1);  // so that the push cannot fail once the thread runs
    job->helper = std::thread(populate, job.get());
    jobs.jobs.push_back(std::move(job));
  } catch (const std::exception&) {
    // No memory or no thread: the owner faults its pages in itself.
  }
#else
  (void)block;
  (void)mapped_bytes;
  (void)bytes;
#endif
}

std::size_t stop_prefault(void* block) noexcept {
#if BRINDLEX_PREFAULT
  std::unique_ptr<Prefault> job;
  {
    RunningPrefaults& jobs = running();
    std::lock_guard<std::mutex> guard(jobs.lock);
    auto found = std::find_if(jobs.jobs.begin(), jobs.jobs.end(),
                              [block](const std::unique_ptr<Prefault>& j) { return j->block == block; });
    if (found == jobs.jobs.end()) return 0;
    job = std::move(*found);
    jobs.jobs.erase(found);
  }
  job->stop.store(true, std::memory_order_relaxed);
  job->helper.join();
  return job->populated.load(std::memory_order_relaxed);
#else
  (void)block;
  return 0;
#endif
}

}  // namespace brindlex
