// Searches over the block masks of one text: the first byte at or after a
// position that is (or is not) of a class. The masks of a window of blocks
// are computed at a time and kept; a search that leaves the window computes
// the next one, so a forward pass classifies every block once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/block_bits.h"

// The searches and the grammar over them are inlined into their loop
// whatever the compiler's size estimates say: a cursor passed out of line by
// address would live in memory, reloaded after every store of a record.
#define BRINDLEX_SCAN_INLINE inline __attribute__((always_inline))

namespace brindlex::scan {

// 128 blocks: 8 KiB of text, 6 KiB of masks, which stay in the first-level
// cache while the grammar reads that part of the text. Windows of 64 blocks
// made parses about 3% slower (a refill is a call out of the parsing loop).
constexpr std::size_t kWindowBlocks = 128;
constexpr std::size_t kWindowBytes = kWindowBlocks * kBlockBytes;

struct WindowBits {
  BlockBits blocks[kWindowBlocks];
};

// Where a window of masks lies in the text.
struct Window {
  const char* start;
  std::size_t bytes;  // a multiple of kBlockBytes; may reach past the end
};

// Classifies into `bits` the window that starts with the block of `p`
// (blocks counted from `begin`) and returns where it lies.
Window fill_window(const char* begin, const char* end, const char* p, WindowBits& bits);

// The masks a start tag's searches use, of one block, copied out of the
// window so that they live in registers: a search that ends in the block
// then costs a shift and a count of trailing zeros, with no load to wait for
// (most names and values are a few bytes long).
struct BlockView {
  const char* start;  // the block's first byte
  std::uint64_t name;
  std::uint64_t space;
  std::uint64_t double_quote;
  std::uint64_t single_quote;
};

// The cursor keeps its masks apart from its position, so that the position
// (a few pointers, never passed out of line) lives in registers when the
// cursor is a local of the parsing loop.
class ClassCursor {
 public:
  // Searches run over [begin, end); blocks are counted from `begin`.
  ClassCursor(const char* begin, const char* end, WindowBits& bits)
      : begin_(begin), end_(end), window_{begin, 0}, bits_(bits) {}

  const char* end() const { return end_; }

  // The first byte at or after `p` in class `kClass`, or end().
  template <ByteClass kClass>
  BRINDLEX_SCAN_INLINE const char* next(const char* p) {
    return search<kClass, false>(p);
  }

  // The bits of class `kClass` at or after `p` in the block of `p` (bit i
  // for byte i of the block, which starts at `block`); 0 and `block` at the
  // end when `p` is at or past the end.
  template <ByteClass kClass>
  BRINDLEX_SCAN_INLINE std::uint64_t block_bits_from(const char* p, const char*& block) {
    std::size_t offset = static_cast<std::size_t>(p - window_.start);
    if (offset >= window_.bytes) {
      if (p >= end_) {
        block = end_;
        return 0;
      }
      window_ = fill_window(begin_, end_, p, bits_);
      offset = static_cast<std::size_t>(p - window_.start);
    }
    const std::size_t index = offset / kBlockBytes;
    block = window_.start + index * kBlockBytes;
    return bits_.blocks[index].bits[kClass] >> (offset % kBlockBytes) << (offset % kBlockBytes);
  }

  // The first byte at or after `p` not in class `kClass`, or end().
  template <ByteClass kClass>
  BRINDLEX_SCAN_INLINE const char* next_not(const char* p) {
    return search<kClass, true>(p);
  }

  // The masks of the block of `p`, which must lie before the end.
  BRINDLEX_SCAN_INLINE BlockView view_of(const char* p) {
    std::size_t offset = static_cast<std::size_t>(p - window_.start);
    if (offset >= window_.bytes) {
      window_ = fill_window(begin_, end_, p, bits_);
      offset = static_cast<std::size_t>(p - window_.start);
    }
    const std::size_t index = offset / kBlockBytes;
    const BlockBits& block = bits_.blocks[index];
    return {window_.start + index * kBlockBytes, block.bits[kNameByte], block.bits[kSpaceByte],
            block.bits[kDoubleQuote], block.bits[kSingleQuote]};
  }

