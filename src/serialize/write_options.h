// Settings of one write. Every to_xml call builds a fresh set; only
// `pretty` is chosen by the caller. Formatting also sets `reformat` and
// `indent`.
#pragma once

#include <string>

namespace brindlex {

struct WriteOptions {
  // Indent nested markup and end block-level lines with a line feed.
  bool pretty = true;
  // Written once per depth level when pretty.
  std::string indent = "  ";
  bool xml_declaration = true;
  // Only named in the declaration: the output is always UTF-8.
  std::string encoding = "UTF-8";
  // Write a childless element as <name/> rather than <name></name>.
  bool self_close_empty = true;
  // Escape character data and attribute values.
  bool escape = true;
  // Replace the layout instead of adding to it. In element-only content
  // (children that are elements, comments or processing instructions, and
  // text that is all white space) the white space is dropped and the
  // children laid out anew: indented lines when pretty, nothing between them
  // when compact. An element with any other text or a CDATA section among
  // its children, or with white space alone, is written as it stands, its
  // whole subtree compact. So formatting formatted output changes nothing.
  bool reformat = false;
};

// Options for writing a whole document: declaration, then the root element.
WriteOptions document_write_options(bool pretty);

// Options for writing one node's subtree: no declaration.
WriteOptions element_write_options(bool pretty);

}  // namespace brindlex
