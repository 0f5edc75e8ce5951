/*
 * Turns a timeout into a steady-clock deadline and gives the query a poll hook that ends it by
 * throwing; without_the_lock wraps whatever hook is already set, so watch_query must run first.
 */
#include "python/query_run.h"

#include <cmath>
#include <stdexcept>

namespace brindlex::python {
namespace {

namespace py = pybind11;

constexpr auto kSignalCheckInterval = std::chrono::milliseconds(50);

}  // namespace

std::optional<Clock::time_point> deadline_after(std::optional<double> timeout) {
  if (!timeout) return std::nullopt;
  // NaN and infinity are refused too; no limit is asked for with an empty timeout.
  if (!(*timeout >= 0) || !std::isfinite(*timeout)) {
    throw py::value_error("timeout must be a non-negative number of seconds");
  }
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*timeout));
}

void watch_query(xpath::QueryContext& ctx, std::optional<Clock::time_point> deadline) {
  ctx.poll = [deadline, last_check = Clock::now()]() mutable {
    const Clock::time_point now = Clock::now();
    // Tested on every poll, ahead of the 50 ms gate, so a timeout of 0 throws at the first poll.
    if (deadline && now >= *deadline) {
      py::gil_scoped_acquire locked;
      PyErr_SetString(PyExc_TimeoutError, "the query ran past its timeout");
      // Picks up the pending Python error, so it needs the lock held.
      throw py::error_already_set();
    }
    if (now - last_check < kSignalCheckInterval) return;
    last_check = now;
    if (interpreter_exiting()) throw std::runtime_error("the interpreter is exiting");
    py::gil_scoped_acquire locked;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  };
}

}  // namespace brindlex::python
