// Runs a function on a thread with a small, fixed stack, the way a host
// application's worker thread might be set up (std::thread cannot choose
// its stack size).
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace brindlex::test_support {

// AddressSanitizer pads every frame with red zones, which in an unoptimised
// build triples the stack a deep call chain needs; the stack grows to match,
// so a sanitized run fails where a plain one would, not sooner.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSanitizerStackFactor = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kSanitizerStackFactor = 4;
#else
constexpr std::size_t kSanitizerStackFactor = 1;
#endif
#else
constexpr std::size_t kSanitizerStackFactor = 1;
#endif

constexpr std::size_t kSmallThreadStack = (1 << 20) * kSanitizerStackFactor;  // 1 MiB unsanitized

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
