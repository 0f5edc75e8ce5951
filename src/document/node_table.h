// The flat document: one array of 32-byte node records plus the text they
// point into. Index 0 is the null record, index 1 the document record, real
// nodes start at 2, and ascending indices are document order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "document/raw_memory.h"
#include "document/same_bytes.h"

namespace brindlex {

using NodeIndex = std::uint32_t;

enum NodeKind : std::uint8_t {
  kDocument = 0,
  kElement = 1,
  kText = 2,
  kComment = 3,
  kCData = 4,
  kProcessingInstruction = 5,
  kAttribute = 6,
};

// Text runs and CDATA sections: character data, whose value is the node's
// own string value and which text() selects.
inline bool is_character_data(std::uint8_t kind) { return kind == kText || kind == kCData; }

// Comments and processing instructions: their value (a comment's content,
// an instruction's data) is their own string value, but no part of the
// string value of the element holding them.
inline bool is_comment_or_instruction(std::uint8_t kind) {
  return kind == kComment || kind == kProcessingInstruction;
}

// Bit 0 of NodeRecord::flags: the value lies in the table's text_buffer
// rather than in the source text.
constexpr std::uint8_t kValueInBuffer = 0x01;

// value_len saturates here; the full length of such a value is kept in the
// table's long_values side table.
constexpr std::uint16_t kSaturatedLength = 0xFFFF;

struct NodeRecord {
  const char* name_ptr;
  std::uint32_t name_len;
  NodeIndex first_child;
  NodeIndex next_sibling;
  NodeIndex first_attr;
  std::uint32_t value_offset;
  std::uint16_t value_len;
  std::uint8_t kind;
  std::uint8_t flags;
};
static_assert(sizeof(NodeRecord) == 32, "a node record must stay 32 bytes");

// A non-owning view of bytes.
struct Slice {
  const char* data = nullptr;
  std::size_t size = 0;

  std::string to_string() const { return data ? std::string(data, size) : std::string(); }
  bool equals(const char* other, std::size_t other_size) const {
    return size == other_size && same_bytes(data, other, size);
  }
};

// Full length of a value whose record says kSaturatedLength.
struct LongValue {
  NodeIndex index;
  std::uint32_t length;
};

struct NodeTable {
  NodeRecord* nodes = nullptr;
  std::uint64_t count = 0;
  std::uint64_t capacity = 0;
  ByteBuffer text_buffer;
  const char* source = nullptr;
  NodeIndex root_index = 0;
  // Set by the parser: every subtree occupies one contiguous run of indices
  // (an element, its attributes, then its content), so document order is
  // index order. Tables assembled by hand make no such promise.
  bool contiguous_subtrees = false;
  // Sorted by index: appended in parse order.
  std::vector<LongValue> long_values;
  // Parent of every record, built on first use by parent_index(); the table
  // is immutable, so it never goes stale. Callers serialise access (the
  // Python layer holds the interpreter lock).
  mutable std::vector<NodeIndex> parents;

  NodeTable() = default;
  ~NodeTable();
  NodeTable(const NodeTable&) = delete;
  NodeTable& operator=(const NodeTable&) = delete;
  NodeTable(NodeTable&& other) noexcept;
  NodeTable& operator=(NodeTable&& other) noexcept;

  const NodeRecord& operator[](NodeIndex i) const { return nodes[i]; }
};

// Largest source text a table can address with its 32-bit offsets.
constexpr std::uint64_t kMaxSourceBytes = 0xFFFFFFFFull;

// Throws SourceTooLarge when `bytes` exceeds kMaxSourceBytes.
void check_source_size(std::uint64_t bytes);

inline Slice node_name(const NodeRecord& record) { return {record.name_ptr, record.name_len}; }
// The real length of a value whose record says kSaturatedLength.
std::size_t full_value_length(const NodeTable& table, NodeIndex index);
inline Slice node_value(const NodeTable& table, NodeIndex index) {
  const NodeRecord& record = table.nodes[index];
  if (record.value_len == 0) return {};
  std::size_t length = record.value_len;
  if (length == kSaturatedLength) length = full_value_length(table, index);
  const char* base = (record.flags & kValueInBuffer) ? table.text_buffer.data() : table.source;
  return {base + record.value_offset, length};
}
Slice attribute_value(const NodeTable& table, NodeIndex element, const char* name,
                      std::size_t name_len);
std::string string_value(const NodeTable& table, NodeIndex index);
// Appends what string_value returns to `out`, so that a caller can keep one
// buffer for many values.
void append_string_value(const NodeTable& table, NodeIndex index, std::string& out);

// The string value of `index` where it already lies, when it is one run: a
// text, CDATA, comment or processing instruction record's value, or that of
// an element holding nothing or a single text or CDATA run (most elements).
// False for anything else, whose string value string_value() gathers into a
// copy.
inline bool string_value_in_place(const NodeTable& table, NodeIndex index, Slice& value) {
  const NodeRecord& record = table.nodes[index];
  if (is_character_data(record.kind) || is_comment_or_instruction(record.kind)) {
    value = node_value(table, index);
    return true;
  }
  if (record.kind != kElement) return false;
  const NodeIndex only = record.first_child;
  if (only == 0) {
    value = Slice{};
    return true;
  }
  if (!is_character_data(table.nodes[only].kind) || table.nodes[only].next_sibling != 0) return false;
  value = node_value(table, only);
  return true;
}

// Parent of each record: the element or document record whose child list
// holds it, or 0 (attributes, the document record and the null record).
const std::vector<NodeIndex>& parent_index(const NodeTable& table);
inline NodeIndex find_parent(const NodeTable& table, NodeIndex index) {
  return parent_index(table)[index];
}

// One past the last record of the subtree of `index` (its attributes and
// content). Only for tables with contiguous_subtrees.
NodeIndex subtree_end(const NodeTable& table, NodeIndex index);

}  // namespace brindlex
