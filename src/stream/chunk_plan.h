// The records of a chunk as pieces of the blocks they lie in, gathered into
// one text by the worker that extracts the chunk, so that the thread that
// finds the records copies none of them.
#pragma once

#include <cstddef>
#include <vector>

#include "document/raw_memory.h"
#include "stream/record_reader.h"
#include "stream/text_pool.h"

namespace brindlex::stream {

struct ChunkPlan {
  struct Piece {
    const ByteBuffer* text;  // nullptr: the plan's own `copied`
    std::size_t begin;
    std::size_t size;
  };
  std::vector<SharedText> blocks;  // the texts the pieces lie in
  std::vector<Piece> pieces;
  ByteBuffer copied;               // records the plan keeps copies of
  std::size_t bytes = 0;
  std::size_t records = 0;
};

// Appends a copy of a record.
void add_copy(ChunkPlan& plan, const char* data, std::size_t size);
// Appends a record that lies in `block` at [begin, end).
void add_piece(ChunkPlan& plan, const SharedText& block, std::size_t begin, std::size_t end);
// The plan's one piece when its records are one run of bytes in one block
// (nothing between them), which can be read where it lies; else nullptr.
const ChunkPlan::Piece* one_run(const ChunkPlan& plan);
// The records one after another (in a buffer from `pool` unless the plan
// holds only copies), and the blocks let go of.
ByteBuffer gather(ChunkPlan& plan, TextPool& pool);

}  // namespace brindlex::stream
