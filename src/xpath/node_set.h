// Turning lists of nodes into node-sets: document order, each node once.
#pragma once

#include "xpath/value.h"

namespace brindlex::xpath {

// Sorts `nodes` into ascending index order (document order) and drops
// repeats, in time linear in the list: nothing when it is already in order,
// a radix sort otherwise.
void to_node_set(NodeList& nodes);

// The union of two node-sets, as a node-set.
NodeList merge_node_sets(const NodeList& a, const NodeList& b);

}  // namespace brindlex::xpath
