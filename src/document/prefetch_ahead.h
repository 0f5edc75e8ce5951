// Warming the pages a forward walk over the table is about to reach.
#pragma once

#include <cstdint>

#include "document/node_table.h"

namespace brindlex {

// Walks over the table read records and source text at rising addresses.
// After the caches have been flushed, each new page of either costs a
// page-table walk first (slow under virtualisation), which the hardware
// prefetchers do not start across a page boundary. Touching the next `pages`
// pages after `record` and after its name takes those off the walk's path.
// A prefetch never faults, so addresses past the end of either are harmless;
// text records have no name, and a prefetch near address 0 would cost a
// failed page-table walk, so theirs is skipped.
inline void prefetch_pages_ahead(const NodeRecord& record, unsigned pages) {
  constexpr std::uintptr_t kPage = 4096;
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(&record);
  const std::uintptr_t name = reinterpret_cast<std::uintptr_t>(record.name_ptr);
  for (std::uintptr_t page = 1; page <= pages; ++page) {
    __builtin_prefetch(reinterpret_cast<const void*>(at + page * kPage));
    if (name != 0) __builtin_prefetch(reinterpret_cast<const void*>(name + page * kPage));
  }
}

}  // namespace brindlex
