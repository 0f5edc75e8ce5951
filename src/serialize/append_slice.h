#pragma once

#include <string>

#include "document/node_table.h"

namespace brindlex {

// Appends the bytes of `s`; an empty slice may carry a null pointer.
inline void append_slice(std::string& out, Slice s) {
  if (s.size != 0) out.append(s.data, s.size);
}

}  // namespace brindlex
