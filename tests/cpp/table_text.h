// One-line text form of a node table, for comparing parse results in tests.
//
// Each record reads `index:Kind(...)`: `2:E(a){3:id="x",4:flag}[5:T("hi")]` is
// element a at index 2 with attribute id (value x) and a valueless attribute
// flag, and one child, a text run; `C("x")` is a CDATA section holding x,
// `Comment("x")` a comment holding x, and `PI(t,"d")` the processing
// instruction <?t d?>.
// Top-level nodes are separated by commas.
// Bytes outside printable ASCII are written as \n, \t, \r or \xNN.
#pragma once

#include <functional>
#include <string>

#include "document/node_table.h"

namespace brindlex::testing {

// The child list of the document record (index 1), recursively.
std::string describe_table(const NodeTable& table);

// The same without indices, leaving out the records `skip` accepts (and
// what lies below them): for comparing tables whose records differ in
// number.
std::string describe_shape(const NodeTable& table, const std::function<bool(NodeIndex)>& skip);

// Printable form of raw bytes, as used inside describe_table.
std::string escape_bytes(Slice bytes);

}  // namespace brindlex::testing
