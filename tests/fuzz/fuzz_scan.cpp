// Fuzz target: the parser built on the block scanner against the byte-loop
// parser it replaced, record for record, and every vector classifier this
// processor has against the portable one, block for block.
//
// The input is parsed where it lies (so the vector loads meet its true end,
// which ASan guards) and again with a prefix of 1 to 63 bytes of text
// before it, which moves every construct across the 64-byte block
// boundaries; the prefix length comes from the first input byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/shred.h"
#include "scan/block_bits.h"
#include "shred_reference.h"
#include "table_difference.h"

namespace {

using namespace brindlex;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

void check_parse(const char* text, std::size_t size) {
  const NodeTable got = shred(text, size);
  const NodeTable want = shred_reference(text, size);
  const std::string difference = testing::table_difference(got, want);
  if (!difference.empty()) fail("parse differs from the reference", difference);
}

void check_classifiers(const char* text, std::size_t size) {
  const std::size_t blocks = size / scan::kBlockBytes;
  if (blocks == 0) return;
  std::vector<scan::BlockBits> portable(blocks), vector(blocks);
  scan::classify_blocks_with(scan::VectorUnit::kPortable, text, blocks, portable.data());
  for (scan::VectorUnit unit : scan::kVectorUnits) {
    if (unit > scan::best_vector_unit()) break;
    scan::classify_blocks_with(unit, text, blocks, vector.data());
    if (std::memcmp(vector.data(), portable.data(), blocks * sizeof(scan::BlockBits)) != 0) {
      fail("classifier differs from the portable one", std::to_string(static_cast<int>(unit)));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  check_parse(text, size);
  check_classifiers(text, size);
  if (size > 0) {
    std::string shifted(1 + data[0] % 63, 'x');
    shifted.append(text, size);
    check_parse(shifted.data(), shifted.size());
  }
  return 0;
}
