#include "document/raw_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "memory/prefault.h"

#if defined(__linux__)
#include <sys/mman.h>

#include <mutex>
#include <vector>
#define BRINDLEX_USE_MMAP 1
#endif

namespace brindlex {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

bool is_mapped(std::size_t bytes) {
#if BRINDLEX_USE_MMAP
  return bytes >= kMapThreshold;
#else
  (void)bytes;
  return false;
#endif
}

#if BRINDLEX_USE_MMAP
std::size_t mapped_size(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

std::size_t page_rounded(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

// Freed mapped blocks kept for the next allocations. The kernel zeroes every
// fresh page on first touch, which costs about a quarter of a parse, while a
// program that parses one document usually parses another. Kept blocks are
// marked MADV_FREE, so the kernel may still take their pages back under
// memory pressure (a page taken back is simply fresh again on reuse).
//
// A kept block is handed out whole, even when larger than asked for; its
// real size is remembered, so that later growth within it costs nothing and
// the whole block is released in the end.
//
// The most recently freed blocks are the ones kept: when the slots or the
// byte limit are full, the oldest kept blocks are unmapped to make room. A
// program that moves on to larger documents would otherwise keep the blocks
// of its first small ones and map every large one afresh.
struct Block {
  void* block = nullptr;
  std::size_t size = 0;  // mapped size
  std::uint64_t freed_at = 0;  // order of release, for kept blocks
};
// Enough for the column buffers of a large table (two per column, two
// tables while one is read on two threads), which are freed together.
constexpr std::size_t kKeptSlots = 128;
constexpr std::size_t kKeptBytesLimit = std::size_t{2} << 30;

struct KeptBlocks {
  std::mutex lock;
  Block kept[kKeptSlots];
  std::size_t kept_total = 0;
  std::uint64_t releases = 0;
  std::vector<Block> larger_than_asked;  // handed out, with their real size
};

KeptBlocks& kept_blocks() {
  static KeptBlocks* blocks = new KeptBlocks();  // never destroyed: used until exit
  return *blocks;
}

// Records that `block`, which its owner believes to be `believed` bytes,
// really maps `real` bytes.
void remember_size(KeptBlocks& blocks, void* block, std::size_t believed, std::size_t real) {
  for (Block& b : blocks.larger_than_asked) {
    if (b.block == block) {
      b.size = real;
      return;
    }
  }
  if (real > believed) blocks.larger_than_asked.push_back(Block{block, real, 0});
}

// The real mapped size of a block its owner believes to be `believed` bytes;
// with `forget`, the record of it goes.
std::size_t real_size(KeptBlocks& blocks, void* block, std::size_t believed, bool forget) {
  auto& list = blocks.larger_than_asked;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].block != block) continue;
    std::size_t size = list[i].size;
    if (forget) {
      list[i] = list.back();
      list.pop_back();
    }
    return size;
  }
  return believed;
}

// The smallest kept block of at least `size` mapped bytes, or nullptr.
void* take_kept_block(std::size_t size) {
  KeptBlocks& blocks = kept_blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  Block* best = nullptr;
  for (Block& slot : blocks.kept) {
    if (slot.block != nullptr && slot.size >= size && (best == nullptr || slot.size < best->size)) {
      best = &slot;
    }
  }
  if (best == nullptr) return nullptr;
  Block taken = *best;
  *best = Block{};
  blocks.kept_total -= taken.size;
  remember_size(blocks, taken.block, size, taken.size);
  return taken.block;
}

// The kept block freed longest ago, or nullptr when none is kept.
Block* oldest_kept(KeptBlocks& blocks) {
  Block* oldest = nullptr;
  for (Block& slot : blocks.kept) {
    if (slot.block != nullptr && (oldest == nullptr || slot.freed_at < oldest->freed_at)) oldest = &slot;
  }
  return oldest;
}

Block* free_slot(KeptBlocks& blocks) {
  for (Block& slot : blocks.kept) {
    if (slot.block == nullptr) return &slot;
  }
  return nullptr;
}

// Keeps a freed block, unmapping the oldest kept ones when they are in the
// way; a block larger than the whole limit is unmapped at once.
void release_block(void* block, std::size_t believed) {
  Block evicted[kKeptSlots];
  std::size_t evicted_count = 0;
  std::size_t size = believed;
  bool kept = false;
  {
    KeptBlocks& blocks = kept_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    size = real_size(blocks, block, believed, true);
    if (size <= kKeptBytesLimit) {
      while (free_slot(blocks) == nullptr || blocks.kept_total + size > kKeptBytesLimit) {
        Block* oldest = oldest_kept(blocks);
        blocks.kept_total -= oldest->size;
        evicted[evicted_count++] = *oldest;
        *oldest = Block{};
      }
      madvise(block, size, MADV_FREE);
      *free_slot(blocks) = Block{block, size, ++blocks.releases};
      blocks.kept_total += size;
      kept = true;
    }
  }
  for (std::size_t i = 0; i < evicted_count; ++i) munmap(evicted[i].block, evicted[i].size);
  if (!kept) munmap(block, size);
}

