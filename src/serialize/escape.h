// Escaping of character data and attribute values on output.
//
// Replaced bytes: '&' (unless it begins a well-formed reference, see
// reference.h) and '<' everywhere; '>' in character data only; '"' and '\''
// in attribute values only (values are always written between double
// quotes). Every other byte, UTF-8 sequences and control bytes included, is
// copied unchanged.
#pragma once

#include <cstddef>
#include <string>

#include "document/node_table.h"
#include "serialize/output_text.h"

namespace brindlex {

// Append the escaped bytes straight to `out`.
void append_escaped_text(OutputText& out, const char* data, std::size_t size);
void append_escaped_attribute(OutputText& out, const char* data, std::size_t size);
void append_escaped_text(std::string& out, const char* data, std::size_t size);
void append_escaped_attribute(std::string& out, const char* data, std::size_t size);

// The same into a new string.
std::string escape_text(Slice text);
std::string escape_attribute(Slice value);

}  // namespace brindlex
