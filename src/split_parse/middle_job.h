// The second thread's half of a parse in two: the part from the cut on, and
// the hand-over of its result to the first thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

#include "poll/poll_hook.h"
#include "split_parse/stitch.h"

namespace brindlex {

class MiddleJob {
 public:
  MiddleJob(const char* text, std::size_t length, const char* cut) : text_(text), length_(length), cut_(cut) {}

  // On the second thread: parses the part, unless the first thread has
  // taken the job over. Never throws: a part that fails is not there.
  void run() noexcept;

  // On the first thread: waits for the part, calling `poll` meanwhile
  // (what it throws comes through), and returns it, or null when it is
  // not there (it failed, or never started: it never will then).
  const MiddlePart* wait(const PollHook& poll);

  // On the first thread: the part is not wanted. It never starts, or stops
  // at its next poll.
  void abandon() noexcept;

 private:
  enum State { kWaiting, kRunning, kDone, kTakenOver };

  const char* text_;
  std::size_t length_;
  const char* cut_;
  std::atomic<bool> abandoned_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  State state_ = kWaiting;  // under mutex_
  std::optional<MiddlePart> part_;
};

}  // namespace brindlex
