// The walk that writes a subtree: iterative, in document order, with the
// layout decided at compile time so that compact output pays for no
// indentation checks and plain writes for no reformatting.
#include <cstddef>
#include <limits>
#include <vector>

#include "document/prefetch_ahead.h"

#include "serialize/append_slice.h"
#include "serialize/content_layout.h"
#include "serialize/escape_scan.h"
#include "serialize/xml_writer.h"

namespace brindlex {
namespace {

// An element whose end tag is still to be written.
struct OpenElement {
  NodeIndex index;
  bool block;
};

// No element of the walk is written as it stands.
constexpr std::size_t kNoneAsWritten = std::numeric_limits<std::size_t>::max();

template <bool kPretty, bool kReformat>
class SubtreeWalk {
 public:
  SubtreeWalk(const XmlWriter& writer, const NodeTable& table, OutputText& out)
      : writer_(writer),
        options_(writer.options()),
        table_(table),
        out_(out),
        poll_(writer.poll(), kWritePollRecords) {}

  // Writes `start` and everything below it; `depth` is the indentation of
  // `start` itself. The start node's siblings are not written. A nonzero
  // `stop` ends the write just before that node.
  void run(NodeIndex start, std::int32_t depth, NodeIndex stop = 0) {
    walk(start, depth, stop);
  }

  // Writes the rest of a write that was cut at `cut.at`: that node, then
  // everything after it up to the end tag of the outermost open element.
  void resume(const WriteCut& cut, std::int32_t depth) {
    for (NodeIndex element : cut.open) open_element(element);
    walk(cut.at, depth, 0);
  }

 private:
  void walk(NodeIndex node, std::int32_t depth, NodeIndex stop) {
    for (std::size_t walked = 1;; ++walked) {
      if (node == stop) return;
      poll_.at(walked);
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

  // Pushes an element whose start tag is written, choosing the layout of
  // its content.
  void open_element(NodeIndex element) {
    bool block = false;
    bool as_written = false;
    if constexpr (kReformat) {
      if (!inside_as_written()) {
        const ContentLayout layout = reformat_layout(table_, element);
        block = kPretty && layout == ContentLayout::kBlock;
        as_written = layout == ContentLayout::kAsWritten;
      }
    } else if constexpr (kPretty) {
      block = has_block_child(table_, element);
    }
    if (open_count_ == open_.size()) open_.resize(open_.size() * 2 + 64);
    open_[open_count_++] = {element, block};
    if (as_written) as_written_from_ = open_count_;
  }

  // Whether the walk is inside an element written as it stands: no
  // indentation, no line ends, and every text written.
  bool inside_as_written() const { return open_count_ >= as_written_from_; }

  // Writes a node, or an element's start tag when it has children, in which
  // case the element is left open and true returned.
  bool write_opening(NodeIndex index, std::int32_t depth) {
    const NodeRecord& record = table_[index];
    prefetch_pages_ahead(record, 1);
    switch (record.kind) {
      case kElement:
        return write_start_tag(index, depth);
      case kText: {
        // Reformatting drops the white space of element-only content, the
        // only text met outside elements written as they stand.
        if constexpr (kReformat) {
          if (open_count_ != 0 && !inside_as_written()) return false;
        }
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
    open_element(index);
    if (open_[open_count_ - 1].block) end_line();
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

  // `element` has just been popped.
  void write_end_tag(const OpenElement& element, std::int32_t depth) {
    if (element.block) indent(depth);
    out_.append("</", 2);
    append_slice(out_, node_name(table_[element.index]));
    out_ += '>';
    if constexpr (kReformat) {
      if (open_count_ < as_written_from_) as_written_from_ = kNoneAsWritten;
    }
    end_line();
  }

  void indent(std::int32_t depth) {
    if constexpr (kPretty) {
      if (kReformat && inside_as_written()) return;
      writer_.write_indent(out_, depth);
    }
  }

  void end_line() {
    if constexpr (kPretty) {
      if (kReformat && inside_as_written()) return;
      out_ += '\n';
    }
  }

  const XmlWriter& writer_;
  const WriteOptions& options_;
  const NodeTable& table_;
  OutputText& out_;
  PollSchedule poll_;
  // Open elements, innermost last; grown by hand so that pushing stays a
  // store in the common case.
  std::vector<OpenElement> open_;
  std::size_t open_count_ = 0;
  // When reformatting: open_count_ just after the outermost open element
  // written as it stands was pushed.
  std::size_t as_written_from_ = kNoneAsWritten;
};

// Runs `write` with the walk the options select.
template <typename Write>
void with_walk(const XmlWriter& writer, const NodeTable& table, OutputText& out, Write write) {
  const WriteOptions& options = writer.options();
  if (options.reformat) {
    if (options.pretty) {
      SubtreeWalk<true, true> walk(writer, table, out);
      write(walk);
    } else {
      SubtreeWalk<false, true> walk(writer, table, out);
      write(walk);
    }
  } else if (options.pretty) {
    SubtreeWalk<true, false> walk(writer, table, out);
    write(walk);
  } else {
    SubtreeWalk<false, false> walk(writer, table, out);
    write(walk);
  }
}

}  // namespace

void XmlWriter::write_node(const NodeTable& table, NodeIndex index, OutputText& out,
                           std::int32_t depth) const {
  with_walk(*this, table, out, [&](auto& walk) { walk.run(index, depth); });
}

void XmlWriter::write_before_cut(const NodeTable& table, NodeIndex start, const WriteCut& cut,
                                 OutputText& out) const {
  with_walk(*this, table, out, [&](auto& walk) { walk.run(start, 0, cut.at); });
}

void XmlWriter::write_from_cut(const NodeTable& table, const WriteCut& cut,
                               OutputText& out) const {
  with_walk(*this, table, out, [&](auto& walk) { walk.resume(cut, 0); });
}

}  // namespace brindlex
