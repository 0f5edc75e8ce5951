// Writes a node table, or the subtree of one node, back as XML text.
//
// Layout is compact (nothing added) or pretty: every element, comment and
// processing instruction written at block level is indented by its depth
// and ends with a line feed. Text is never indented or trimmed, so
// whitespace that was already in the document stays in the output, unless
// the options ask to reformat (see WriteOptions::reformat).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "document/node_table.h"
#include "poll/poll_hook.h"
#include "serialize/output_text.h"
#include "serialize/write_cut.h"
#include "serialize/write_options.h"

namespace brindlex {

// The root element a document write writes, or 0 when there is none.
inline NodeIndex root_to_write(const NodeTable& table) {
  return table.root_index < table.count ? table.root_index : 0;
}

// About a tenth of a millisecond of writing.
constexpr std::size_t kWritePollRecords = std::size_t{1} << 13;

// Whether a write from `table` can reach its first poll: none walks more
// records than the table holds.
inline bool write_may_poll(const NodeTable& table) { return table.count >= kWritePollRecords; }

class XmlWriter {
 public:
  explicit XmlWriter(WriteOptions options);

  const WriteOptions& options() const { return options_; }

  // Calls `poll` after every kWritePollRecords records a write walks, from
  // the thread that writes; what it throws ends the write, leaving the
  // output part written. Writes of two halves at once need a writer each.
  void watch(PollHook poll) { poll_ = std::move(poll); }
  const PollHook& poll() const { return poll_; }

  // write_prolog, the root element's subtree, then write_epilog. Text and
  // elements outside the root element are not written.
  void write_document(const NodeTable& table, OutputText& out) const;

  // The declaration alone, when enabled.
  void write_declaration(OutputText& out) const;

  // What a document holds before its root element: the declaration (when
  // enabled), then the top-level comments and processing instructions that
  // come before the root element (all of them when there is none).
  void write_prolog(const NodeTable& table, OutputText& out) const;

  // The top-level comments and processing instructions after the root
  // element.
  void write_epilog(const NodeTable& table, OutputText& out) const;

  // The subtree of one node at depth 0, without declaration, into an output
  // reserved for the whole subtree.
  void write_subtree(const NodeTable& table, NodeIndex index, OutputText& out) const;

  // The two halves of write_node(table, start, out, 0) cut at `cut`: all
  // that comes before `cut.at`, and all from it on.
  void write_before_cut(const NodeTable& table, NodeIndex start, const WriteCut& cut,
                        OutputText& out) const;
  void write_from_cut(const NodeTable& table, const WriteCut& cut, OutputText& out) const;

  // One node by its kind. `depth` counts element levels below the node the
  // write started at; it only drives indentation.
  void write_node(const NodeTable& table, NodeIndex index, OutputText& out,
                  std::int32_t depth) const;

  // `indent` depth times when pretty; nothing at depth 0 or below.
  void write_indent(OutputText& out, std::int32_t depth) const;

  // The same, appended to a std::string.
  void write_document(const NodeTable& table, std::string& out) const;
  void write_subtree(const NodeTable& table, NodeIndex index, std::string& out) const;
  void write_node(const NodeTable& table, NodeIndex index, std::string& out,
                  std::int32_t depth) const;
  void write_indent(std::string& out, std::int32_t depth) const;

 private:
  void end_line(OutputText& out) const;
  // The top-level comments and processing instructions of [first, stop).
  void write_comments_and_instructions(const NodeTable& table, NodeIndex first, NodeIndex stop,
                             OutputText& out) const;

  WriteOptions options_;
  PollHook poll_;
  // `indent` repeated, so that deep lines are indented in a few appends.
  std::string indent_run_;
};

}  // namespace brindlex
