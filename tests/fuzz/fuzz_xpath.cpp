// Fuzz target: query texts through every entry point, and the strict
// checker over the same text.
//
// The input is a query, optionally followed by a separator byte (0x00) and a
// document. The query runs against a fixed document and against the one
// from the input (when there is one) the way the Python layer runs it: as a
// query for nodes (run_query) from the document's context node, the string
// of its first node, and as an expression of any type (evaluate_query); then
// from a few nodes of any kind spread over the document. The checks:
// - the checker, the parser and run_query agree on whether and where the
//   text is refused, and the position lies within the text;
// - every node-set is strictly ascending (document order, no repeats) and
//   names real records;
// - a number's text reads back as the same number.
//
// Node-sets hold each node once, so a step costs at most the table's size
// per context node; a path inside a predicate runs once per candidate, so a
// step that can reach many nodes ("..", "//", or an axis named with "::")
// weighs double there: "//a[.//a]" counts 3. Queries weighing more than
// kMaxFanOutSteps are skipped so that units stay fast. Comparisons of two
// node-sets read the string value of every node, and the string value of an
// element covers its whole subtree: documents of more than
// kMaxDocumentRecords records, or whose subtrees hold more than
// kMaxSubtreeRecords records added up, are not queried either.
#include <cmath>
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
    "<catalog xmlns:x='urn:x' version='2' xml:lang='en'>\n"
    "  <item id='i1' category='books'><title>Book</title><price>12.5</price></item>\n"
    "  <item id='i2' category='maps'><title lang='en'>Map &amp; guide</title><price>7</price>"
    "<x:note>old</x:note></item>\n"
    "  <empty/><![CDATA[raw]]>\n"
    "  <item id='i3'><title/><price>-0</price><price>NaN</price>tail</item>\n"
    "</catalog>\n";

// Queries run from at most this many nodes of one document besides its
// context node, so a large document cannot make one unit slow.
constexpr std::size_t kMaxContexts = 4;
// Records looked at when choosing those nodes.
constexpr NodeIndex kContextCandidates = 16;

constexpr int kMaxFanOutSteps = 3;

constexpr std::uint64_t kMaxDocumentRecords = 128;
constexpr std::uint64_t kMaxSubtreeRecords = 1024;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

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

void check_node_set(const NodeTable& table, const xpath::NodeList& nodes) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    check(nodes[i] != 0 && nodes[i] < table.count);
    check(i == 0 || nodes[i - 1] < nodes[i]);
  }
}

// The query from `context`: as run_query runs it when it yields nodes, as
// evaluate_query does otherwise. A variable, which no caller gives here,
// stops evaluation with EvaluationError.
void run_from(const NodeTable& table, const xpath::ParsedQuery& parsed, bool for_nodes,
              std::string_view query, NodeIndex context) {
  volatile std::size_t sink = 0;
  try {
    if (for_nodes) {
      const xpath::NodeList found = xpath::run_query(table, context, query);
      check_node_set(table, found);
      if (!found.empty()) sink = sink + xpath::node_string(table, found.front()).size();
      return;
    }
    xpath::QueryContext ctx(table);
    const xpath::XPathValue value = xpath::evaluate_query(ctx, *parsed.root, context);
    const std::string text = xpath::to_string(value, table);
    sink = sink + text.size();
    if (value.kind() == xpath::kNodeSet) check_node_set(table, value.nodes());
    if (value.kind() == xpath::kNumber) {
      const double x = value.number(), back = xpath::string_to_number(text.data(), text.size());
      check(std::isnan(x) ? text == "NaN" : std::isinf(x) ? std::isnan(back) : back == x);
    }
  } catch (const xpath::EvaluationError&) {
  }
}

void run_all_entry_points(const NodeTable& table, const xpath::ParsedQuery& parsed, std::string_view query) {
  const bool for_nodes = xpath::node_query_problem(parsed).kind == xpath::IssueKind::None;
  run_from(table, parsed, for_nodes, query, xpath::document_context(table));
  if (!for_nodes) {
    // Refused as a query for nodes, at the same place the checker names.
    bool refused = false;
    try {
      xpath::run_query(table, xpath::document_context(table), query);
    } catch (const xpath::SyntaxError& error) {
      refused = error.problem.kind == xpath::node_query_problem(parsed).kind;
    }
    check(refused);
  }
  std::size_t contexts = 0;
  for (NodeIndex i : fuzz::spread_sample(1, table.count, kContextCandidates)) {
    run_from(table, parsed, for_nodes, query, i);
    if (++contexts == kMaxContexts) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const void* separator = std::memchr(text, '\0', size);
  std::size_t query_size = separator ? static_cast<const char*>(separator) - text : size;
  // A copy of exactly its own size, so reads past its end are caught.
  const std::vector<char> query_bytes(text, text + query_size);
  const std::string_view query(query_bytes.data(), query_bytes.size());
  // The checker only parses: it runs on every query, however it would fan out.
  const xpath::QueryProblem problem = xpath::check_query(query);
  const xpath::ParsedQuery parsed = xpath::parse_query(query);
  check(problem.kind == parsed.problem.kind && problem.position == parsed.problem.position);
  check((parsed.root == nullptr) == (problem.kind != xpath::IssueKind::None));
  check(problem.position <= query.size());
  if (parsed.root == nullptr) {
    static const NodeTable empty = shred("<r/>", 4);
    try {
      xpath::run_query(empty, xpath::document_context(empty), query);
      check(false);
    } catch (const xpath::SyntaxError& error) {
      check(error.problem.kind == problem.kind && error.problem.position == problem.position);
    }
    return 0;
  }
  if (count_fan_out_steps(query) > kMaxFanOutSteps) return -1;

  static const NodeTable fixed = shred(kFixedDocument, sizeof kFixedDocument - 1);
  run_all_entry_points(fixed, parsed, query);

  if (separator != nullptr) {
    std::vector<char> document(text + query_size + 1, text + size);
    NodeTable table = shred(document.data(), document.size());
    if (!small_enough(table)) return -1;
    run_all_entry_points(table, parsed, query);
  }
  return 0;
}
