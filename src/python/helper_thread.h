// One thread kept waiting between jobs, so that splitting a job in two does
// not pay for starting a thread each time. It ends after a short idle spell,
// so a process that has stopped writing large documents is left with no
// extra thread (which would, among other things, make os.fork() warn).
#pragma once

namespace brindlex::python {

using HelperJob = void (*)(void* argument);

// The helper, leased to one caller at a time. An empty lease (the helper is
// busy with another caller, or no thread could be started) means the caller
// must find another way to run its job.
class HelperLease {
 public:
  HelperLease();
  ~HelperLease();
  HelperLease(const HelperLease&) = delete;
  HelperLease& operator=(const HelperLease&) = delete;

  explicit operator bool() const { return helper_ != nullptr; }

  // Hands `job` to the helper; `job` must not throw. One job at a time:
  // `finish` comes before the next `start`.
  void start(HelperJob job, void* argument);
  // Waits until the job handed over last is done.
  void finish();

 private:
  struct Helper* helper_;
};

// Ends the helper thread and waits until it has ended; leases are refused
// from then on. Called while no lease is held (at interpreter exit).
void stop_helper();

}  // namespace brindlex::python
