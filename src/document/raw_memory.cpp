#include "document/raw_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>

#include <mutex>
#define BRINDLEX_USE_MMAP 1
#endif

namespace brindlex {
namespace {

// Blocks at least this large are mapped directly (and page-rounded).
constexpr std::size_t kMapThreshold = std::size_t{4} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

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

// Freed mapped blocks kept for the next allocations. The kernel zeroes every
// fresh page on first touch, which costs about a quarter of a parse, while a
// program that parses one document usually parses another. Kept blocks are
// marked MADV_FREE, so the kernel may still take their pages back under
// memory pressure (a page taken back is simply fresh again on reuse).
struct KeptBlock {
  void* block = nullptr;
  std::size_t size = 0;  // mapped size
};
constexpr std::size_t kKeptSlots = 4;
constexpr std::size_t kKeptBytesLimit = std::size_t{1} << 30;

struct KeptBlocks {
  std::mutex lock;
  KeptBlock slots[kKeptSlots];
  std::size_t total = 0;
};

KeptBlocks& kept_blocks() {
  static KeptBlocks* kept = new KeptBlocks();  // never destroyed: used until exit
  return *kept;
}

// Takes the first `size` bytes of a kept block; the rest stays kept, so that
// the block taken can later grow back into it in place (extend_in_place).
void* take_front(KeptBlocks& kept, KeptBlock& slot, std::size_t size) {
  void* p = slot.block;
  slot.size -= size;
  slot.block = slot.size == 0 ? nullptr : static_cast<char*>(p) + size;
  kept.total -= size;
  return p;
}

// The front of the smallest kept block of at least `size` mapped bytes, or
// nullptr.
void* take_kept_block(std::size_t size) {
  KeptBlocks& kept = kept_blocks();
  std::lock_guard<std::mutex> guard(kept.lock);
  KeptBlock* best = nullptr;
  for (KeptBlock& slot : kept.slots) {
    if (slot.block != nullptr && slot.size >= size && (best == nullptr || slot.size < best->size)) {
      best = &slot;
    }
  }
  return best == nullptr ? nullptr : take_front(kept, *best, size);
}

// Grows a mapped block in place when a kept block starts right at its end
// and is large enough; returns whether it did.
bool extend_in_place(void* block, std::size_t old_size, std::size_t new_size) {
  KeptBlocks& kept = kept_blocks();
  std::lock_guard<std::mutex> guard(kept.lock);
  char* end = static_cast<char*>(block) + old_size;
  for (KeptBlock& slot : kept.slots) {
    if (slot.block == end && slot.size >= new_size - old_size) {
      take_front(kept, slot, new_size - old_size);
      return true;
    }
  }
  return false;
}

// Keeps the block when there is room, else unmaps it.
void release_block(void* block, std::size_t size) {
  {
    KeptBlocks& kept = kept_blocks();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.total + size <= kKeptBytesLimit) {
      for (KeptBlock& slot : kept.slots) {
        if (slot.block == nullptr) {
          madvise(block, size, MADV_FREE);
          slot = KeptBlock{block, size};
          kept.total += size;
          return;
        }
      }
    }
  }
  munmap(block, size);
}

void* map_block(std::size_t bytes) {
  if (void* kept = take_kept_block(mapped_size(bytes))) return kept;
  void* p = mmap(nullptr, mapped_size(bytes), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  madvise(p, mapped_size(bytes), MADV_HUGEPAGE);
  return p;
}
#endif

}  // namespace

void* raw_allocate(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
#if BRINDLEX_USE_MMAP
  if (is_mapped(bytes)) return map_block(bytes);
#endif
  void* p = std::malloc(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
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
  if (is_mapped(old_bytes) && is_mapped(new_bytes)) {
    if (mapped_size(new_bytes) > mapped_size(old_bytes) &&
        extend_in_place(block, mapped_size(old_bytes), mapped_size(new_bytes))) {
      return block;
    }
    void* p = mremap(block, mapped_size(old_bytes), mapped_size(new_bytes), MREMAP_MAYMOVE);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, mapped_size(new_bytes), MADV_HUGEPAGE);
    return p;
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
    release_block(block, mapped_size(bytes));
    return;
  }
#endif
  (void)bytes;
  std::free(block);
}

void ByteBuffer::reserve(std::size_t bytes) {
  if (bytes <= capacity_) return;
  data_ = static_cast<char*>(raw_reallocate(data_, capacity_, bytes));
  capacity_ = bytes;
}

void ByteBuffer::grow_for(std::size_t needed) {
  std::size_t target = capacity_ < 64 ? 64 : capacity_ * 2;
  while (target < needed) target *= 2;
  reserve(target);
}

void ByteBuffer::append(const char* bytes, std::size_t n) {
  if (n == 0) return;
  if (size_ + n > capacity_) grow_for(size_ + n);
  std::memcpy(data_ + size_, bytes, n);
  size_ += n;
}

void ByteBuffer::resize_uninitialized(std::size_t bytes) {
  if (bytes > capacity_) reserve(bytes);
  size_ = bytes;
}

void ByteBuffer::swap(ByteBuffer& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}

}  // namespace brindlex
