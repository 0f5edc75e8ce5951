#include "serialize/append_slice.h"
#include "serialize/escape.h"
#include "serialize/xml_writer.h"

namespace brindlex {
namespace {

// Children that stand on lines of their own select block layout. Text and
// CDATA are character data and keep an element inline.
bool starts_own_line(std::uint8_t kind) {
  return kind == kElement || kind == kComment || kind == kProcessingInstruction;
}

bool has_block_child(const NodeTable& table, NodeIndex element) {
  for (NodeIndex c = table[element].first_child; c != 0; c = table[c].next_sibling) {
    if (starts_own_line(table[c].kind)) return true;
  }
  return false;
}

}  // namespace

void XmlWriter::write_attributes(const NodeTable& table, NodeIndex element,
                                 OutputText& out) const {
  for (NodeIndex a = table[element].first_attr; a != 0; a = table[a].next_sibling) {
    out += ' ';
    append_slice(out, node_name(table[a]));
    out += "=\"";
    Slice value = node_value(table, a);
    if (options_.escape) {
      append_escaped_attribute(out, value.data, value.size);
    } else {
      append_slice(out, value);
    }
    out += '"';
  }
}

void XmlWriter::write_element(const NodeTable& table, NodeIndex index, OutputText& out,
                              std::int32_t depth) const {
  const NodeRecord& record = table[index];
  const Slice name = node_name(record);
  write_indent(out, depth);
  out += '<';
  append_slice(out, name);
  write_attributes(table, index, out);

  if (record.first_child == 0) {
    if (options_.self_close_empty) {
      out += "/>";
    } else {
      out += "></";
      append_slice(out, name);
      out += '>';
    }
    end_line(out);
    return;
  }

  out += '>';
  const bool block = has_block_child(table, index);
  if (block) end_line(out);
  // In inline layout every child is text or CDATA, and write_node adds no
  // whitespace to either; in block layout elements, comments and processing
  // instructions go one level deeper.
  for (NodeIndex c = record.first_child; c != 0; c = table[c].next_sibling) {
    write_node(table, c, out, depth + 1);
  }
  if (block) write_indent(out, depth);
  out += "</";
  append_slice(out, name);
  out += '>';
  end_line(out);
}

}  // namespace brindlex
