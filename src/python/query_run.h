// Running a query off the interpreter lock: other Python threads go on, and
// the query still notices Ctrl-C and its deadline.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <functional>
#include <optional>

#include "document/node_table.h"
#include "python/unlocked_section.h"
#include "xpath/context.h"

namespace brindlex::python {

using Clock = std::chrono::steady_clock;

// When a query must be done by, if ever: `timeout` seconds from now.
std::optional<Clock::time_point> deadline_after(std::optional<double> timeout);

// Makes `ctx` stop with KeyboardInterrupt (or whatever a signal handler
// raises) within about 50 ms of a signal, with TimeoutError once `deadline`
// has passed, and with RuntimeError when the interpreter is exiting (so
// that exit never waits on a long query in a daemon thread). The hook takes
// the interpreter lock only to run the signal handlers.
void watch_query(xpath::QueryContext& ctx, std::optional<Clock::time_point> deadline);

// Runs `work`, which evaluates with `ctx`, letting go of the interpreter
// lock at its first poll: a query that ends sooner (most take microseconds)
// never pays for the release, a longer one lets other threads run. The node
// table's lazily built parent index is built first, under the lock, so that
// concurrent queries on one document only ever read it.
template <typename Work>
auto without_the_lock(const NodeTable& table, xpath::QueryContext& ctx, Work&& work) -> decltype(work()) {
  parent_index(table);
  std::optional<UnlockedSection> unlocked;
  std::function<void()> watch = std::move(ctx.poll);
  ctx.poll = [&unlocked, &watch] {
    if (!unlocked) unlocked.emplace();
    if (watch) watch();
  };
  return work();
}

}  // namespace brindlex::python
