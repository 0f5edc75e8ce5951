/*
 * Lends out byte buffers and takes them back: pooled_buffer() draws one with take(), and the
 * deleter of its shared pointer returns it through give().
 */
#include "stream/text_pool.h"

#include <utility>

namespace brindlex::stream {

ByteBuffer TextPool::take(std::size_t capacity) {
  ByteBuffer buffer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // One large enough, or else one to grow.
    std::size_t pick = 0;
    while (pick + 1 < kept_.size() && kept_[pick].capacity() < capacity) ++pick;
    if (pick < kept_.size()) {
      buffer = std::move(kept_[pick]);
      kept_[pick] = std::move(kept_.back());
      kept_.pop_back();
    }
  }
  // The lock is already released here, so growing a buffer does not hold up other threads.
  buffer.resize_uninitialized(0);
  buffer.reserve(capacity);
  return buffer;
}

void TextPool::give(ByteBuffer buffer) {
  if (buffer.capacity() == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Past `keep_` buffers, the parameter simply dies on return.
  if (kept_.size() < keep_) kept_.push_back(std::move(buffer));
}

std::shared_ptr<ByteBuffer> pooled_buffer(const std::shared_ptr<TextPool>& pool,
                                          std::size_t capacity) {
  return std::shared_ptr<ByteBuffer>(new ByteBuffer(pool->take(capacity)),
                                     [pool](ByteBuffer* buffer) {
                                       // The deleter holds its own reference to the pool, so a
                                       // buffer may outlive the stream that asked for it.
                                       pool->give(std::move(*buffer));
                                       delete buffer;
                                     });
}

}  // namespace brindlex::stream
