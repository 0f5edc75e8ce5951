// Growth of raw blocks across the size where they switch from malloc to
// mapped pages.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace brindlex
