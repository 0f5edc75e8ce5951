// Fuzz target: queries built from the XPath 1.0 grammar over documents
// built from a small XML grammar, each result checked against a slower
// answer.
//
// The input bytes are read as a stream of choices: which element, attribute
// or text comes next in the document; which expression, path, step, axis,
// node test, predicate, function or operator comes next in a query. Every
// query is written to be read to its end, so mutations explore evaluation
// instead of parse errors. The checks:
// - the checker accepts every query built, and every node-set is strictly
//   ascending (document order, no repeats) and within the table;
// - a union equals its branches' node-sets merged;
// - a node-set filtered by boolean(E) and by not(E) splits in two;
// - count(Q) equals the size of Q's node-set, (Q)[1] and (Q)[last()] are its
//   first and last nodes;
// - a comparison evaluated in place equals compare_values on the values of
//   its two sides;
// - //name, //@id, //text(), and the descendant, ancestor, parent,
//   following and preceding axes from an element equal plain walks of the
//   table; on the reverse axes position 1 is the nearest node.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "document/shred.h"
#include "xpath/query.h"
#include "xpath/query_check.h"

namespace {

using namespace brindlex;
using xpath::NodeList;

// Bounds that keep one unit fast: every step that can reach a node from
// several context nodes costs up to the table's size per context node, and
// every predicate holding a path runs it once per candidate.
constexpr int kMaxElements = 24;
constexpr int kMaxDepth = 5;
constexpr int kMaxExprDepth = 3;
constexpr int kMaxFanOutSteps = 2;

constexpr const char* kElementNames[] = {"a", "b", "c", "p:q"};
constexpr const char* kAttributeNames[] = {"id", "x", "p:r"};
constexpr const char* kValues[] = {"1", "2", "abc", "", "1.5", " 2 ", "-0", "a b"};
constexpr const char* kAxes[] = {"child", "descendant", "descendant-or-self", "parent", "self",
                                 "attribute", "ancestor", "ancestor-or-self", "following-sibling",
                                 "preceding-sibling", "following", "preceding"};
// Axes that can list one node for several context nodes.
bool fans_out(std::string_view axis) { return axis != "child" && axis != "self" && axis != "attribute"; }
constexpr const char* kNodeTests[] = {"*", "node()", "text()", "comment()", "processing-instruction()",
                                      "processing-instruction('t')", "a", "b", "p:q", "p:*", "id", "x"};
constexpr const char* kNumbers[] = {"0", "1", "2", "3", "1.5", "0.5", "10", ".5", "-1", "4294967297"};
constexpr const char* kStrings[] = {"'1'", "\"abc\"", "''", "'a b'", "\"2\"", "'p:q'", "' 1.5 '"};
constexpr const char* kOperators[] = {" or ", " and ", " = ", " != ", " < ", " <= ", " > ",
                                      " >= ", " + ", " - ", " * ", " div ", " mod "};
// Blanks may stand between any two tokens; these go where a token of
// punctuation stands on one side.
constexpr const char* kGaps[] = {"", "", "", " ", "\n", "\t "};

struct Comparison {
  const char* text;
  xpath::BinaryOp op;
};
constexpr Comparison kComparisons[] = {{" = ", xpath::BinaryOp::Eq}, {" != ", xpath::BinaryOp::Ne},
                                       {" < ", xpath::BinaryOp::Lt}, {" <= ", xpath::BinaryOp::Le},
                                       {" > ", xpath::BinaryOp::Gt}, {" >= ", xpath::BinaryOp::Ge}};

struct Function {
  const char* name;
  int min_args;
  int max_args;
  bool nodes_first;  // the first argument must be a node-set
};
// The whole library with its arities (concat taking at most four).
constexpr Function kFunctions[] = {
    {"last", 0, 0, false},           {"position", 0, 0, false},       {"count", 1, 1, true},
    {"id", 1, 1, false},             {"local-name", 0, 1, true},      {"namespace-uri", 0, 1, true},
    {"name", 0, 1, true},            {"string", 0, 1, false},         {"concat", 2, 4, false},
    {"starts-with", 2, 2, false},    {"ends-with", 2, 2, false},      {"contains", 2, 2, false},
    {"substring-before", 2, 2, false}, {"substring-after", 2, 2, false}, {"substring", 2, 3, false},
    {"string-length", 0, 1, false},  {"normalize-space", 0, 1, false}, {"translate", 3, 3, false},
    {"boolean", 1, 1, false},        {"not", 1, 1, false},            {"true", 0, 0, false},
    {"false", 0, 0, false},          {"lang", 1, 1, false},           {"number", 0, 1, false},
    {"sum", 1, 1, true},             {"floor", 1, 1, false},          {"ceiling", 1, 1, false},
    {"round", 1, 1, false},          {"abs", 1, 1, false},
};

[[noreturn]] void fail(const std::string& what, const std::string& document) {
  std::fprintf(stderr, "%s\ndocument: %s\n", what.c_str(), document.c_str());
  __builtin_trap();
}

std::string list_text(const NodeList& list) {
  std::string out = "[";
  for (NodeIndex i : list) out += std::to_string(i) + " ";
  return out + "]";
}

// ---- documents ---------------------------------------------------------

class DocumentBuilder {
 public:
  explicit DocumentBuilder(FuzzedDataProvider& in) : in_(in) {}

