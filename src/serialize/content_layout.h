// How the writer lays out the content of an element: which children stand
// on lines of their own, and what reformatting does with an element.
#pragma once

#include <cstdint>

#include "document/node_table.h"

namespace brindlex {

// Elements, comments and processing instructions start lines of their own
// when pretty; text and CDATA sections are character data and stay inline.
inline bool starts_own_line(std::uint8_t kind) {
  return kind == kElement || is_comment_or_instruction(kind);
}

// Whether pretty output writes the content of `element` in block layout:
// true when any child starts a line of its own.
bool has_block_child(const NodeTable& table, NodeIndex element);

enum class ContentLayout : unsigned char {
  kEmpty,      // no children
  kBlock,      // element-only: white space dropped, children laid out anew
  kAsWritten,  // text or a CDATA section among the children, or white space
               // alone: the subtree is written as it stands
};

// The layout reformatting gives `element` (see WriteOptions::reformat).
ContentLayout reformat_layout(const NodeTable& table, NodeIndex element);

}  // namespace brindlex
