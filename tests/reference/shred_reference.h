// The byte-loop parser that shred() replaced, for tests and fuzzing only.
#pragma once

#include <cstddef>

#include "document/node_table.h"

namespace brindlex {

// Same contract as shred(), without the poll hook.
NodeTable shred_reference(const char* text, std::size_t length);

}  // namespace brindlex
