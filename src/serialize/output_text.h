// The writer's output: bytes appended at the end of one raw block, which is
// huge-page backed and reused when large (see document/raw_memory.h), so that
// writing a big document does not pay for fresh pages on every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "document/node_table.h"
#include "document/raw_memory.h"

namespace brindlex {

// Output reserved per node record before a write: enough for typical
// documents to be written without reallocating.
constexpr std::size_t kOutputBytesPerRecord = 40;

// A reserve between these sizes is rounded up to a block the size of the
// smallest mapped one: mapped blocks are kept and reused after a write, so
// the next write of a document of this size finds its pages already there.
constexpr std::size_t kSmallestKeptReserve = std::size_t{256} << 10;
constexpr std::size_t kKeptReserve = std::size_t{4} << 20;

class OutputText {
 public:
  const char* data() const { return storage_.data(); }
  std::size_t size() const { return size_; }
  std::string to_string() const { return std::string(data() ? data() : "", size_); }

  void reserve(std::size_t bytes) {
    if (bytes >= kSmallestKeptReserve && bytes < kKeptReserve) bytes = kKeptReserve;
    storage_.reserve(bytes);
  }

  void append(const char* bytes, std::size_t n) {
    if (n > storage_.capacity() - size_) grow_for(n);
    copy_bytes(storage_.data() + size_, bytes, n);
    size_ += n;
  }
  void append(const char* text) { append(text, std::strlen(text)); }
  void append(Slice s) { append(s.data, s.size); }
  OutputText& operator+=(char c) {
    if (size_ == storage_.capacity()) grow_for(1);
    storage_.data()[size_++] = c;
    return *this;
  }
  OutputText& operator+=(const char* text) {
    append(text);
    return *this;
  }
  OutputText& operator+=(const std::string& text) {
    append(text.data(), text.size());
    return *this;
  }

 private:
  // Most appends are a name or a short value: copied inline with a few
  // overlapping loads and stores instead of a call to memcpy.
  static void copy_bytes(char* to, const char* from, std::size_t n) {
    if (n >= 8) {
      if (n > 16) {
        std::memcpy(to, from, n);
        return;
      }
      std::uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + n - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
      std::uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + n - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + n - 4, &tail, 4);
    } else {
      for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
  }

  // Geometric growth; the block keeps its bytes when it moves.
  void grow_for(std::size_t n) {
    std::size_t target = storage_.capacity() < 256 ? 256 : storage_.capacity() * 2;
    while (target - size_ < n) target *= 2;
    storage_.reserve(target);
  }

  ByteBuffer storage_;
  std::size_t size_ = 0;
};

}  // namespace brindlex