  // The masks of the 64 bytes from `p` (bit i for byte p + i), joined from
  // the block of `p` and the one after it, when the window holds both; false
  // when it does not. Bytes past the end of the text are in no class, as in
  // the blocks themselves.
  BRINDLEX_SCAN_INLINE bool view_from(const char* p, BlockView& view) const {
    const std::size_t offset = static_cast<std::size_t>(p - window_.start);
    const std::size_t index = offset / kBlockBytes;
    const unsigned shift = static_cast<unsigned>(offset % kBlockBytes);
    if (offset >= window_.bytes) return false;
    const BlockBits& low = bits_.blocks[index];
    if (shift == 0) {
      view = {p, low.bits[kNameByte], low.bits[kSpaceByte], low.bits[kDoubleQuote], low.bits[kSingleQuote]};
      return true;
    }
    if ((index + 1) * kBlockBytes >= window_.bytes) return false;
    const BlockBits& high = bits_.blocks[index + 1];
    auto join = [&](ByteClass c) { return low.bits[c] >> shift | high.bits[c] << (kBlockBytes - shift); };
    view = {p, join(kNameByte), join(kSpaceByte), join(kDoubleQuote), join(kSingleQuote)};
    return true;
  }

 private:
  template <ByteClass kClass, bool kInverted>
  BRINDLEX_SCAN_INLINE const char* search(const char* p) {
    for (;;) {
      // A position before the window wraps to a large offset and refills
      // it too: searches may go back, at the cost of classifying again.
      std::size_t offset = static_cast<std::size_t>(p - window_.start);
      if (offset >= window_.bytes) {
        if (p >= end_) return end_;
        window_ = fill_window(begin_, end_, p, bits_);
        offset = static_cast<std::size_t>(p - window_.start);
      }
      const std::size_t block = offset / kBlockBytes;
      std::uint64_t bits = bits_.blocks[block].bits[kClass];
      if (kInverted) bits = ~bits;
      bits >>= offset % kBlockBytes;
      // No hit lies past the end: the bytes after it in the last block are
      // zero, in no class, so the first of them ends any run "not in" one.
      if (bits != 0) return p + __builtin_ctzll(bits);
      // Offsets, not pointers, until the next block is known to start
      // before the end: a pointer further past the end is undefined.
      const std::size_t next_block = (block + 1) * kBlockBytes;
      if (next_block >= static_cast<std::size_t>(end_ - window_.start)) return end_;
      p = window_.start + next_block;
    }
  }

  const char* begin_;
  const char* end_;
  Window window_;
  WindowBits& bits_;
};

// The positions of one class in order, a block's mask at a time: stepping
// to the next one clears the lowest bit, which does not wait for a search,
// so reading one construct overlaps finding where the next one starts.
template <ByteClass kClass>
class ClassPositions {
 public:
  ClassPositions(ClassCursor& cursor, const char* from) : cursor_(cursor) { seek(from); }

  // The current position, or the cursor's end when there is none.
  BRINDLEX_SCAN_INLINE const char* current() const {
    return bits_ != 0 ? block_ + __builtin_ctzll(bits_) : cursor_.end();
  }

  // To the next position after the current one.
  BRINDLEX_SCAN_INLINE void advance() {
    bits_ &= bits_ - 1;
    if (bits_ == 0) seek_after_block();
  }

  // To the first position at or after `p`.
  BRINDLEX_SCAN_INLINE void seek(const char* p) {
    bits_ = cursor_.block_bits_from<kClass>(p, block_);
    if (bits_ == 0) seek_after_block();
  }

 private:
  // From the block after block_ on; block_ is the end (which may be null,
  // for an empty text) when there is no block left.
  BRINDLEX_SCAN_INLINE void seek_after_block() {
    const char* end = cursor_.end();
    while (bits_ == 0 && end - block_ > static_cast<std::ptrdiff_t>(kBlockBytes)) {
      bits_ = cursor_.block_bits_from<kClass>(block_ + kBlockBytes, block_);
    }
  }

  ClassCursor& cursor_;
  const char* block_ = nullptr;
  std::uint64_t bits_ = 0;
};

}  // namespace brindlex::scan
