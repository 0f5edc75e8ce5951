// The hand-over of the part of a table read on a second thread: the first
// thread waits for it or, when it never started, takes the job back; once
// it is not wanted, the second thread stops at its next poll.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "poll/poll_hook.h"

namespace brindlex::columns {

class SecondPart {
 public:
  // On the second thread: `read(poll)` reads the part, unless the first
  // thread has taken the job back; `poll` throws once the part is not
  // wanted. `read` returns whether it read the part to the end; anything
  // it throws counts as not.
  template <class Read>
  void run(Read&& read) noexcept {
    if (!start()) return;
    bool read_it = false;
    try {
      const PollHook stop_when_abandoned = [this] {
        if (abandoned_.load(std::memory_order_relaxed)) throw Abandoned{};
      };
      read_it = read(stop_when_abandoned);
    } catch (...) {
      read_it = false;
    }
    done(read_it);
  }

  // On the first thread: waits for the part, calling `poll` meanwhile (what
  // it throws comes through), and says whether it was read to the end.
  // False, at once, when it has not started: it never will then.
  bool wait(const PollHook& poll);

  // On the first thread: the part is not wanted. It never starts, or stops
  // at its next poll.
  void abandon() noexcept;

 private:
  struct Abandoned {};
  enum State { kWaiting, kRunning, kRead, kFailed, kTakenBack };

  bool start();
  void done(bool read_it);

  std::atomic<bool> abandoned_{false};
  std::atomic<bool> finished_{false};  // state_ is kRead or kFailed
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = kWaiting;  // under mutex_
};

}  // namespace brindlex::columns
