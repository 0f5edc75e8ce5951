// Growth of raw blocks across the size where they switch from malloc to
// mapped pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "document/raw_memory.h"

namespace brindlex {
namespace {

TEST(ByteBuffer, GrowthAcrossTheMappedThresholdKeepsContents) {
  ByteBuffer buffer;
  std::string expected;
  // Odd chunk sizes so that no growth step lands on a round size.
  for (int i = 0; expected.size() < (12u << 20); ++i) {
    const std::string chunk(100003 + i, static_cast<char>('a' + i % 26));
    buffer.append(chunk.data(), chunk.size());
    expected += chunk;
  }
  ASSERT_EQ(buffer.size(), expected.size());
  EXPECT_GE(buffer.capacity(), buffer.size());
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), expected);

  ByteBuffer moved(std::move(buffer));
  EXPECT_EQ(buffer.data(), nullptr);
  EXPECT_EQ(std::string(moved.data(), moved.size()), expected);
}

TEST(ByteBuffer, ReserveThenFillInPlace) {
  ByteBuffer buffer;
  buffer.reserve(6u << 20);
  buffer.resize_uninitialized(6u << 20);
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer.data()[i] = static_cast<char>(i % 251);
  buffer.reserve(9u << 20);
  ASSERT_EQ(buffer.size(), 6u << 20);
  for (std::size_t i = 0; i < buffer.size(); i += 4093) {
    ASSERT_EQ(buffer.data()[i], static_cast<char>(i % 251)) << "at " << i;
  }
}

// Freed mapped blocks are kept and handed out again, trimmed to the size
// asked for. Every byte of each reused block must be usable, growth must keep
// it, and blocks alive at once must never overlap.
TEST(RawMemory, ReusedBlocksAreWholeAndDistinct) {
  const std::size_t mib = std::size_t{1} << 20;
  for (std::size_t first : {64 * mib, 8 * mib, 5 * mib + 12345}) {
    raw_free(raw_allocate(first), first);
    const std::size_t sizes[] = {6 * mib + 7, 5 * mib, 9 * mib};
    char* blocks[3];
    for (int b = 0; b < 3; ++b) {
      blocks[b] = static_cast<char*>(raw_allocate(sizes[b]));
      std::memset(blocks[b], 'a' + b, sizes[b]);
    }
    for (int b = 0; b < 3; ++b) {
      for (std::size_t i = 0; i < sizes[b]; i += 4093) ASSERT_EQ(blocks[b][i], 'a' + b) << b;
      ASSERT_EQ(blocks[b][sizes[b] - 1], 'a' + b) << b;
    }
    char* grown = static_cast<char*>(raw_reallocate(blocks[1], sizes[1], 40 * mib));
    for (std::size_t i = 0; i < sizes[1]; i += 4093) ASSERT_EQ(grown[i], 'b');
    std::memset(grown + sizes[1], 'z', 40 * mib - sizes[1]);
    raw_free(grown, 40 * mib);
    raw_free(blocks[0], sizes[0]);
    raw_free(blocks[2], sizes[2]);
  }
}

#if defined(__linux__)
// Whether the first page of `block` is in memory: a kept block's pages stay,
// a freshly mapped block has none yet.
bool first_page_resident(void* block) {
  unsigned char resident = 0;
  if (mincore(block, 4096, &resident) != 0) return false;
  return (resident & 1) != 0;
}

// The most recently freed block is kept even when the slots are taken by
// blocks freed before it: a program moving on to larger documents must not
// map every large one afresh while it holds on to its first small ones.
TEST(RawMemory, TheLatestFreedBlockIsKeptOverOlderOnes) {
  const std::size_t mib = std::size_t{1} << 20;
  char* small[6];
  for (char*& block : small) {
    block = static_cast<char*>(raw_allocate(5 * mib));
    std::memset(block, 's', 5 * mib);
  }
  for (char* block : small) raw_free(block, 5 * mib);

  const std::size_t large = 97 * mib;
  char* block = static_cast<char*>(raw_allocate(large));
  std::memset(block, 'l', large);
  raw_free(block, large);

  char* again = static_cast<char*>(raw_allocate(large));
  EXPECT_TRUE(first_page_resident(again)) << "the large block was not kept";
  std::memset(again, 'm', large);
  EXPECT_EQ(again[large - 1], 'm');
  raw_free(again, large);
}
#endif

}  // namespace
}  // namespace brindlex
