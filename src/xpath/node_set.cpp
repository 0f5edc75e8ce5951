#include "xpath/node_set.h"

#include <algorithm>
#include <iterator>

namespace brindlex::xpath {
namespace {

bool strictly_ascending(const NodeList& nodes) {
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    if (nodes[i - 1] >= nodes[i]) return false;
  }
  return true;
}

// Least significant digit first, 16 bits a pass: two passes over 32-bit
// indices, each stable.
void radix_sort(NodeList& nodes) {
  NodeList scratch(nodes.size());
  for (int shift = 0; shift < 32; shift += 16) {
    std::vector<std::uint32_t> counts(1u << 16, 0);
    for (NodeIndex n : nodes) ++counts[(n >> shift) & 0xFFFF];
    std::uint32_t total = 0;
    for (std::uint32_t& c : counts) {
      const std::uint32_t here = c;
      c = total;
      total += here;
    }
    for (NodeIndex n : nodes) scratch[counts[(n >> shift) & 0xFFFF]++] = n;
    nodes.swap(scratch);
  }
}

}  // namespace

void to_node_set(NodeList& nodes) {
  if (strictly_ascending(nodes)) return;
  // Below a few thousand nodes a comparison sort beats the counting passes.
  if (nodes.size() < 4096) {
    std::sort(nodes.begin(), nodes.end());
  } else {
    radix_sort(nodes);
  }
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
}

NodeList merge_node_sets(const NodeList& a, const NodeList& b) {
  NodeList out;
  out.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

}  // namespace brindlex::xpath
