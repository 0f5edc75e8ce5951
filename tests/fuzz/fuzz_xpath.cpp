// Fuzz target: query texts through every entry point, and the strict
// checker over the same text.
//
// The input is a query, optionally followed by a separator byte (0x00) and a
// document. The query runs against a fixed document and against the one
// from the input (when there is one) the way the Python layer runs it:
// run_query from the root element (Document.xpath), node_string of the first
// result (Document.xpath_string), and run_element_query from every element
// (Element.xpath) from a few elements spread over the document.
//
// A single path keeps duplicates, so every step that can reach one node from
// several context nodes (a parent step "..", "//", or an axis named with
// "::") can multiply the size of the working list: a few such steps over a
// small document already make lists of millions of entries. A path inside
// a predicate runs once per candidate, so a fan-out step there weighs
// double: "//a[.//a]" counts 3 (quadratic on a deep chain, as it is bound
// to be), "//a[.//a[.//a]]" 5. Queries weighing more than kMaxFanOutSteps
// are skipped so that units stay fast.
// Comparisons of two node-sets compare the string value of every pair, and
// the string value of an element covers its whole subtree, so one predicate
// over deeply nested elements costs the cube of their number: documents of
// more than kMaxDocumentRecords records, or whose subtrees hold more than
// kMaxSubtreeRecords records added up (what the string values of all their
// nodes cost together), are not queried either.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "document/shred.h"
#include "fuzz_sample.h"
#include "xpath/query.h"
#include "xpath/query_check.h"
#include "xpath/value.h"

namespace {

using namespace brindlex;

constexpr char kFixedDocument[] =
    "<?xml version='1.0'?>\n"
    "<catalog xmlns:x='urn:x' version='2'>\n"
    "  <item id='i1' category='books'><title>Book</title><price>12.5</price></item>\n"
    "  <item id='i2' category='maps'><title lang='en'>Map &amp; guide</title><price>7</price>"
    "<x:note>old</x:note></item>\n"
    "  <!-- a comment --><empty/><![CDATA[raw]]>\n"
    "  <item id='i3'><title/><price>-0</price><price>NaN</price>tail</item>\n"
    "</catalog>\n";

// Element queries run from at most this many elements of one document, so a
// large document cannot make one unit slow: each run costs as much as the
// document query.
constexpr std::size_t kMaxElementContexts = 3;
// Records looked at when choosing those elements.
constexpr NodeIndex kContextCandidates = 16;

constexpr int kMaxFanOutSteps = 3;

constexpr std::uint64_t kMaxDocumentRecords = 128;
constexpr std::uint64_t kMaxSubtreeRecords = 1024;

bool small_enough(const NodeTable& table) {
  if (table.count > kMaxDocumentRecords) return false;
  std::uint64_t total = 0;
  for (NodeIndex i = 2; i < table.count && total <= kMaxSubtreeRecords; ++i) {
    total += subtree_end(table, i) - i;
  }
  return total <= kMaxSubtreeRecords;
}

int count_fan_out_steps(std::string_view query) {
  int count = 0;
  int brackets = 0;
  for (std::size_t i = 0; i + 1 < query.size(); ++i) {
    if (query[i] == '[') ++brackets;
    if (query[i] == ']' && brackets > 0) --brackets;
    std::string_view pair = query.substr(i, 2);
    if (pair == ".." || pair == "//" || pair == "::") {
      count += brackets > 0 ? 2 : 1;
      ++i;  // a pair is counted once, as a search for it would
    }
  }
  return count;
}

void run_all_entry_points(const NodeTable& table, std::string_view query) {
  volatile std::size_t sink = 0;
  xpath::NodeList found = xpath::run_query(table, xpath::NodeList{table.root_index}, query);
  sink = sink + found.size();
  if (!found.empty()) sink = sink + xpath::node_string(table, found.front()).size();
  std::size_t contexts = 0;
  for (NodeIndex i : fuzz::spread_sample(2, table.count, kContextCandidates)) {
    if (table[i].kind != kElement) continue;
    sink = sink + xpath::run_element_query(table, i, query).size();
    if (++contexts == kMaxElementContexts) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const void* separator = std::memchr(text, '\0', size);
  std::size_t query_size = separator ? static_cast<const char*>(separator) - text : size;
  std::string_view query(text, query_size);
  // The checker only parses: it runs on every query, however it would fan out.
  xpath::QueryProblem problem = xpath::check_query(query);
  if (problem.kind != xpath::IssueKind::None && problem.position > query.size()) __builtin_trap();
  if (count_fan_out_steps(query) > kMaxFanOutSteps) return -1;

  static const NodeTable fixed = shred(kFixedDocument, sizeof kFixedDocument - 1);
  run_all_entry_points(fixed, query);

  if (separator != nullptr) {
    // A copy of exactly its own size, so reads past its end are caught.
    std::vector<char> document(text + query_size + 1, text + size);
    NodeTable table = shred(document.data(), document.size());
    if (!small_enough(table)) return -1;
    run_all_entry_points(table, query);
  }
  return 0;
}
