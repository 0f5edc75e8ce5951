// Text buffers handed back for reuse by the stream that made them: the
// blocks and chunks of a stream are all about the same size, and fresh
// memory is slow to touch the first time.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "document/raw_memory.h"

namespace brindlex::stream {

class TextPool {
 public:
  explicit TextPool(std::size_t keep) : keep_(keep) {}

  // An empty buffer with room for at least `capacity` bytes.
  ByteBuffer take(std::size_t capacity);
  // Keeps `buffer` for a later take(), or frees it when enough are kept.
  void give(ByteBuffer buffer);

 private:
  std::mutex mutex_;
  std::vector<ByteBuffer> kept_;
  const std::size_t keep_;
};

// A buffer from `pool` that goes back to it when the last owner lets go.
std::shared_ptr<ByteBuffer> pooled_buffer(const std::shared_ptr<TextPool>& pool,
                                          std::size_t capacity);

}  // namespace brindlex::stream
