// Fuzz target: the parser, then every way of reading what it built.
//
// Any byte string is shredded; the table must pass every structural check;
// then every accessor reads every record, the writer writes the document and
// every record's subtree in both layouts (within an output budget), and the elements are counted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/document.h"
#include "document/shred.h"
#include "serialize/write_options.h"
#include "serialize/xml_writer.h"
#include "table_invariants.h"

namespace {

using namespace brindlex;

// Folds bytes into a value the optimiser cannot drop, so every byte a slice
// claims is really read (and checked by AddressSanitizer).
std::size_t fold(const char* data, std::size_t size) {
  std::size_t sum = size;
  for (std::size_t i = 0; i < size; ++i) sum += static_cast<unsigned char>(data[i]);
  return sum;
}

std::size_t read_every_record(const NodeTable& table) {
  std::size_t sum = 0;
  for (NodeIndex i = 1; i < table.count; ++i) {
    Slice name = node_name(table[i]);
    Slice value = node_value(table, i);
    std::string text = string_value(table, i);
    sum += fold(name.data, name.size) + fold(value.data, value.size) + text.size();
    if (table[i].kind != kElement) continue;
    for (NodeIndex a = table[i].first_attr; a != 0; a = table[a].next_sibling) {
      Slice attr_name = node_name(table[a]);
      Slice attr_value = attribute_value(table, i, attr_name.data, attr_name.size);
      sum += fold(attr_value.data, attr_value.size);
    }
  }
  return sum;
}

// Pretty output of one subtree grows with its size times its depth, so the
// writes of single records stop once this much has been written for one input.
constexpr std::size_t kPerRecordOutputBudget = 256u << 10;

std::size_t write_everything(const NodeTable& table) {
  std::size_t total = 0;
  for (bool pretty : {true, false}) {
    std::string out;
    XmlWriter(document_write_options(pretty)).write_document(table, out);
    total += out.size();
    XmlWriter subtree_writer(element_write_options(pretty));
    std::size_t written = 0;
    for (NodeIndex i = 1; i < table.count && written < kPerRecordOutputBudget; ++i) {
      out.clear();
      subtree_writer.write_subtree(table, i, out);
      written += out.size();
      out.clear();
      subtree_writer.write_node(table, i, out, 1);
      written += out.size();
    }
    total += written;
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  NodeTable table = shred(text, size);
  std::string problems = testing::table_problems(table, size);
  if (!problems.empty()) {
    std::fprintf(stderr, "unsound table: %s\n", problems.c_str());
    std::abort();
  }
  volatile std::size_t sink = read_every_record(table) + write_everything(table);
  sink = sink + element_count(table);
  (void)sink;
  return 0;
}
