// Raw memory blocks for the large arrays of a document (source copy, node
// records).
//
// Fresh pages are expensive to touch on first use, so blocks of a few
// megabytes or more are mapped directly and marked for transparent huge
// pages, freed ones are kept for reuse, and a fresh block that its caller is
// about to fill gets its pages faulted in ahead by a helper thread; smaller
// blocks come from malloc. Growth keeps the contents.
#pragma once

#include <cstddef>
#include <cstring>

namespace brindlex {

// Blocks at least this large are mapped directly (and page-rounded); kept
// when freed, and handed out again.
constexpr std::size_t kMapThreshold = std::size_t{4} << 20;

// Each function throws std::bad_alloc when memory cannot be obtained; on a
// failed reallocation the old block is untouched and still owned by the caller.
void* raw_allocate(std::size_t bytes);
void* raw_reallocate(void* block, std::size_t old_bytes, std::size_t new_bytes);
void raw_free(void* block, std::size_t bytes) noexcept;

// For a block its caller is about to fill from the front (a node table while
// a parse appends to it): like raw_allocate, but when the block is freshly
// mapped, a helper thread faults in its first `likely_bytes` ahead of the
// caller's writes (memory/prefault.h). Reused blocks need no help.
void* raw_allocate_to_fill(std::size_t bytes, std::size_t likely_bytes);
// Ends the filling: stops the helper, and gives back to the kernel the pages
// past the first `used_bytes` that the helper faulted in for nothing.
void raw_filled(void* block, std::size_t bytes, std::size_t used_bytes) noexcept;

// A growable byte array on raw memory: no zero-filling on growth, unlike
// std::vector, and huge-page backed when large.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer() { raw_free(data_, capacity_); }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ByteBuffer(ByteBuffer&& other) noexcept { swap(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    ByteBuffer moved(static_cast<ByteBuffer&&>(other));
    swap(moved);
    return *this;
  }

  const char* data() const { return data_; }
  char* data() { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

  // Inline where nothing grows: column writers reserve before each cell.
  void reserve(std::size_t bytes) {
    if (bytes > capacity_) grow_to(bytes);
  }
  // Appends n bytes, growing geometrically when needed.
  // Inline: most appends are cells of a few bytes.
  void append(const char* bytes, std::size_t n) {
    if (n == 0) return;
    if (size_ + n > capacity_) grow_for(size_ + n);
    std::memcpy(data_ + size_, bytes, n);
    size_ += n;
  }
  // Sets the size without initialising new bytes; callers fill them.
  void resize_uninitialized(std::size_t bytes) {
    if (bytes > capacity_) grow_to(bytes);
    size_ = bytes;
  }

 private:
  void swap(ByteBuffer& other) noexcept;
  void grow_for(std::size_t needed);
  void grow_to(std::size_t bytes);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace brindlex
