// Fuzz target: the strict tag-structure check over any byte string.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "validate/check_well_formed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> messages = brindlex::check_well_formed(text);
  volatile std::size_t sink = 0;
  for (const std::string& message : messages) sink = sink + message.size();
  return 0;
}
