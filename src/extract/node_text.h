// The string value of a node, appended to a buffer: an attribute's value, a
// text run's text, the content of a comment, CDATA section or processing
// instruction, and for an element (or the document) the text and CDATA
// content below it, in document order.
#pragma once

#include <vector>

#include "document/node_table.h"
#include "document/raw_memory.h"
#include "extract/string_column.h"

namespace brindlex::extract {

enum class TextForm : unsigned char {
  kAsWritten,  // the bytes of the source, references undecoded
  kDecoded,    // as an XML processor reports them (see decode_text.h)
};

// One run of character data, an attribute value, a comment's content or an
// instruction's data, as a node of `kind` gives it in `form`.
void append_run_text(ByteBuffer& out, std::uint8_t kind, const char* data, std::size_t size,
                     TextForm form);

// True when the text is empty or only spaces, tabs and line ends: a record
// row's own text makes no column then.
bool is_blank_text(const char* data, std::size_t size);

// Reused across calls, so that walking an element's content allocates
// nothing once warm.
struct TextWalk {
  std::vector<NodeIndex> pending;
};

void append_node_text(ByteBuffer& out, const NodeTable& table, NodeIndex index, TextForm form,
                      TextWalk& walk);

// The string value of `index` as written, where it already lies in one
// run: any record but an element or the document, or an element holding at
// most one text run. False when it must be gathered.
inline bool node_text_in_place(const NodeTable& table, NodeIndex index, Slice& value) {
  const std::uint8_t kind = table.nodes[index].kind;
  if (kind != kElement && kind != kDocument) {
    value = node_value(table, index);
    return true;
  }
  return string_value_in_place(table, index, value);
}

// The string value of `index` as one cell of `column`.
void append_text_cell(StringColumn& column, const NodeTable& table, NodeIndex index, TextForm form,
                      TextWalk& walk);

// True when `element` has an element among its children.
bool has_element_child(const NodeTable& table, NodeIndex element);

}  // namespace brindlex::extract
