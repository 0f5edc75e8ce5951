#include "python/unlocked_section.h"

#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "python/process_state.h"

namespace py = pybind11;

namespace brindlex::python {
namespace {

struct Sections {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = 0;  // under `mutex`
  bool exiting = false;     // set with the interpreter lock held
};

Sections& the_sections() { return process_state<Sections>(); }

bool finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

// Taking the lock now would end this thread inside a destructor: wait for
// the process to end instead, as the interpreter itself does from 3.14 on.
[[noreturn]] void park_for_ever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

UnlockedSection::UnlockedSection() {
  Sections& sections = the_sections();
  {
    std::lock_guard<std::mutex> lock(sections.mutex);
    if (sections.exiting) return;
    ++sections.running;
  }
  saved_ = PyEval_SaveThread();
}

UnlockedSection::~UnlockedSection() {
  if (saved_ == nullptr) return;
  // Only reachable without the exit hook (a module whose hook did not run):
  // with it, finalisation cannot start while a section is running.
  if (finalizing()) park_for_ever();
  PyEval_RestoreThread(saved_);
  // Counted down only with the lock back: the exit hook, once it sees no
  // section running, may let finalisation begin.
  Sections& sections = the_sections();
  {
    std::lock_guard<std::mutex> lock(sections.mutex);
    --sections.running;
  }
  sections.ended.notify_all();
}

bool interpreter_exiting() {
  Sections& sections = the_sections();
  std::lock_guard<std::mutex> lock(sections.mutex);
  return sections.exiting;
}

void stop_at_exit(py::module_& m, void (*stop_threads)()) {
  py::cpp_function hook(
      [stop_threads] {
        Sections& sections = the_sections();
        {
          std::lock_guard<std::mutex> lock(sections.mutex);
          sections.exiting = true;
        }
        {
          py::gil_scoped_release unlocked;  // for the running sections to take it
          std::unique_lock<std::mutex> lock(sections.mutex);
          sections.ended.wait(lock, [&] { return sections.running == 0; });
        }
        if (stop_threads != nullptr) stop_threads();
      },
      py::name("_stop_native_work"), py::scope(m));
  py::module_::import("atexit").attr("register")(hook);
}

}  // namespace brindlex::python
