// Fuzz target: a parse in two against one pass, record for record. The
// first two input bytes choose a cut anywhere in the rest, which is parsed
// cut there on two threads; then it is parsed cut at each "<" (up to
// kMaxCuts of them, spread over the text), the halves run one after the
// other so that the second part is always there to be joined.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "document/shred.h"
#include "split_parse/shred_in_two.h"
#include "table_difference.h"

namespace {

using namespace brindlex;

constexpr std::size_t kMaxCuts = 64;

void on_two_threads(const std::function<void()>& first, const std::function<void()>& second) {
  std::thread helper(second);
  first();
  helper.join();
}

void second_then_first(const std::function<void()>& first, const std::function<void()>& second) {
  second();
  first();
}

void check_cut(const char* text, std::size_t size, std::size_t cut, const NodeTable& one_pass,
               const RunBoth& run_both) {
  const NodeTable in_two = shred_in_two(text, size, text + cut, PollHook(), run_both);
  const std::string difference = testing::table_difference(in_two, one_pass);
  if (!difference.empty() || in_two.capacity != one_pass.capacity) {
    std::fprintf(stderr, "parse cut at %zu differs from one pass: %s\n", cut,
                 difference.empty() ? "capacity" : difference.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const char* text = reinterpret_cast<const char*>(data + 2);
  const std::size_t length = size - 2;
  const NodeTable one_pass = shred(text, length);
  check_cut(text, length, (data[0] | data[1] << 8) % (length + 1), one_pass, on_two_threads);
  std::size_t lts = 0;
  for (std::size_t i = 0; i < length; ++i) lts += text[i] == '<';
  const std::size_t step = lts / kMaxCuts + 1;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '<' && seen++ % step == 0) check_cut(text, length, i, one_pass, second_then_first);
  }
  return 0;
}
