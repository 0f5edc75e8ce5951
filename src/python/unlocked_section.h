// Native work done without the interpreter lock, made safe at interpreter
// exit.
//
// A daemon thread that is inside such work when the interpreter finalises
// cannot take the lock back: the interpreter ends the thread in place
// (pthread_exit), which unwinds C++ frames that must not be unwound (a
// destructor, a joinable std::thread) and aborts the process. So every
// section that releases the lock is counted, and an exit hook, run before
// finalisation starts, stops new sections from releasing the lock, waits for
// the running ones to take it back, then runs the module's stoppers, which
// end its native threads.
#pragma once

#include <pybind11/pybind11.h>

namespace brindlex::python {

class UnlockedSection {
 public:
  // Releases the interpreter lock, unless the interpreter is exiting: then
  // the work runs with the lock held, as other Python code does.
  UnlockedSection();
  // Takes the lock back.
  ~UnlockedSection();
  UnlockedSection(const UnlockedSection&) = delete;
  UnlockedSection& operator=(const UnlockedSection&) = delete;

 private:
  PyThreadState* saved_ = nullptr;  // null when the lock was kept
};

// Whether the exit hook has run: work started now keeps the lock, and may
// start no thread that would outlive the call.
bool interpreter_exiting();

// Registers the exit hook of module `m` with `atexit`; `stop_threads` (may
// be null) runs in it with the lock held, after every section has ended.
void stop_at_exit(pybind11::module_& m, void (*stop_threads)());

}  // namespace brindlex::python
