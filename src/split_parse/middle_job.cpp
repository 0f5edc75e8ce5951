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

void MiddleJob::first_started() {
  std::lock_guard<std::mutex> lock(mutex_);
  first_started_ = true;
}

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
  std::unique_lock<std::mutex> lock(mutex_);
  part_ = std::move(part);
  state_ = kParsed;
  // A first thread that has started runs elsewhere (it never runs inside
  // this one), so waiting for it cannot wait for this thread; one that has
  // not started runs after this, on this thread perhaps, and copies alone.
  helps_copying_ = part_.has_value() && first_started_ && copying_ == kUndecided;
  changed_.notify_all();
  if (!helps_copying_) return;
  changed_.wait(lock, [this] { return copying_ != kUndecided; });
  if (copying_ != kCopyShare) return;
  lock.unlock();
  copy_middle_records(*part_, share_from_, part_->table.count, records_, base_);
  lock.lock();
  share_copied_ = true;
  changed_.notify_all();
}

const MiddlePart* MiddleJob::wait(const PollHook& poll) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (state_ == kWaiting) {
    state_ = kTakenOver;
    return nullptr;
  }
  while (state_ != kParsed) {
    if (poll) {
      lock.unlock();
      poll();
      lock.lock();
    }
    changed_.wait_for(lock, kPollWhileWaiting, [this] { return state_ == kParsed; });
  }
  return part_ ? &*part_ : nullptr;
}

std::uint64_t MiddleJob::share_copying(NodeRecord* records, NodeIndex base) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::uint64_t count = part_->table.count;
  if (!helps_copying_) return count;
  records_ = records;
  base_ = base;
  share_from_ = 2 + (count - 2) / 2;
  copying_ = kCopyShare;
  changed_.notify_all();
  return share_from_;
}

void MiddleJob::wait_for_copying() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (copying_ == kCopyShare && helps_copying_) changed_.wait(lock, [this] { return share_copied_; });
}

void MiddleJob::abandon() noexcept {
  abandoned_.store(true, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == kWaiting) state_ = kTakenOver;
  if (copying_ == kUndecided) copying_ = kNotWanted;
  changed_.notify_all();
}

}  // namespace brindlex
