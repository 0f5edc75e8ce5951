// The second thread's half of a parse in two: the part from the cut on, the
// hand-over of its result to the first thread, and its share of copying
// that result into the first thread's table.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "poll/poll_hook.h"
#include "split_parse/stitch.h"

namespace brindlex {

class MiddleJob {
 public:
  MiddleJob(const char* text, std::size_t length, const char* cut) : text_(text), length_(length), cut_(cut) {}

  // On the first thread, before anything else: from then on a second
  // thread that finishes its part waits to copy its share of it.
  void first_started();

  // On the second thread: parses the part, unless the first thread has
  // taken the job over; then, if the first thread started meanwhile (it
  // runs elsewhere), copies the share of the records it is handed. Never
  // throws: a part that fails is not there.
  void run() noexcept;

  // On the first thread: waits for the part, calling `poll` meanwhile
  // (what it throws comes through), and returns it, or null when it is
  // not there (it failed, or never started: it never will then).
  const MiddlePart* wait(const PollHook& poll);

  // On the first thread, once the part is there and will be used, with its
  // records' places made: lets the second thread copy the later half of
  // them, if it waits to, and returns where the records this thread copies
  // end (the part's count when the second thread copies none).
  std::uint64_t share_copying(NodeRecord* records, NodeIndex base);

  // On the first thread, after share_copying: waits until the second
  // thread's share is copied. Not polled: the table being copied into must
  // outlive the copy.
  void wait_for_copying();

  // On the first thread: the part is not wanted. It never starts, stops at
  // its next poll, or stops waiting to copy.
  void abandon() noexcept;

 private:
  enum State { kWaiting, kRunning, kParsed, kTakenOver };
  enum Copying { kUndecided, kCopyShare, kNotWanted };

  const char* text_;
  std::size_t length_;
  const char* cut_;
  std::atomic<bool> abandoned_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  // Under mutex_:
  State state_ = kWaiting;
  bool first_started_ = false;
  bool helps_copying_ = false;  // the second thread waits to copy its share
  Copying copying_ = kUndecided;
  bool share_copied_ = false;
  NodeRecord* records_ = nullptr;
  NodeIndex base_ = 0;
  std::uint64_t share_from_ = 0;
  std::optional<MiddlePart> part_;
};

}  // namespace brindlex
