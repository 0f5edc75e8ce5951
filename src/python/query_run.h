// Running a query off the interpreter lock: other Python threads go on, and
// the query still notices Ctrl-C and its deadline.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>

#include "document/node_table.h"
#include "python/interrupt_watch.h"
#include "python/unlocked_section.h"
#include "xpath/context.h"

namespace brindlex::python {

// When a query must be done by, if ever: `timeout` seconds from now.
std::optional<Clock::time_point> deadline_after(std::optional<double> timeout);

// Runs `work`, which evaluates with `ctx`, letting go of the interpreter
// lock at its first poll: a query that ends sooner (most take microseconds)
// never pays for the release, a longer one lets other threads run. The node
// table's lazily built parent index is built first, under the lock, so that
// concurrent queries on one document only ever read it.
template <typename Work>
auto without_the_lock(const NodeTable& table, xpath::QueryContext& ctx, Work&& work) -> decltype(work()) {
  parent_index(table);
  std::optional<UnlockedSection> unlocked;
  ctx.poll = releasing_at_first_poll(unlocked, std::move(ctx.poll));
  return work();
}

}  // namespace brindlex::python