// Resizes a mapped block: within its real size nothing moves, beyond it the
// mapping grows (and may move).
void* remap_block(void* block, std::size_t old_size, std::size_t new_size) {
  std::size_t real = old_size;
  {
    KeptBlocks& blocks = kept_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    real = real_size(blocks, block, old_size, false);
    if (new_size <= real) {
      remember_size(blocks, block, new_size, real);
      return block;
    }
    real_size(blocks, block, old_size, true);
  }
  void* p = mremap(block, real, new_size, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) {
    // mremap moves one mapping only, and a helper that met cold memory marks
    // the rest of its block for small pages (memory/prefault.h), which makes
    // two mappings of it that the kernel does not always join again (their
    // pages may belong to different reverse maps): such a block is copied.
    p = mmap(nullptr, new_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      std::lock_guard<std::mutex> guard(kept_blocks().lock);
      remember_size(kept_blocks(), block, old_size, real);
      throw std::bad_alloc();
    }
    std::memcpy(p, block, old_size);
    munmap(block, real);
  }
  madvise(p, new_size, MADV_HUGEPAGE);
  return p;
}

// A kept block if one is large enough, else a fresh mapping whose first
// `prefault_bytes` a helper thread faults in.
void* map_block(std::size_t bytes, std::size_t prefault_bytes) {
  if (void* kept = take_kept_block(mapped_size(bytes))) return kept;
  void* p = mmap(nullptr, mapped_size(bytes), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  madvise(p, mapped_size(bytes), MADV_HUGEPAGE);
  start_prefault(p, mapped_size(bytes), page_rounded(prefault_bytes));
  return p;
}
#endif

}  // namespace

void* raw_allocate_to_fill(std::size_t bytes, std::size_t likely_bytes) {
  if (bytes == 0) bytes = 1;
#if BRINDLEX_USE_MMAP
  if (is_mapped(bytes)) return map_block(bytes, likely_bytes);
#else
  (void)likely_bytes;
#endif
  void* p = std::malloc(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* raw_allocate(std::size_t bytes) { return raw_allocate_to_fill(bytes, 0); }

void raw_filled(void* block, std::size_t bytes, std::size_t used_bytes) noexcept {
#if BRINDLEX_USE_MMAP
  if (block == nullptr || !is_mapped(bytes)) return;
  std::size_t populated = stop_prefault(block);
  std::size_t used = page_rounded(used_bytes);
  if (populated > used) madvise(static_cast<char*>(block) + used, populated - used, MADV_DONTNEED);
#else
  (void)block;
  (void)bytes;
  (void)used_bytes;
#endif
}

void* raw_reallocate(void* block, std::size_t old_bytes, std::size_t new_bytes) {
  if (block == nullptr) return raw_allocate(new_bytes);
  if (new_bytes == 0) new_bytes = 1;
  if (!is_mapped(old_bytes) && !is_mapped(new_bytes)) {
    void* p = std::realloc(block, new_bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
#if BRINDLEX_USE_MMAP
  if (is_mapped(old_bytes)) stop_prefault(block);
  if (is_mapped(old_bytes) && is_mapped(new_bytes)) {
    return remap_block(block, mapped_size(old_bytes), mapped_size(new_bytes));
  }
#endif
  // Crossing the threshold: copy into a block of the other kind.
  void* p = raw_allocate(new_bytes);
  std::memcpy(p, block, old_bytes < new_bytes ? old_bytes : new_bytes);
  raw_free(block, old_bytes);
  return p;
}

void raw_free(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
#if BRINDLEX_USE_MMAP
  if (is_mapped(bytes)) {
    stop_prefault(block);
    release_block(block, mapped_size(bytes));
    return;
  }
#endif
  (void)bytes;
  std::free(block);
}

void ByteBuffer::grow_to(std::size_t bytes) {
  data_ = static_cast<char*>(raw_reallocate(data_, capacity_, bytes));
  capacity_ = bytes;
}

void ByteBuffer::grow_for(std::size_t needed) {
  std::size_t target = capacity_ < 64 ? 64 : capacity_ * 2;
  while (target < needed) target *= 2;
  reserve(target);
}

void ByteBuffer::swap(ByteBuffer& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}

}  // namespace brindlex
