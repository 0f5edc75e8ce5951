#include "python/helper_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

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

void stop_helper() {
  Helper& helper = the_helper();
  std::unique_lock<std::mutex> lock(helper.mutex);
  helper.stopped = true;
  helper.job_ready.notify_all();
  helper.retired.wait(lock, [&] { return !helper.running; });
}

}  // namespace brindlex::python
