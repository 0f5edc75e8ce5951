// Splitting one large job between this thread and a second one.
#pragma once

#include <exception>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace brindlex::python {

// Runs `second` on a new thread and `first` on this one, and rethrows what
// either threw once both are done. Without a thread, runs both here.
template <class First, class Second>
void run_both(First&& first, Second&& second) {
  std::exception_ptr second_failure;
  std::thread helper;
  try {
    helper = std::thread([&] {
      try {
        second();
      } catch (...) {
        second_failure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    first();
    second();
    return;
  }
  try {
    first();
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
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
