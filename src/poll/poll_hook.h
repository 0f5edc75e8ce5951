// How long native work lets its caller stop it part way.
//
// The parser, the writer, the checker and query evaluation each call a
// caller's hook now and then. The hook may throw (an interrupt, a deadline):
// the work then unwinds, freeing whatever it had built, and the exception
// reaches the caller unchanged.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>

namespace brindlex {

// Empty when nobody watches the work.
using PollHook = std::function<void()>;

// Calls a hook each time the work has advanced `interval` units further
// (bytes of input, records written): the work reports its progress at every
// step of its main loop, which costs one comparison while no poll is due,
// and nothing more when there is no hook.
class PollSchedule {
 public:
  PollSchedule(const PollHook& hook, std::size_t interval)
      : hook_(hook), interval_(interval), next_(hook ? interval : kNever) {}

  void at(std::size_t progress) {
    if (__builtin_expect(progress >= next_, 0)) poll(progress);
  }

 private:
  static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

  void poll(std::size_t progress) {
    // Moved on first: should the hook throw, a caller that catches and goes
    // on is not polled again at once.
    next_ = progress + interval_;
    hook_();
  }

  const PollHook& hook_;
  std::size_t interval_;
  std::size_t next_;
};

}  // namespace brindlex
