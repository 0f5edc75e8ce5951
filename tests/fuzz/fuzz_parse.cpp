// Fuzz target: the parser, then every way of reading what it built.
//
// Any byte string is shredded; the table must pass every structural check;
// then every record is read through the accessors, the document is written
// once in each layout, plain and reformatted, a write cut in two must join
// to the uncut write, and reformatting reformatted output must change
// nothing.
// Work that grows with more than the size of the input (string values and
// subtree writes of single records, attribute lookups by name) is done for a
// bounded sample, so one unit costs time linear in its input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/document.h"
#include "document/shred.h"
#include "fuzz_sample.h"
#include "serialize/write_cut.h"
#include "serialize/write_options.h"
#include "serialize/xml_writer.h"
#include "table_invariants.h"

namespace {

using namespace brindlex;

// Records whose string value and subtree are written on their own.
constexpr NodeIndex kSampledRecords = 4;
// Attributes of one element looked up by name: each lookup walks the list.
constexpr int kLookupsPerElement = 4;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

std::size_t look_up_attributes(const NodeTable& table, NodeIndex element) {
  std::size_t sum = 0;
  int lookups = 0;
  for (NodeIndex a = table[element].first_attr; a != 0 && lookups < kLookupsPerElement;
       a = table[a].next_sibling, ++lookups) {
    Slice name = node_name(table[a]);
    Slice value = attribute_value(table, element, name.data, name.size);
    sum += fuzz::fold(value.data, value.size);
  }
  return sum + attribute_value(table, element, "", 0).size;
}

std::size_t read_every_record(const NodeTable& table) {
  std::size_t sum = 0;
  for (NodeIndex i = 1; i < table.count; ++i) {
    Slice name = node_name(table[i]);
    Slice value = node_value(table, i);
    sum += fuzz::fold(name.data, name.size) + fuzz::fold(value.data, value.size);
    if (table[i].kind == kElement) sum += look_up_attributes(table, i);
  }
  // The document record's string value walks the whole table once.
  sum += string_value(table, 1).size();
  return sum;
}

// Pretty output grows with size times depth, so only records whose subtree
// is a small share of the table are also written pretty: the sample then
// writes less than the whole document does.
std::size_t read_and_write_sample(const NodeTable& table) {
  std::size_t sum = 0;
  for (NodeIndex i : fuzz::spread_sample(2, table.count, kSampledRecords)) {
    sum += string_value(table, i).size();
    const bool small = subtree_end(table, i) - i <= table.count / kSampledRecords;
    for (bool pretty : {false, true}) {
      if (pretty && !small) break;
      XmlWriter writer(element_write_options(pretty));
      OutputText subtree, node;
      writer.write_subtree(table, i, subtree);
      writer.write_node(table, i, node, 1);
      sum += subtree.size() + node.size();
    }
  }
  return sum;
}

// The writer that runs on two threads writes the halves of a cut: joined,
// they must be the uncut text.
void check_write_cut(const NodeTable& table, const WriteCut& cut, const XmlWriter& writer,
                     const OutputText& whole) {
  OutputText halves;
  writer.write_prolog(table, halves);
  writer.write_before_cut(table, table.root_index, cut, halves);
  writer.write_from_cut(table, cut, halves);
  writer.write_epilog(table, halves);
  if (halves.size() != whole.size() || !same_bytes(halves.data(), whole.data(), whole.size())) {
    fail("write cut", "halves cut at record " + std::to_string(cut.at) + " differ from the whole");
  }
}

// Reformatted output, parsed and reformatted again, must not change.
void check_reformat_is_stable(const XmlWriter& writer, const OutputText& out) {
  const NodeTable again = shred(out.data() ? out.data() : "", out.size());
  OutputText second;
  writer.write_document(again, second);
  if (second.size() != out.size() || !same_bytes(second.data(), out.data(), out.size())) {
    fail("reformat", "reformatting reformatted output changed it: " + out.to_string());
  }
}

// In each layout, plain and reformatted.
std::size_t write_document(const NodeTable& table) {
  const WriteCut cut = find_write_cut(table, table.root_index);
  std::size_t total = 0;
  for (bool reformat : {false, true}) {
    for (bool pretty : {true, false}) {
      WriteOptions options = document_write_options(pretty);
      options.reformat = reformat;
      XmlWriter writer(options);
      OutputText out;
      writer.write_document(table, out);
      if (cut.at != 0) check_write_cut(table, cut, writer, out);
      if (reformat) check_reformat_is_stable(writer, out);
      total += out.size();
    }
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  NodeTable table = shred(text, size);
  std::string problems = testing::table_problems(table, size);
  if (!problems.empty()) fail("unsound table", problems);
  volatile std::size_t sink = read_every_record(table) + write_document(table);
  sink = sink + read_and_write_sample(table) + element_count(table);
  (void)sink;
  return 0;
}
