#include "columns/second_part.h"

#include <chrono>

namespace brindlex::columns {
namespace {

// How often the first thread polls while it waits: about as often as a
// scan polls in its own loop.
constexpr std::chrono::milliseconds kPollWhileWaiting{1};

// The halves take about as long, so the part is mostly a few tens of
// microseconds from done when the first thread gets here: about what waking
// a thread that sleeps on the condition takes. The first thread looks for
// that long first (it has nothing else to do), then sleeps.
constexpr std::chrono::microseconds kSpinWhileWaiting{200};

}  // namespace

bool SecondPart::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != kWaiting) return false;
  state_ = kRunning;
  return true;
}

void SecondPart::done(bool read_it) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = read_it ? kRead : kFailed;
  finished_.store(true, std::memory_order_release);
  changed_.notify_all();
}

bool SecondPart::wait(const PollHook& poll) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (state_ == kWaiting) {
    state_ = kTakenBack;
    return false;
  }
  lock.unlock();
  const auto spin_until = std::chrono::steady_clock::now() + kSpinWhileWaiting;
  while (!finished_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spin_until) {
  }
  lock.lock();
  const auto finished = [this] { return state_ == kRead || state_ == kFailed; };
  while (!finished()) {
    if (poll) {
      lock.unlock();
      poll();
      lock.lock();
    }
    changed_.wait_for(lock, kPollWhileWaiting, finished);
  }
  return state_ == kRead;
}

void SecondPart::abandon() noexcept {
  abandoned_.store(true, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == kWaiting) state_ = kTakenBack;
}

}  // namespace brindlex::columns
