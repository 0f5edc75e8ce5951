// Pages faulted in ahead of a block's owner: the helper populates what it is
// given, never changes a byte, stops when told, gives back what the owner did
// not use, and survives growth of the block and a fork.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "document/raw_memory.h"
#include "memory/prefault.h"

namespace brindlex {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

bool resident(const void* address) {
  unsigned char page = 0;
  void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~std::uintptr_t{4095});
  return mincore(start, 4096, &page) == 0 && (page & 1) != 0;
}

// Waits until the page at `address` is in memory, for a few seconds at most.
bool becomes_resident(const void* address) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!resident(address)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Kernels before 5.14 cannot populate a range without touching it; the helper
// then does nothing, and these tests have nothing to see.
bool kernel_populates() {
  void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  bool ok = probe != MAP_FAILED && madvise(probe, 4096, 23 /* MADV_POPULATE_WRITE */) == 0;
  if (probe != MAP_FAILED) munmap(probe, 4096);
  return ok;
}

char* fresh_mapping(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

// Sizes no other test asks for, so that raw memory maps them afresh instead
// of handing out a kept block (which gets no helper).
constexpr std::size_t kFreshTableBytes = 301 * kMiB + 4096;

TEST(Prefault, PopulatesTheGivenFrontAndStopsThere) {
  if (!kernel_populates()) GTEST_SKIP() << "kernel without MADV_POPULATE_WRITE";
  const std::size_t mapped = 24 * kMiB;
  char* block = fresh_mapping(mapped);
  ASSERT_NE(block, nullptr);
  start_prefault(block, mapped, 16 * kMiB - 4096);
  EXPECT_TRUE(becomes_resident(block + 16 * kMiB - 8192));
  EXPECT_EQ(stop_prefault(block), 16 * kMiB - 4096);
  EXPECT_FALSE(resident(block + 20 * kMiB)) << "populated past what it was given";
  EXPECT_EQ(block[16 * kMiB - 8192], 0);
  EXPECT_EQ(stop_prefault(block), 0u) << "a stopped helper is still listed";
  munmap(block, mapped);
}

// The owner writes every byte while the helper runs: none of it may be lost.
TEST(Prefault, OwnerWritesSurviveTheHelper) {
  const std::size_t mapped = 64 * kMiB;
  char* block = fresh_mapping(mapped);
  ASSERT_NE(block, nullptr);
  start_prefault(block, mapped, mapped);
  for (std::size_t i = 0; i < mapped; i += 64) std::memset(block + i, static_cast<char>(i / 4096), 64);
  stop_prefault(block);
  for (std::size_t i = 0; i < mapped; i += 4093) {
    ASSERT_EQ(block[i], static_cast<char>(i / 4096)) << "at " << i;
  }
  munmap(block, mapped);
}

// raw_filled gives back the pages the helper populated past what the owner
// used, keeps the used ones with their bytes, and the given-back pages read
// as zero and can be written again.
TEST(RawMemory, FilledBlockGivesBackWhatTheOwnerDidNotUse) {
  if (!kernel_populates()) GTEST_SKIP() << "kernel without MADV_POPULATE_WRITE";
  char* block = static_cast<char*>(raw_allocate_to_fill(kFreshTableBytes, 48 * kMiB));
  const std::size_t used = 5 * kMiB + 100;
  std::memset(block, 'u', used);
  ASSERT_TRUE(becomes_resident(block + 40 * kMiB)) << "no helper populated the fresh block";
  raw_filled(block, kFreshTableBytes, used);
  EXPECT_FALSE(resident(block + 40 * kMiB));
  EXPECT_TRUE(resident(block + used - 1));
  for (std::size_t i = 0; i < used; i += 4093) ASSERT_EQ(block[i], 'u') << "at " << i;
  EXPECT_EQ(block[used - 1], 'u');
  EXPECT_EQ(block[used], 0);
  EXPECT_EQ(block[40 * kMiB], 0);
  block[40 * kMiB] = 'x';
  EXPECT_EQ(block[40 * kMiB], 'x');
  raw_free(block, kFreshTableBytes);
}

// Growing a block stops its helper first, and the contents move with the
// block, also when part of it has been turned to small pages (as the helper
// does on cold memory): pages written after that split belong to a mapping
// of their own, which mremap cannot move together with the rest.
TEST(RawMemory, GrowingAFillingBlockKeepsItsContents) {
  struct Case {
    std::size_t bytes;
    bool helper;
    bool split;
  };
  const Case cases[] = {
      {kFreshTableBytes + 3 * kMiB, true, false},
      {kFreshTableBytes + 9 * kMiB, false, true},
      {kFreshTableBytes + 11 * kMiB, true, true},
  };
  for (const Case& c : cases) {
    char* block = static_cast<char*>(c.helper ? raw_allocate_to_fill(c.bytes, c.bytes) : raw_allocate(c.bytes));
    if (c.split) {
      ASSERT_EQ(madvise(block + 4 * kMiB, 64 * kMiB, MADV_NOHUGEPAGE), 0);
    }
    for (std::size_t i = 0; i < 8 * kMiB; i += 4096) block[i] = static_cast<char>(i / 4096 % 127);
    const std::size_t grown_bytes = 2 * c.bytes;
    char* grown = static_cast<char*>(raw_reallocate(block, c.bytes, grown_bytes));
    for (std::size_t i = 0; i < 8 * kMiB; i += 4096) {
      ASSERT_EQ(grown[i], static_cast<char>(i / 4096 % 127)) << "at " << i << ", case of " << c.bytes;
    }
    grown[grown_bytes - 1] = 'e';
    raw_free(grown, grown_bytes);
  }
  const std::size_t early = kFreshTableBytes + 13 * kMiB;
  raw_free(raw_allocate_to_fill(early, early), early);  // freed while its helper runs
}

// A child forked while a helper runs has no helper thread: freeing the block
// there must neither wait for one nor crash.
TEST(RawMemory, ForkedChildFreesABlockWhoseHelperStayedBehind) {
  const std::size_t bytes = kFreshTableBytes + 7 * kMiB;
  char* block = static_cast<char*>(raw_allocate_to_fill(bytes, bytes));
  block[0] = 'p';
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    raw_filled(block, bytes, 4096);
    raw_free(block, bytes);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(block[0], 'p');
  raw_free(block, bytes);
}

}  // namespace
}  // namespace brindlex
#endif
