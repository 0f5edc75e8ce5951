#include "python/helper_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>

#include <memory>
#endif

#include "python/process_state.h"

namespace brindlex::python {

struct Helper {
  // Taken by a caller for its whole split job, or by the thread to retire.
  std::atomic<bool> leased{false};
  std::mutex mutex;
  std::condition_variable job_ready;
  std::condition_variable job_done;
  std::condition_variable retired;
  // Under `mutex`:
  bool running = false;  // a thread is serving
  bool stopped = false;  // stop_helper() was called: serve no more
  HelperJob job = nullptr;  // handed over and not yet done
  void* argument = nullptr;
};

namespace {

// Long enough to stay up through a run of calls, short enough that an idle
// process soon has its one thread back.
constexpr std::chrono::milliseconds kIdleLife{100};

Helper& the_helper() { return process_state<Helper>(); }

void serve(Helper* helper) {
  std::unique_lock<std::mutex> lock(helper->mutex);
  for (;;) {
    const bool woken = helper->job_ready.wait_for(
        lock, kIdleLife, [helper] { return helper->job != nullptr || helper->stopped; });
    if (woken && helper->job == nullptr) {
      helper->running = false;
      helper->retired.notify_all();
      return;
    }
    if (!woken) {
      // Idle: retire, unless a caller has just leased the helper and is
      // about to hand it a job.
      bool free = false;
      if (helper->leased.compare_exchange_strong(free, true, std::memory_order_acquire)) {
        helper->running = false;
        helper->leased.store(false, std::memory_order_release);
        helper->retired.notify_all();
        return;
      }
      continue;
    }
    const HelperJob job = helper->job;
    lock.unlock();
    job(helper->argument);
    lock.lock();
    helper->job = nullptr;
    helper->job_done.notify_one();
  }
}

#if defined(__linux__)
// A new thread is queued on the CPU of the thread that made it, and the
// scheduler may leave it waiting there for a whole tick (about 4 ms, where
// the split job it is made for takes a millisecond) while its maker runs
// on: the two halves would be read on one CPU. The helper is therefore born
// on the caller's other CPUs, and takes back the caller's whole set once it
// runs, so that later jobs may wake it anywhere.
struct Birth {
  Helper* helper;
  cpu_set_t allowed;
};

void* serve_from_birth(void* argument) {
  const std::unique_ptr<Birth> birth(static_cast<Birth*>(argument));
  sched_setaffinity(0, sizeof birth->allowed, &birth->allowed);
  serve(birth->helper);
  return nullptr;
}

bool start_serving(Helper* helper) {
  auto birth = std::make_unique<Birth>();
  birth->helper = helper;
  if (sched_getaffinity(0, sizeof birth->allowed, &birth->allowed) != 0) {
    std::thread(serve, helper).detach();
    return true;
  }
  cpu_set_t others = birth->allowed;
  const int here = sched_getcpu();
  if (here >= 0) CPU_CLR(here, &others);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (CPU_COUNT(&others) != 0) pthread_attr_setaffinity_np(&attributes, sizeof others, &others);
  pthread_t thread;
  const int failed = pthread_create(&thread, &attributes, serve_from_birth, birth.get());
  pthread_attr_destroy(&attributes);
  if (failed != 0) return false;
  birth.release();  // the thread frees it
  return true;
}
#else
bool start_serving(Helper* helper) {
  std::thread(serve, helper).detach();
  return true;
}
#endif

}  // namespace

HelperLease::HelperLease() : helper_(&the_helper()) {
  if (helper_->leased.exchange(true, std::memory_order_acquire)) {
    helper_ = nullptr;
    return;
  }
  std::lock_guard<std::mutex> lock(helper_->mutex);
  if (helper_->stopped) {
    helper_->leased.store(false, std::memory_order_release);
    helper_ = nullptr;
    return;
  }
  if (helper_->running) return;
  bool started = false;
  try {
    started = start_serving(helper_);
  } catch (const std::system_error&) {
  }
  if (started) {
    helper_->running = true;
  } else {
    helper_->leased.store(false, std::memory_order_release);
    helper_ = nullptr;
  }
}

HelperLease::~HelperLease() {
  if (helper_ != nullptr) helper_->leased.store(false, std::memory_order_release);
}

void HelperLease::start(HelperJob job, void* argument) {
  {
    std::lock_guard<std::mutex> lock(helper_->mutex);
    helper_->job = job;
    helper_->argument = argument;
  }
  helper_->job_ready.notify_one();
}

void HelperLease::finish() {
  std::unique_lock<std::mutex> lock(helper_->mutex);
  helper_->job_done.wait(lock, [this] { return helper_->job == nullptr; });
}

void stop_helper() {
  Helper& helper = the_helper();
  std::unique_lock<std::mutex> lock(helper.mutex);
  helper.stopped = true;
  helper.job_ready.notify_all();
  helper.retired.wait(lock, [&] { return !helper.running; });
}

}  // namespace brindlex::python
