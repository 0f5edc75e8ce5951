// Splitting one large job between this thread and a second one.
#pragma once

#include "python/helper_thread.h"
#include "python/unlocked_section.h"

#include <exception>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace brindlex::python {

// Runs `second` on the helper thread (or, when another caller has it, on a
// new thread) and `first` on this one, and rethrows what either threw once
// both are done. Without a second thread, runs both here.
template <class First, class Second>
void run_both(First&& first, Second&& second) {
  std::exception_ptr second_failure;
  auto run_second = [&] {
    try {
      second();
    } catch (...) {
      second_failure = std::current_exception();
    }
  };
  HelperLease helper;
  std::thread spare;
  if (!helper && interpreter_exiting()) {
    // No thread may start that the interpreter's exit could catch.
    first();
    second();
    return;
  }
  if (helper) {
    using RunSecond = decltype(run_second);
    helper.start([](void* job) { (*static_cast<RunSecond*>(job))(); }, &run_second);
  } else {
    try {
      spare = std::thread(run_second);
    } catch (const std::system_error&) {
      first();
      second();
      return;
    }
  }
  auto wait_for_second = [&] {
    if (helper) {
      helper.finish();
    } else {
      spare.join();
    }
  };
  try {
    first();
  } catch (...) {
    wait_for_second();
    throw;
  }
  wait_for_second();
  if (second_failure) std::rethrow_exception(second_failure);
}

// CPUs this thread may run on: a process pinned to one (taskset, a
// container's cpuset) gains nothing from a second thread.
inline unsigned usable_cpus() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}

}  // namespace brindlex::python
