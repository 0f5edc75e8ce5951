// State shared by the threads of the process, made safe across exit and fork.
#pragma once

#include <pthread.h>

#include <new>

namespace brindlex::python {

template <class State>
struct ProcessStateHolder {
  static inline State* state = nullptr;
  // A forked child has only the thread that forked: the other threads are
  // gone, and a lock in the state may have been held by one of them. The
  // child starts from a fresh state, written over the old one (destroying a
  // condition variable that another thread was waiting on can block for ever).
  static void reset_in_child() { new (state) State; }
};

// The process's one `State`, made on first use. Never freed: a thread may
// still be waiting on it at exit.
template <class State>
State& process_state() {
  static const bool made = [] {
    ProcessStateHolder<State>::state = new State;
    pthread_atfork(nullptr, nullptr, &ProcessStateHolder<State>::reset_in_child);
    return true;
  }();
  (void)made;
  return *ProcessStateHolder<State>::state;
}

}  // namespace brindlex::python
