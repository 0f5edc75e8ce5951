// The walk that writes a subtree: iterative, in document order, with the
// layout decided at compile time so that compact output pays for no
// indentation checks.
#include <vector>

#include "document/prefetch_ahead.h"

#include "serialize/append_slice.h"
#include "serialize/escape_scan.h"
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

// An element whose end tag is still to be written.
struct OpenElement {
  NodeIndex index;
  bool block;
};

template <bool kPretty>
class SubtreeWalk {
 public:
  SubtreeWalk(const XmlWriter& writer, const NodeTable& table, OutputText& out)
      : writer_(writer), options_(writer.options()), table_(table), out_(out) {}

  // Writes `start` and everything below it; `depth` is the indentation of
  // `start` itself. The start node's siblings are not written. A nonzero
  // `stop` ends the write just before that node.
  void run(NodeIndex start, std::int32_t depth, NodeIndex stop = 0) {
    walk(start, depth, stop);
  }

  // Writes the rest of a write that was cut at `cut.at`: that node, then
  // everything after it up to the end tag of the outermost open element.
  void resume(const WriteCut& cut, std::int32_t depth) {
    for (NodeIndex element : cut.open) {
      bool block = false;
      if constexpr (kPretty) block = has_block_child(table_, element);
      push_open({element, block});
    }
    walk(cut.at, depth, 0);
  }

 private:
  void walk(NodeIndex node, std::int32_t depth, NodeIndex stop) {
    for (;;) {
      if (node == stop) return;
      if (write_opening(node, depth + static_cast<std::int32_t>(open_count_))) {
        node = table_[node].first_child;
        continue;
      }
      // Move on to the next sibling, closing every element that ends here.
      for (;;) {
        if (open_count_ == 0) return;
        if (table_[node].next_sibling != 0) {
          node = table_[node].next_sibling;
          break;
        }
        OpenElement element = open_[--open_count_];
        write_end_tag(element, depth + static_cast<std::int32_t>(open_count_));
        node = element.index;
      }
    }
  }

  void push_open(OpenElement element) {
    if (open_count_ == open_.size()) open_.resize(open_.size() * 2 + 64);
    open_[open_count_++] = element;
  }

  // Writes a node, or an element's start tag when it has children, in which
  // case the element is left open and true returned.
  bool write_opening(NodeIndex index, std::int32_t depth) {
    const NodeRecord& record = table_[index];
    prefetch_pages_ahead(record, 1);
    switch (record.kind) {
      case kElement:
        return write_start_tag(index, depth);
      case kText: {
        Slice value = node_value(table_, index);
        if (options_.escape) {
          append_escaped<TextBytes>(out_, value.data, value.size);
        } else {
          append_slice(out_, value);
        }
        return false;
      }
      case kComment:
        indent(depth);
        out_.append("<!--", 4);
        append_slice(out_, node_value(table_, index));
        out_.append("-->", 3);
        end_line();
        return false;
      case kCData:
        out_.append("<![CDATA[", 9);
        append_slice(out_, node_value(table_, index));
        out_.append("]]>", 3);
        return false;
      case kProcessingInstruction:
        indent(depth);
        out_.append("<?", 2);
        append_slice(out_, node_name(record));
        if (record.value_len != 0) {
          out_ += ' ';
          append_slice(out_, node_value(table_, index));
        }
        out_.append("?>", 2);
        end_line();
        return false;
      default:
        // Attributes are written with their element; the document record
        // and the null record have no text of their own.
        return false;
    }
  }

  bool write_start_tag(NodeIndex index, std::int32_t depth) {
    const NodeRecord& record = table_[index];
    const Slice name = node_name(record);
    indent(depth);
    out_ += '<';
    append_slice(out_, name);
    write_attributes(record.first_attr);
    if (record.first_child == 0) {
      if (options_.self_close_empty) {
        out_.append("/>", 2);
      } else {
        out_.append("></", 3);
        append_slice(out_, name);
        out_ += '>';
      }
      end_line();
      return false;
    }
    out_ += '>';
    bool block = false;
    if constexpr (kPretty) {
      block = has_block_child(table_, index);
      if (block) end_line();
    }
    push_open({index, block});
    return true;
  }

  void write_attributes(NodeIndex first) {
    for (NodeIndex a = first; a != 0; a = table_[a].next_sibling) {
      out_ += ' ';
      append_slice(out_, node_name(table_[a]));
      out_.append("=\"", 2);
      Slice value = node_value(table_, a);
      if (options_.escape) {
        append_escaped<AttributeBytes>(out_, value.data, value.size);
      } else {
        append_slice(out_, value);
      }
      out_ += '"';
    }
  }

  void write_end_tag(const OpenElement& element, std::int32_t depth) {
    if (element.block) indent(depth);
    out_.append("</", 2);
    append_slice(out_, node_name(table_[element.index]));
    out_ += '>';
    end_line();
  }

  void indent(std::int32_t depth) {
    if constexpr (kPretty) writer_.write_indent(out_, depth);
  }

  void end_line() {
    if constexpr (kPretty) out_ += '\n';
  }

  const XmlWriter& writer_;
  const WriteOptions& options_;
  const NodeTable& table_;
  OutputText& out_;
  // Open elements, innermost last; grown by hand so that pushing stays a
  // store in the common case.
  std::vector<OpenElement> open_;
  std::size_t open_count_ = 0;
};

}  // namespace

void XmlWriter::write_node(const NodeTable& table, NodeIndex index, OutputText& out,
                           std::int32_t depth) const {
  if (options_.pretty) {
    SubtreeWalk<true>(*this, table, out).run(index, depth);
  } else {
    SubtreeWalk<false>(*this, table, out).run(index, depth);
  }
}

void XmlWriter::write_before_cut(const NodeTable& table, NodeIndex start, const WriteCut& cut,
                                 OutputText& out) const {
  if (options_.pretty) {
    SubtreeWalk<true>(*this, table, out).run(start, 0, cut.at);
  } else {
    SubtreeWalk<false>(*this, table, out).run(start, 0, cut.at);
  }
}

void XmlWriter::write_from_cut(const NodeTable& table, const WriteCut& cut,
                               OutputText& out) const {
  if (options_.pretty) {
    SubtreeWalk<true>(*this, table, out).resume(cut, 0);
  } else {
    SubtreeWalk<false>(*this, table, out).resume(cut, 0);
  }
}

}  // namespace brindlex
