// Runs a function on a thread with a small, fixed stack, the way a host
// application's worker thread might be set up (std::thread cannot choose
// its stack size).
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace brindlex::test_support {

constexpr std::size_t kSmallThreadStack = 1 << 20;  // 1 MiB

inline void run_on_small_stack(const std::function<void()>& body) {
  struct Trampoline {
    static void* run(void* arg) {
      (*static_cast<const std::function<void()>*>(arg))();
      return nullptr;
    }
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kSmallThreadStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, &Trampoline::run,
                          const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("pthread_create failed");
  pthread_join(thread, nullptr);
}

}  // namespace brindlex::test_support
