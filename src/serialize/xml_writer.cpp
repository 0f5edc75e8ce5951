#include "serialize/xml_writer.h"

#include "serialize/append_slice.h"
#include "serialize/escape.h"
#include "serialize/subtree_size.h"

namespace brindlex {
namespace {

// Output reserved per node record before a document write: enough for
// typical documents to be written without reallocating.
constexpr std::size_t kReservePerRecord = 40;

}  // namespace

void XmlWriter::write_document(const NodeTable& table, std::string& out) const {
  out.reserve(out.size() + table.count * kReservePerRecord);
  if (options_.xml_declaration) {
    out += "<?xml version=\"1.0\" encoding=\"";
    out += options_.encoding;
    out += "\"?>";
    end_line(out);
  }
  if (table.root_index != 0 && table.root_index < table.count) {
    write_node(table, table.root_index, out, 0);
  }
}

void XmlWriter::write_subtree(const NodeTable& table, NodeIndex index, std::string& out) const {
  if (table[index].kind == kElement) {
    out.reserve(out.size() + subtree_record_count(table, index) * kReservePerRecord);
  }
  write_node(table, index, out, 0);
}

void XmlWriter::write_node(const NodeTable& table, NodeIndex index, std::string& out,
                           std::int32_t depth) const {
  const NodeRecord& record = table[index];
  switch (record.kind) {
    case kElement:
      write_element(table, index, out, depth);
      break;
    case kText:
      write_text(table, index, out);
      break;
    case kComment:
      write_indent(out, depth);
      out += "<!--";
      append_slice(out, node_value(table, index));
      out += "-->";
      end_line(out);
      break;
    case kCData:
      out += "<![CDATA[";
      append_slice(out, node_value(table, index));
      out += "]]>";
      break;
    case kProcessingInstruction:
      write_indent(out, depth);
      out += "<?";
      append_slice(out, node_name(record));
      if (record.value_len != 0) {
        out += ' ';
        append_slice(out, node_value(table, index));
      }
      out += "?>";
      end_line(out);
      break;
    default:
      // Attributes are written with their element; the document record and
      // the null record have no text of their own.
      break;
  }
}

void XmlWriter::write_text(const NodeTable& table, NodeIndex index, std::string& out) const {
  Slice value = node_value(table, index);
  if (options_.escape) {
    append_escaped_text(out, value.data, value.size);
  } else {
    append_slice(out, value);
  }
}

void XmlWriter::write_indent(std::string& out, std::int32_t depth) const {
  if (!options_.pretty) return;
  for (std::int32_t level = 0; level < depth; ++level) out += options_.indent;
}

void XmlWriter::end_line(std::string& out) const {
  if (options_.pretty) out += '\n';
}

}  // namespace brindlex