  std::string build() {
    std::string out;
    if (in_.ConsumeBool()) out += "<?xml version='1.0'?>";
    element(out, 0);
    return out;
  }

 private:
  void element(std::string& out, int depth) {
    ++elements_;
    const std::string name = in_.PickValueInArray(kElementNames);
    out += "<" + name;
    for (int n = in_.ConsumeIntegralInRange(0, 2); n > 0; --n) {
      out += std::string(" ") + in_.PickValueInArray(kAttributeNames) + "='" +
             in_.PickValueInArray(kValues) + "'";
    }
    if (in_.ConsumeIntegralInRange(0, 7) == 0) out += in_.ConsumeBool() ? " xml:lang='en'" : " xml:lang='fr-CA'";
    const int children = depth < kMaxDepth ? in_.ConsumeIntegralInRange(0, 3) : 0;
    if (children == 0 && in_.ConsumeBool()) {
      out += "/>";
      return;
    }
    out += ">";
    for (int i = 0; i < children; ++i) {
      switch (in_.ConsumeIntegralInRange(0, 5)) {
        case 0:
        case 1:
          if (elements_ < kMaxElements) {
            element(out, depth + 1);
            break;
          }
          [[fallthrough]];
        case 2:
        case 3:
          out += in_.PickValueInArray(kValues);
          break;
        case 4:
          out += in_.ConsumeBool() ? "<!--c-->" : "<?t v?>";
          break;
        default:
          out += "<![CDATA[d]]>";
      }
    }
    out += "</" + name + ">";
  }

  FuzzedDataProvider& in_;
  int elements_ = 0;
};

// ---- queries -----------------------------------------------------------

class QueryBuilder {
 public:
  explicit QueryBuilder(FuzzedDataProvider& in) : in_(in) {}

  // An expression whose value is a node-set: a location path, a filter
  // expression (a parenthesised node-set with predicates, perhaps followed
  // by steps), a union, or id().
  std::string nodes(int depth) {
    const int choice = depth >= kMaxExprDepth ? 0 : in_.ConsumeIntegralInRange(0, 6);
    switch (choice) {
      case 1:
      case 2: {
        std::string out = "(" + gap() + nodes(depth + 1) + gap() + ")" + predicates(depth + 1);
        if (in_.ConsumeBool()) out += separator() + relative_path(depth + 1);
        return out;
      }
      case 3:
        return nodes(depth + 1) + gap() + "|" + gap() + nodes(depth + 1);
      case 4:
        return in_.ConsumeBool() ? "id(" + expr(depth + 1) + ")" : "id('1 2')";
      default:
        return path(depth);
    }
  }

