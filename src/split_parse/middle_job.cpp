#include "split_parse/middle_job.h"

#include <chrono>

namespace brindlex {
namespace {

// Thrown into the middle part's parse once its result is not wanted.
struct Abandoned {};

// How often the first thread polls while it waits: as often as a parse does
// in its own loop, about.
constexpr std::chrono::milliseconds kPollWhileWaiting{1};

}  // namespace

void MiddleJob::run() noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != kWaiting) return;
    state_ = kRunning;
  }
  std::optional<MiddlePart> part;
  try {
    // The caller's hook belongs to the first thread (it may let go of the
    // interpreter lock, which only the thread holding it can do).
    const PollHook stop_when_abandoned = [this] {
      if (abandoned_.load(std::memory_order_relaxed)) throw Abandoned{};
    };
    const std::size_t part_bytes = length_ - static_cast<std::size_t>(cut_ - text_);
    Shredder<true> shredder(text_, length_, part_bytes, stop_when_abandoned);
    shredder.parse(cut_, text_ + length_);
    NodeTable table = shredder.finish();
    part.emplace(MiddlePart{std::move(table), shredder.top_level_runs(), shredder.deepest()});
  } catch (...) {
    part.reset();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    part_ = std::move(part);
    state_ = kDone;
  }
  done_.notify_one();
}

const MiddlePart* MiddleJob::wait(const PollHook& poll) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (state_ == kWaiting) {
    state_ = kTakenOver;
    return nullptr;
  }
  while (state_ != kDone) {
    if (poll) {
      lock.unlock();
      poll();
      lock.lock();
    }
    done_.wait_for(lock, kPollWhileWaiting, [this] { return state_ == kDone; });
  }
  return part_ ? &*part_ : nullptr;
}

void MiddleJob::abandon() noexcept {
  abandoned_.store(true, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == kWaiting) state_ = kTakenOver;
}

}  // namespace brindlex
