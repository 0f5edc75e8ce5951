/*
 * Builds the hooks that long native work polls: one turns a passed deadline, a signal or
 * interpreter exit into an exception, the other wraps it to release the interpreter lock first.
 */
#include "python/interrupt_watch.h"

#include <stdexcept>
#include <utility>

namespace brindlex::python {
namespace {

namespace py = pybind11;

constexpr auto kSignalCheckInterval = std::chrono::milliseconds(50);

}  // namespace

PollHook watch_for_interrupts(std::optional<Clock::time_point> deadline, AtExit at_exit) {
  return [deadline, at_exit, last_check = Clock::now()]() mutable {
    const Clock::time_point now = Clock::now();
    if (deadline && now >= *deadline) {
      py::gil_scoped_acquire locked;
      PyErr_SetString(PyExc_TimeoutError, "the query ran past its timeout");
      throw py::error_already_set();
    }
    // The deadline is tested at each poll, the rest less often: a poll 30 ms after the last check
    // returns here without taking the lock.
    if (now - last_check < kSignalCheckInterval) return;
    last_check = now;
    if (at_exit == AtExit::kStop && interpreter_exiting()) throw std::runtime_error("the interpreter is exiting");
    py::gil_scoped_acquire locked;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  };
}

PollHook releasing_at_first_poll(std::optional<UnlockedSection>& unlocked, PollHook watch) {
  // Holds `unlocked` by reference, so the optional must outlive the hook.
  return [&unlocked, watch = std::move(watch)] {
    if (!unlocked) unlocked.emplace();
    if (watch) watch();
  };
}

}  // namespace brindlex::python