  // An expression of any type.
  std::string expr(int depth) {
    const int choice = depth >= kMaxExprDepth ? in_.ConsumeIntegralInRange(0, 3)
                                              : in_.ConsumeIntegralInRange(0, 9);
    switch (choice) {
      case 0:
        return in_.PickValueInArray(kNumbers);
      case 1:
        return in_.PickValueInArray(kStrings);
      case 2:
        return in_.ConsumeBool() ? "@" + std::string(in_.PickValueInArray(kAttributeNames)) : ".";
      case 3:
        return function(depth, /*leaf_only=*/true);
      case 4:
      case 5:
        return nodes(depth + 1);
      case 6:
        return function(depth, /*leaf_only=*/false);
      case 7:
        return "-" + gap() + expr(depth + 1);
      default: {
        // Operands stand bare or grouped: bare, the operators bind by
        // precedence and comparisons chain.
        std::string left = expr(depth + 1), right = expr(depth + 1);
        // After "/" a "*" or an operator name would be read as a name test.
        if (in_.ConsumeBool() || left.back() == '/') left = "(" + left + ")";
        if (in_.ConsumeBool()) right = "(" + right + ")";
        return left + in_.PickValueInArray(kOperators) + right;
      }
    }
  }

  // A location path: relative, or absolute with a leading "/" (alone at
  // times) or "//".
  std::string path(int depth) {
    switch (in_.ConsumeIntegralInRange(0, 3)) {
      case 1:
        return in_.ConsumeIntegralInRange(0, 3) == 0 ? "/" : "/" + gap() + relative_path(depth);
      case 2:
        return (fan_out() ? "//" : "/") + gap() + relative_path(depth);
      default:
        return relative_path(depth);
    }
  }

  bool fan_out() { return fan_out_steps_ < kMaxFanOutSteps && (++fan_out_steps_, true); }

 private:
  std::string gap() { return in_.PickValueInArray(kGaps); }

  std::string separator() { return gap() + (in_.ConsumeBool() && fan_out() ? "//" : "/") + gap(); }

  std::string relative_path(int depth) {
    std::string out = step(depth);
    for (int n = in_.ConsumeIntegralInRange(0, 2); n > 0; --n) out += separator() + step(depth);
    return out;
  }

  std::string step(int depth) {
    switch (in_.ConsumeIntegralInRange(0, 9)) {
      case 1:
        return ".";  // abbreviated steps take no predicates
      case 2:
        return fan_out() ? ".." : ".";
      case 3:
        return "@" + gap() + test(/*attribute=*/true) + predicates(depth + 1);
      case 4:
      case 5:
      case 6: {
        std::string axis = in_.PickValueInArray(kAxes);
        if (fans_out(axis) && !fan_out()) axis = "self";
        return axis + gap() + "::" + gap() + test(axis == "attribute") + predicates(depth + 1);
      }
      default:
        return test(false) + predicates(depth + 1);
    }
  }

  std::string test(bool attribute) {
    if (attribute && in_.ConsumeBool()) return in_.PickValueInArray(kAttributeNames);
    return in_.PickValueInArray(kNodeTests);
  }

  std::string predicates(int depth) {
    std::string out;
    if (depth >= kMaxExprDepth) return out;
    for (int n = in_.ConsumeIntegralInRange(0, 2); n > 0; --n) {
      out += gap() + "[" + gap() + expr(depth) + gap() + "]";
    }
    return out;
  }

  std::string function(int depth, bool leaf_only) {
    const Function& f = in_.PickValueInArray(kFunctions);
    if (leaf_only && f.min_args > 0) return "true()";
    const int args = leaf_only ? 0 : in_.ConsumeIntegralInRange(f.min_args, f.max_args);
    std::string out = std::string(f.name) + gap() + "(";
    for (int i = 0; i < args; ++i) {
      out += (i ? "," + gap() : gap()) + (i == 0 && f.nodes_first ? nodes(depth + 1) : expr(depth + 1));
    }
    return out + gap() + ")";
  }

