// Helpers shared by the fuzz targets: reading bytes so that the optimiser
// keeps the reads, and bounded samples of a table's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/node_table.h"

namespace brindlex::fuzz {

// Folds bytes into a value the optimiser cannot drop, so every byte a slice
// claims is really read (and checked by AddressSanitizer).
inline std::size_t fold(const char* data, std::size_t size) {
  std::size_t sum = size;
  for (std::size_t i = 0; i < size; ++i) sum += static_cast<unsigned char>(data[i]);
  return sum;
}

// At most `limit` indices from [first, end), evenly spread and ascending, the
// first and the last included; every index when there are no more than
// `limit`.
inline std::vector<NodeIndex> spread_sample(NodeIndex first, std::uint64_t end, NodeIndex limit) {
  std::vector<NodeIndex> picked;
  if (end <= first || limit == 0) return picked;
  const std::uint64_t span = end - first;
  if (span <= limit) {
    for (std::uint64_t i = first; i < end; ++i) picked.push_back(static_cast<NodeIndex>(i));
    return picked;
  }
  if (limit == 1) return {first};
  for (NodeIndex k = 0; k < limit; ++k) {
    picked.push_back(static_cast<NodeIndex>(first + (span - 1) * k / (limit - 1)));
  }
  return picked;
}

}  // namespace brindlex::fuzz
