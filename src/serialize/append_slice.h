#pragma once

#include "document/node_table.h"
#include "serialize/output_text.h"

namespace brindlex {

// Appends the bytes of `s`; an empty slice may carry a null pointer.
inline void append_slice(OutputText& out, Slice s) {
  if (s.size != 0) out.append(s.data, s.size);
}

}  // namespace brindlex
