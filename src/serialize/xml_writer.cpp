/*
 * Writes a document in three steps, prolog, root subtree and epilog, all appended to one
 * OutputText. The prolog and the epilog walk the top-level sibling chain on either side of the
 * root and pass over other kinds of node. Index 0 means no node, so it both ends a walk and stands
 * for a missing root. The std::string overloads write into a temporary OutputText and append its
 * bytes.
 */
#include "serialize/xml_writer.h"

#include "serialize/subtree_size.h"

namespace brindlex {
namespace {

// Levels of indentation written per append.
constexpr int kIndentRunLevels = 32;

}  // namespace

XmlWriter::XmlWriter(WriteOptions options) : options_(std::move(options)) {
  // With the default two-space indent the run holds 64 bytes, from which write_indent takes as
  // many whole levels as it needs.
  for (int i = 0; i < kIndentRunLevels; ++i) indent_run_ += options_.indent;
}

void XmlWriter::write_declaration(OutputText& out) const {
  if (options_.xml_declaration) {
    out += "<?xml version=\"1.0\" encoding=\"";
    out += options_.encoding;
    out += "\"?>";
    end_line(out);
  }
}

void XmlWriter::write_document(const NodeTable& table, OutputText& out) const {
  out.reserve(out.size() + table.count * kOutputBytesPerRecord);
  write_prolog(table, out);
  const NodeIndex root = root_to_write(table);
  if (root != 0) write_node(table, root, out, 0);
  write_epilog(table, out);
}

void XmlWriter::write_prolog(const NodeTable& table, OutputText& out) const {
  write_declaration(out);
  if (table.count > 1) {
    // The top-level chain hangs off record 1. Without a root the stop index is 0, so the walk runs
    // to the end of the chain.
    write_comments_and_instructions(table, table[1].first_child, root_to_write(table), out);
  }
}

void XmlWriter::write_epilog(const NodeTable& table, OutputText& out) const {
  const NodeIndex root = root_to_write(table);
  // Without a root the prolog has already written the whole chain, so nothing may be written here
  // again.
  if (root != 0) write_comments_and_instructions(table, table[root].next_sibling, 0, out);
}

void XmlWriter::write_comments_and_instructions(const NodeTable& table, NodeIndex first,
                                                NodeIndex stop, OutputText& out) const {
  for (NodeIndex n = first; n != 0 && n != stop; n = table[n].next_sibling) {
    if (is_comment_or_instruction(table[n].kind)) write_node(table, n, out, 0);
  }
}

void XmlWriter::write_subtree(const NodeTable& table, NodeIndex index, OutputText& out) const {
  if (table[index].kind == kElement) {
    out.reserve(out.size() + subtree_record_count(table, index) * kOutputBytesPerRecord);
  }
  write_node(table, index, out, 0);
}

void XmlWriter::write_indent(OutputText& out, std::int32_t depth) const {
  if (!options_.pretty) return;
  // Depth 70 appends 32, 32 and then 6 levels; a depth of 0 or below skips the loop.
  for (std::int32_t left = depth; left > 0; left -= kIndentRunLevels) {
    std::int32_t levels = left < kIndentRunLevels ? left : kIndentRunLevels;
    out.append(indent_run_.data(), static_cast<std::size_t>(levels) * options_.indent.size());
  }
}

void XmlWriter::write_document(const NodeTable& table, std::string& out) const {
  OutputText text;
  write_document(table, text);
  // The empty literal keeps a null data() from reaching append.
  out.append(text.data() ? text.data() : "", text.size());
}

void XmlWriter::write_subtree(const NodeTable& table, NodeIndex index, std::string& out) const {
  OutputText text;
  write_subtree(table, index, text);
  out.append(text.data() ? text.data() : "", text.size());
}

void XmlWriter::write_node(const NodeTable& table, NodeIndex index, std::string& out,
                           std::int32_t depth) const {
  OutputText text;
  write_node(table, index, text, depth);
  out.append(text.data() ? text.data() : "", text.size());
}

void XmlWriter::write_indent(std::string& out, std::int32_t depth) const {
  OutputText text;
  write_indent(text, depth);
  out.append(text.data() ? text.data() : "", text.size());
}

void XmlWriter::end_line(OutputText& out) const {
  if (options_.pretty) out += '\n';
}

}  // namespace brindlex
