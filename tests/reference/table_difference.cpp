/*
 * Compares two node tables and describes the first mismatch as text, with the empty string meaning
 * that none was found. The record count, root and subtree flag are checked first, then the records
 * in index order, then the long values and the text buffer size. Each check returns at once, so
 * later differences stay unreported.
 */
#include "table_difference.h"



namespace brindlex::testing {
namespace {

// Wide signed parameters take the unsigned record fields as well as the -1 that stands for a null
// name; field(7, "kind", 1, 2) gives "record 7 kind: 1, want 2".
std::string field(NodeIndex i, const char* name, long long got, long long want) {
  return "record " + std::to_string(i) + " " + name + ": " + std::to_string(got) + ", want " +
         std::to_string(want);
}

// A null name becomes -1, which keeps it distinct from a name at offset 0.
std::string record_difference(NodeIndex i, const NodeRecord& a, const NodeRecord& b, const NodeTable& got,
                              const NodeTable& want) {
  // Names point into the source: compared as offsets, so that two tables
  // over copies of one text compare equal too.
  const long long a_name = a.name_ptr ? a.name_ptr - got.source : -1;
  const long long b_name = b.name_ptr ? b.name_ptr - want.source : -1;
  if (a.kind != b.kind) return field(i, "kind", a.kind, b.kind);
  if (a_name != b_name) return field(i, "name offset", a_name, b_name);
  if (a.name_len != b.name_len) return field(i, "name_len", a.name_len, b.name_len);
  if (a.first_child != b.first_child) return field(i, "first_child", a.first_child, b.first_child);
  if (a.next_sibling != b.next_sibling) return field(i, "next_sibling", a.next_sibling, b.next_sibling);
  if (a.first_attr != b.first_attr) return field(i, "first_attr", a.first_attr, b.first_attr);
  if (a.value_offset != b.value_offset) return field(i, "value_offset", a.value_offset, b.value_offset);
  if (a.value_len != b.value_len) return field(i, "value_len", a.value_len, b.value_len);
  if (a.flags != b.flags) return field(i, "flags", a.flags, b.flags);
  return {};
}

}  // namespace

std::string table_difference(const NodeTable& got, const NodeTable& want) {
  // Equal counts let the record loop index both tables with got.count as its only bound.
  if (got.count != want.count) {
    return "record count " + std::to_string(got.count) + ", want " + std::to_string(want.count);
  }
  // The root index belongs to the table, so the 0 here is only a placeholder and the message reads
  // "record 0 root_index".
  if (got.root_index != want.root_index) return field(0, "root_index", got.root_index, want.root_index);
  if (got.contiguous_subtrees != want.contiguous_subtrees) return "contiguous_subtrees differs";
  for (NodeIndex i = 0; i < got.count; ++i) {
    std::string d = record_difference(i, got.nodes[i], want.nodes[i], got, want);
    if (!d.empty()) return d;
  }
  // value_len saturates, so two long values of different lengths can agree in their records; their
  // full lengths are compared here.
  if (got.long_values.size() != want.long_values.size()) {
    return "long values " + std::to_string(got.long_values.size()) + ", want " +
           std::to_string(want.long_values.size());
  }
  for (std::size_t k = 0; k < got.long_values.size(); ++k) {
    const LongValue& a = got.long_values[k];
    const LongValue& b = want.long_values[k];
    if (a.index != b.index || a.length != b.length) {
      return "long value " + std::to_string(k) + ": record " + std::to_string(a.index) + " length " +
             std::to_string(a.length) + ", want record " + std::to_string(b.index) + " length " +
             std::to_string(b.length);
    }
  }
  if (got.text_buffer.size() != want.text_buffer.size()) return "text buffers differ in size";
  return {};
}

}  // namespace brindlex::testing