  FuzzedDataProvider& in_;
  int fan_out_steps_ = 0;
};

// ---- plain walks -------------------------------------------------------

// Every record reachable from `from` through child chains, excluding
// `from`, each before its own descendants: the descendant axis. Recursive,
// unlike the engine's walk; the documents built here are shallow.
void add_descendants(const NodeTable& table, NodeIndex from, NodeList& out) {
  for (NodeIndex c = table[from].first_child; c != 0; c = table[c].next_sibling) {
    out.push_back(c);
    add_descendants(table, c, out);
  }
}

NodeList descendants(const NodeTable& table, NodeIndex from) {
  NodeList out;
  add_descendants(table, from, out);
  return out;
}

std::vector<NodeIndex> parents_by_walk(const NodeTable& table) {
  std::vector<NodeIndex> parent(table.count, 0);
  NodeList all = descendants(table, 1);
  all.push_back(1);
  for (NodeIndex p : all) {
    for (NodeIndex c = table[p].first_child; c != 0; c = table[c].next_sibling) parent[c] = p;
  }
  return parent;
}

NodeList sorted_unique(NodeList list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

bool named(const NodeTable& table, NodeIndex i, std::string_view name) {
  return node_name(table[i]).equals(name.data(), name.size());
}

// ---- checks ------------------------------------------------------------

struct Checker {
  const NodeTable& table;
  const std::string& document;

  void expect(bool ok, const std::string& what) const {
    if (!ok) fail(what, document);
  }

  // Every query built must read; node-sets must be strictly ascending and
  // name real records.
  NodeList run(std::string_view query, NodeIndex context) const {
    const xpath::QueryProblem problem = xpath::check_query(query);
    expect(problem.kind == xpath::IssueKind::None,
           "refused " + std::string(query) + ": " + xpath::describe(problem.kind) + " at " +
               std::to_string(problem.position));
    const NodeList nodes = xpath::run_query(table, context, query);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      expect(nodes[i] != 0 && nodes[i] < table.count && (i == 0 || nodes[i - 1] < nodes[i]),
             std::string(query) + " gave " + list_text(nodes));
    }
    return nodes;
  }
  NodeList run(std::string_view query) const { return run(query, xpath::document_context(table)); }

  // The value of an expression of any type, from `context`.
  xpath::XPathValue value(const std::string& query, NodeIndex context) const {
    const xpath::ParsedQuery parsed = xpath::parse_query(query);
    expect(parsed.root != nullptr, "refused " + query + ": " + xpath::describe(parsed.problem.kind));
    if (parsed.root->type == xpath::ValueType::NodeSet) {
      return xpath::XPathValue::of_nodes(run(query, context));
    }
    xpath::QueryContext ctx(table);
    return xpath::evaluate_query(ctx, *parsed.root, context);
  }

  void union_of(const std::vector<std::string>& branches) const {
    std::string query;
    NodeList merged;
    for (const std::string& branch : branches) {
      query += (query.empty() ? "" : " | ") + branch;
      NodeList part = run(branch);
      merged.insert(merged.end(), part.begin(), part.end());
    }
    const NodeList got = run(query);
    expect(got == sorted_unique(merged),
           "union " + query + " gave " + list_text(got) + ", branches " + list_text(merged));
  }

  void split_by(const std::string& nodes, const std::string& condition) const {
    const NodeList all = run(nodes);
    const NodeList kept = run("(" + nodes + ")[boolean(" + condition + ")]");
    const NodeList dropped = run("(" + nodes + ")[not(" + condition + ")]");
    NodeList parts = kept;
    parts.insert(parts.end(), dropped.begin(), dropped.end());
    std::sort(parts.begin(), parts.end());
    expect(parts == all, "split of " + nodes + " by " + condition + ": " + list_text(all) + " vs " +
                             list_text(kept) + list_text(dropped));
  }

  void count_and_ends(const std::string& nodes, NodeIndex context) const {
    const NodeList all = run(nodes, context);
    const std::string where = " from " + std::to_string(context);
    const xpath::XPathValue count = value("count(" + nodes + ")", context);
    expect(count.kind() == xpath::kNumber && count.number() == static_cast<double>(all.size()),
           "count(" + nodes + ")" + where + " differs from " + list_text(all));
    const NodeList first = run("(" + nodes + ")[1]", context);
    const NodeList last = run("(" + nodes + ")[last()]", context);
    expect(first == (all.empty() ? NodeList{} : NodeList{all.front()}), "(" + nodes + ")[1]" + where);
    expect(last == (all.empty() ? NodeList{} : NodeList{all.back()}), "(" + nodes + ")[last()]" + where);
  }

  void comparison(const std::string& left, const Comparison& op, const std::string& right,
                  NodeIndex context) const {
    const std::string query = "(" + left + ")" + op.text + "(" + right + ")";
    const xpath::XPathValue whole = value(query, context);
    const bool expected = xpath::compare_values(op.op, value(left, context), value(right, context), table);
    expect(whole.kind() == xpath::kBoolean && whole.boolean() == expected,
           query + " from " + std::to_string(context) + " differs from compare_values");
  }

  void walks(std::string_view name, NodeIndex element) const {
    const NodeList all = descendants(table, 1);
    NodeList elements, attributes, texts;
    for (NodeIndex i : all) {
      if (is_character_data(table[i].kind)) texts.push_back(i);
      if (table[i].kind != kElement) continue;
      if (named(table, i, name)) elements.push_back(i);
      for (NodeIndex a = table[i].first_attr; a != 0; a = table[a].next_sibling) {
        if (named(table, a, "id")) attributes.push_back(a);
      }
    }
    const std::string by_name = "//" + std::string(name);
    expect(run(by_name) == sorted_unique(elements), by_name + " differs from a walk");
    expect(run("//@id") == sorted_unique(attributes), "//@id differs from a walk");
    expect(run("//text()") == sorted_unique(texts), "//text() differs from a walk");

    if (element == 0) return;
    const std::string from = " from " + std::to_string(element);
    const NodeList below = descendants(table, element);
    expect(run("descendant::node()", element) == sorted_unique(below), "descendant::node()" + from);

    const std::vector<NodeIndex> parent = parents_by_walk(table);
    NodeList up;  // nearest first
    for (NodeIndex p = parent[element]; p != 0; p = parent[p]) up.push_back(p);
    expect(run("ancestor::node()", element) == sorted_unique(up), "ancestor::node()" + from);
    expect(run("ancestor::node()[1]", element) == NodeList{up.front()}, "ancestor::node()[1]" + from);
    expect(run("parent::node()", element) == NodeList{up.front()}, "parent::node()" + from);

    // Following: every non-attribute record after the element that is not
    // below it; preceding: every one before it that is not above it.
    NodeList following, preceding;
    for (NodeIndex i : all) {
      if (i > element && !std::binary_search(below.begin(), below.end(), i)) following.push_back(i);
      if (i < element && std::find(up.begin(), up.end(), i) == up.end()) preceding.push_back(i);
    }
    following = sorted_unique(following);
    preceding = sorted_unique(preceding);
    expect(run("following::node()", element) == following, "following::node()" + from);
    expect(run("preceding::node()", element) == preceding, "preceding::node()" + from);
    expect(run("preceding::node()[1]", element) ==
               (preceding.empty() ? NodeList{} : NodeList{preceding.back()}),
           "preceding::node()[1]" + from);
    const NodeList siblings_before = run("preceding-sibling::node()", element);
    expect(run("preceding-sibling::node()[1]", element) ==
               (siblings_before.empty() ? NodeList{} : NodeList{siblings_before.back()}),
           "preceding-sibling::node()[1]" + from);
  }
};

// The index-th element of the document (wrapping), or 0 when there is none.
NodeIndex pick_element(const NodeTable& table, std::size_t index) {
  NodeList elements;
  for (NodeIndex i = 2; i < table.count; ++i) {
    if (table[i].kind == kElement) elements.push_back(i);
  }
  return elements.empty() ? 0 : elements[index % elements.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string document = DocumentBuilder(in).build();
  const NodeTable table = shred(document.data(), document.size());
  const Checker check{table, document};
  const NodeIndex element = pick_element(table, in.ConsumeIntegral<std::uint8_t>());

  // Each check gets its own builder, so that fan-out steps are bounded per
  // query.
  std::vector<std::string> branches;
  for (int n = in.ConsumeIntegralInRange(2, 3); n > 0; --n) branches.push_back(QueryBuilder(in).nodes(1));
  check.union_of(branches);

  QueryBuilder split(in);
  const std::string nodes = split.nodes(1);
  check.split_by(nodes, split.expr(1));

  const std::string counted = QueryBuilder(in).nodes(1);
  check.count_and_ends(counted, xpath::document_context(table));
  if (element != 0) check.count_and_ends(counted, element);

  // An expression of any type, from the document and from the element.
  const std::string any = QueryBuilder(in).expr(0);
  check.value(any, xpath::document_context(table));
  if (element != 0) check.value(any, element);

  QueryBuilder sides(in);
  const std::string left = sides.expr(1), right = sides.expr(1);
  const Comparison op = in.PickValueInArray(kComparisons);
  check.comparison(left, op, right, xpath::document_context(table));
  if (element != 0) check.comparison(left, op, right, element);

  check.walks(in.PickValueInArray(kElementNames), element);
  return 0;
}
