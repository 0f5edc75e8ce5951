// The 16-byte copy of clean runs against append_run_text: the same bytes
// for every kind and form, whichever byte needs decoding and wherever the
// readable text ends.
#include <gtest/gtest.h>

#include <string>

#include "extract/run_copy.h"

namespace brindlex::extract {
namespace {

std::string by_text(std::uint8_t kind, const std::string& run, TextForm form) {
  ByteBuffer out;
  out.append("p", 1);
  append_run_text(out, kind, run.data(), run.size(), form);
  return {out.data(), out.size()};
}

std::string by_steps(std::uint8_t kind, const std::string& run, TextForm form, std::size_t readable) {
  ByteBuffer out;
  out.append("p", 1);
  // Exactly `readable` bytes from the run's start may be read: a heap block
  // of that size, so that the sanitizers see a read past it.
  std::string text = run + std::string(readable - run.size(), '"');
  text.shrink_to_fit();
  append_run_within(out, kind, text.data(), run.size(), form, text.data() + readable);
  return {out.data(), out.size()};
}

TEST(RunCopy, SameBytesAsTheRunDecoder) {
  const std::string specials[] = {"", "&amp;", "&#x41;", "&bogus", "\r\n", "\r", "\n", "\t", "<", "\xC3\xBC"};
  for (const std::uint8_t kind : {kText, kAttribute, kCData, kComment}) {
    for (const TextForm form : {TextForm::kAsWritten, TextForm::kDecoded}) {
      for (const std::string& special : specials) {
        for (const std::size_t size : {0, 1, 5, 15, 16, 17, 31, 32, 33, 255, 256, 257, 300}) {
          for (std::size_t at = 0; at <= size; at += (size > 40 ? 37 : 1)) {
            std::string run(size, 'v');
            run.insert(at, special);
            for (const std::size_t slack : {0, 1, 15, 16, 40}) {
              SCOPED_TRACE(std::to_string(kind) + " size " + std::to_string(run.size()) + " special at " +
                           std::to_string(at) + " slack " + std::to_string(slack));
              ASSERT_EQ(by_steps(kind, run, form, run.size() + slack), by_text(kind, run, form));
            }
          }
        }
      }
    }
  }
}

// Cells appended one after another grow the column as append() does,
// geometrically: grown to fit each cell exactly, it would be reallocated
// (and, where the allocator cannot extend it, copied) once per cell.
TEST(RunCopy, ManyCellsGrowTheBufferGeometrically) {
  const std::string text(64, 'v');
  for (const TextForm form : {TextForm::kAsWritten, TextForm::kDecoded}) {
    ByteBuffer out;
    std::size_t growths = 0;
    for (int i = 0; i < 100000; ++i) {
      const std::size_t before = out.capacity();
      append_run_within(out, kText, text.data(), 5, form, text.data() + text.size());
      if (out.capacity() != before) ++growths;
    }
    EXPECT_EQ(out.size(), 500000u);
    EXPECT_LE(growths, 20u);  // doubling from 64 bytes reaches 500 000 in 13
  }
}

}  // namespace
}  // namespace brindlex::extract
