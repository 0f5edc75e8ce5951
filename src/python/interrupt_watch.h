// Long native work that runs off the interpreter lock and still stops at
// Ctrl-C: one watcher for queries, parsing, writing and checking.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <optional>

#include "poll/poll_hook.h"
#include "python/unlocked_section.h"

namespace brindlex::python {

using Clock = std::chrono::steady_clock;

// What long work does when the interpreter starts to exit meanwhile.
enum class AtExit {
  kFinish,  // work linear in its input: exit waits for it
  kStop,    // a query, which can run for minutes: RuntimeError
};

// A poll hook that throws KeyboardInterrupt (or whatever a signal handler
// raises) within about 50 ms of a signal, TimeoutError once `deadline` has
// passed, and with AtExit::kStop RuntimeError when the interpreter is
// exiting (so that exit never waits on a query in a daemon thread). It takes
// the interpreter lock only to run the signal handlers.
PollHook watch_for_interrupts(std::optional<Clock::time_point> deadline = std::nullopt,
                              AtExit at_exit = AtExit::kFinish);

// The watcher of a query.
inline PollHook watch_query(std::optional<Clock::time_point> deadline = std::nullopt) {
  return watch_for_interrupts(deadline, AtExit::kStop);
}

// `watch` behind a first call that lets go of the interpreter lock into
// `unlocked`: work that ends before its first poll never pays for the
// release, longer work lets other threads run. Work polled this way must not
// touch Python objects once it has polled.
PollHook releasing_at_first_poll(std::optional<UnlockedSection>& unlocked, PollHook watch);

// Runs `work(poll)`, where `poll` watches for interrupts and lets go of the
// lock at its first call; the lock is held again when this returns or
// throws, before any Python object `work` left behind is released. Work too
// small to reach its first poll (`may_poll` false) gets no hook, so that
// short calls pay nothing for making one.
template <typename Work>
decltype(auto) watched_without_the_lock(bool may_poll, Work&& work) {
  if (!may_poll) return work(PollHook());
  std::optional<UnlockedSection> unlocked;
  const PollHook poll = releasing_at_first_poll(unlocked, watch_for_interrupts());
  return work(poll);
}

}  // namespace brindlex::python
