// Fuzz target: records read block by block (each block scanned on its own,
// then checked against the state the text before it leaves) against the
// serial scan: the same records at the same offsets, the same bytes left in
// an open record and the same element left open. The first byte picks the
// record name, the next two the block size; the text is the rest, also cut
// once at a place the fourth byte picks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "record_reading.h"

namespace {

using namespace brindlex;

void check(const std::string& text, const std::string& name, const std::vector<std::size_t>& cuts,
           const testing::Reading& serial) {
  if (testing::read_in_blocks(text, name, cuts) == serial) return;
  std::fprintf(stderr, "records of <%s> in blocks cut at", name.c_str());
  for (std::size_t cut : cuts) std::fprintf(stderr, " %zu", cut);
  std::fprintf(stderr, " differ from the serial scan's\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static const char* const kNames[] = {"item", "a", "r", "x"};
  const std::string name = kNames[data[0] % 4];
  const std::size_t block = (data[1] | data[2] << 8) % 512 + 1;
  const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
  const testing::Reading serial = testing::read_serially(text, name);
  std::vector<std::size_t> cuts;
  for (std::size_t at = block; at < text.size(); at += block) cuts.push_back(at);
  check(text, name, cuts, serial);
  check(text, name, {data[3] * text.size() / 256}, serial);
  return 0;
}
