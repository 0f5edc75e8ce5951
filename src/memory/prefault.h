// Populating the pages of a freshly mapped block on a helper thread, front to
// back, while its owner writes it.
//
// The first write to a fresh page costs a fault, and on virtual machines that
// hand freed memory back to their host a fault on such memory costs several
// microseconds per 4 KiB page: about as long as a parse takes to fill it. A
// helper thread that faults the pages in ahead of the owner halves that wait
// on two cores. The helper only populates page tables (MADV_POPULATE_WRITE);
// it never reads or writes the block's bytes, so the owner may write anywhere
// while it runs.
#pragma once

#include <cstddef>

namespace brindlex {

// Starts populating the first `bytes` of `block`, a mapping of `mapped_bytes`
// marked for huge pages, on a helper thread. When a huge page is slow to
// come, the helper marks the rest of the mapping for small pages, which come
// faster then. Does nothing where the kernel cannot populate or no thread can
// be started: the owner then faults its pages in itself.
void start_prefault(void* block, std::size_t mapped_bytes, std::size_t bytes) noexcept;

// Stops the helper of `block`, if it has one, and waits for it; returns how
// many bytes from the front of the block it populated (0 without a helper).
// After it returns, the block may be unmapped, remapped or trimmed.
std::size_t stop_prefault(void* block) noexcept;

}  // namespace brindlex
