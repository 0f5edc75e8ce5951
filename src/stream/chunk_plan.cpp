/*
 * Collects a chunk's records as ranges, in the order they were added, and joins them into one text
 * on demand. Ranges in shared blocks and ranges in the plan's own copy go through the same merging
 * step.
 */
#include "stream/chunk_plan.h"

#include <utility>

namespace brindlex::stream {
namespace {

void add(ChunkPlan& plan, const ByteBuffer* text, std::size_t begin, std::size_t size) {
  plan.bytes += size;
  ++plan.records;
  if (!plan.pieces.empty()) {
    ChunkPlan::Piece& last = plan.pieces.back();
    // Records at [0, 100) and [100, 150) of one text become a single piece of 150 bytes; a single
    // byte between them starts a second piece.
    if (last.text == text && last.begin + last.size == begin) {
      last.size += size;
      return;
    }
  }
  plan.pieces.push_back({text, begin, size});
}

}  // namespace

void add_copy(ChunkPlan& plan, const char* data, std::size_t size) {
  // An offset, not a pointer, is kept because appending may move the buffer.
  const std::size_t begin = plan.copied.size();
  plan.copied.append(data, size);
  add(plan, nullptr, begin, size);
}

void add_piece(ChunkPlan& plan, const SharedText& block, std::size_t begin, std::size_t end) {
  // Pieces hold raw pointers, so this reference keeps their block alive.
  if (plan.blocks.empty() || plan.blocks.back() != block) plan.blocks.push_back(block);
  add(plan, block.get(), begin, end - begin);
}

const ChunkPlan::Piece* one_run(const ChunkPlan& plan) {
  if (plan.pieces.size() != 1 || plan.pieces.front().text == nullptr) return nullptr;
  return &plan.pieces.front();
}

ByteBuffer gather(ChunkPlan& plan, TextPool& pool) {
  if (plan.blocks.empty()) return std::move(plan.copied);
  ByteBuffer text = pool.take(plan.bytes);
  for (const ChunkPlan::Piece& piece : plan.pieces) {
    const ByteBuffer& from = piece.text ? *piece.text : plan.copied;
    text.append(from.data() + piece.begin, piece.size);
  }
  plan.blocks.clear();
  plan.pieces.clear();
  plan.copied = ByteBuffer();
  return text;
}

}  // namespace brindlex::stream
