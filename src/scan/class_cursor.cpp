#include "scan/class_cursor.h"

#include <cstring>

namespace brindlex::scan {

Window fill_window(const char* begin, const char* end, const char* p, WindowBits& bits) {
  const std::size_t first_block = static_cast<std::size_t>(p - begin) / kBlockBytes;
  const char* start = begin + first_block * kBlockBytes;
  const std::size_t left = static_cast<std::size_t>(end - start);
  const std::size_t whole = left / kBlockBytes < kWindowBlocks ? left / kBlockBytes : kWindowBlocks;
  classify_blocks(start, whole, bits.blocks);
  std::size_t bytes = whole * kBlockBytes;
  if (whole < kWindowBlocks && left % kBlockBytes != 0) {
    // The last, partial block is classified from a copy, so that no load
    // reads past the end of the text. Its zero bytes after the end are in no
    // class, which also ends runs of name bytes and of blanks at the end.
    char tail[kBlockBytes] = {};
    std::memcpy(tail, start + bytes, left % kBlockBytes);
    classify_blocks(tail, 1, bits.blocks + whole);
    bytes += kBlockBytes;
  }
  return {start, bytes};
}

}  // namespace brindlex::scan
