// Structural checks that every table made by the parser must pass.
#pragma once

#include <cstddef>
#include <string>

#include "document/node_table.h"

namespace brindlex::testing {

// Returns an empty string for a sound table, else the problems found, joined
// by "; ". `source_length` is the length of the text the table was made from.
//
// Checked: the two reserved records; that a pre-order walk (element, its
// attributes, its content) meets every record from 2 to count-1 exactly once
// and in ascending order; the fields each kind uses and leaves zero; that
// names and values lie inside the source; that text runs, CDATA and comment
// contents and processing instructions are runs of the source in rising
// order, none overlapping the next (a CDATA content being exactly the bytes
// between "<![CDATA[" and the first "]]>", or the end of the text, a
// comment's those between "<!--" and "-->", and an instruction's target and
// data what follows "<?" up to "?>"); that saturated lengths have their full
// length recorded; and root_index.
std::string table_problems(const NodeTable& table, std::size_t source_length);

}  // namespace brindlex::testing
