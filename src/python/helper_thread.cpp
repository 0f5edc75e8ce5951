#include "python/helper_thread.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace brindlex::python {

struct Helper {
  // Taken by a caller for its whole split job, or by the thread to retire.
  std::atomic<bool> leased{false};
  std::mutex mutex;
  std::condition_variable job_ready;
  std::condition_variable job_done;
  // Under `mutex`:
  bool running = false;  // a thread is serving
  HelperJob job = nullptr;  // handed over and not yet done
  void* argument = nullptr;
};

namespace {

// Long enough to stay up through a run of calls, short enough that an idle
// process soon has its one thread back.
constexpr std::chrono::milliseconds kIdleLife{100};

// Never freed: its thread may still be waiting on it at exit.
Helper* the_helper_ptr = nullptr;

// A forked child has only the thread that forked: the parent's helper
// thread is gone, and its lock may have been held by a thread that is gone
// too. The child starts again from a fresh, idle helper (the old state is
// overwritten, not destroyed: destroying a condition variable that another
// thread was waiting on can block for ever).
void reset_helper_in_child() { new (the_helper_ptr) Helper; }

Helper& the_helper() {
  static const bool made = [] {
    the_helper_ptr = new Helper;
    pthread_atfork(nullptr, nullptr, reset_helper_in_child);
    return true;
  }();
  (void)made;
  return *the_helper_ptr;
}

void serve(Helper* helper) {
  std::unique_lock<std::mutex> lock(helper->mutex);
  for (;;) {
    if (!helper->job_ready.wait_for(lock, kIdleLife, [helper] { return helper->job != nullptr; })) {
      // Idle: retire, unless a caller has just leased the helper and is
      // about to hand it a job.
      bool free = false;
      if (helper->leased.compare_exchange_strong(free, true, std::memory_order_acquire)) {
        helper->running = false;
        helper->leased.store(false, std::memory_order_release);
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

}  // namespace

HelperLease::HelperLease() : helper_(&the_helper()) {
  if (helper_->leased.exchange(true, std::memory_order_acquire)) {
    helper_ = nullptr;
    return;
  }
  std::lock_guard<std::mutex> lock(helper_->mutex);
  if (helper_->running) return;
  try {
    std::thread(serve, helper_).detach();
    helper_->running = true;
  } catch (const std::system_error&) {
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

}  // namespace brindlex::python
