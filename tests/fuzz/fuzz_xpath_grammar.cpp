// Fuzz target: queries built from the XPath grammar over documents built
// from a small XML grammar, each result checked against a slower answer.
//
// The input bytes are read as a stream of choices: which element, attribute
// or text comes next in the document, which step, axis, predicate, function
// or operator comes next in a query. Every query is written so that both
// parsers read it to the end (operands of operators are parenthesised, no
// blanks where a path would end), so mutations explore evaluation instead
// of parse errors. The checks:
// - a union equals its branches' results merged, sorted and deduplicated;
// - a step filtered by boolean(E) and by not(E) splits its results in two;
// - count(Q) in a predicate equals the length of Q's result;
// - //name, //@name, //text(), descendant::node(), ancestor::node() and
//   parent::node() equal plain walks of the table.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "document/shred.h"
#include "xpath/query.h"

namespace {

using namespace brindlex;
using xpath::NodeList;

// Bounds that keep one unit fast: every step that can reach a node from
// several context nodes multiplies the working list, and every predicate
// holding a path runs a query per candidate.
constexpr int kMaxElements = 24;
constexpr int kMaxDepth = 5;
constexpr int kMaxExprDepth = 3;
constexpr int kMaxFanOutSteps = 2;

constexpr const char* kElementNames[] = {"a", "b", "c", "p:q"};
constexpr const char* kAttributeNames[] = {"id", "x"};
constexpr const char* kValues[] = {"1", "2", "abc", "", "1.5", " 2 ", "-0", "a b"};
constexpr const char* kAxes[] = {"child", "descendant", "descendant-or-self", "parent", "self",
                                 "attribute", "ancestor", "ancestor-or-self",
                                 "following-sibling", "preceding-sibling", "bogus"};
// Axes that can list one node for several context nodes.
constexpr bool fans_out(std::string_view axis) {
  return axis != "child" && axis != "self" && axis != "attribute" && axis != "bogus";
}
constexpr const char* kNumbers[] = {"0", "1", "2", "3", "1.5", "0.5", "10", ".5"};
constexpr const char* kStrings[] = {"'1'", "\"abc\"", "''", "'a b'", "\"2\"", "'p:q'"};
constexpr const char* kOperators[] = {" or ", " and ", " = ", " != ", " < ", " <= ", " > ",
                                      " >= ", " + ", " - ", " * ", " div ", " mod "};

struct Function {
  const char* name;
  int min_args;
  int max_args;
};
constexpr Function kFunctions[] = {
    {"true", 0, 0},           {"false", 0, 0},           {"position", 0, 0},
    {"last", 0, 0},           {"not", 1, 1},             {"boolean", 1, 1},
    {"count", 1, 1},          {"name", 0, 1},            {"local-name", 0, 1},
    {"namespace-uri", 0, 0},  {"string", 0, 1},          {"contains", 2, 2},
    {"starts-with", 2, 2},    {"ends-with", 2, 2},       {"string-length", 0, 1},
    {"substring", 2, 3},      {"substring-before", 2, 2}, {"substring-after", 2, 2},
    {"concat", 0, 4},         {"normalize-space", 0, 1}, {"translate", 3, 3},
    {"number", 0, 1},         {"sum", 1, 1},             {"floor", 1, 1},
    {"ceiling", 1, 1},        {"round", 1, 1},           {"abs", 1, 1},
    {"text", 0, 0},           {"upper-case", 1, 1},
};

[[noreturn]] void fail(const std::string& what, const std::string& document) {
  std::fprintf(stderr, "%s\ndocument: %s\n", what.c_str(), document.c_str());
  std::abort();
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
          out += "<!--c-->";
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

  // A location path in the full grammar of a query branch: optional leading
  // "/" or "//", steps joined by "/" or "//", each step followed directly by
  // its predicates. Ends with a step.
  std::string path(int expr_depth) {
    std::string out;
    switch (in_.ConsumeIntegralInRange(0, 2)) {
      case 1:
        out += "/";
        break;
      case 2:
        out += fan_out() ? "//" : "/";
        break;
      default:
        break;
    }
    const int steps = in_.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < steps; ++i) {
      if (i > 0) out += in_.ConsumeBool() && fan_out() ? "//" : "/";
      out += step(expr_depth);
    }
    return out;
  }

  // A path the predicate parser collects whole into one path text: a name
  // (possibly axis::name) first, then "/" or "//" with a name, "@name",
  // "*" or "name()"; or an absolute path of such steps, which takes one
  // predicate per step at most; or "." / "..".
  std::string inner_path(int expr_depth) {
    std::string out;
    int max_predicates = 2;
    switch (in_.ConsumeIntegralInRange(0, 3)) {
      case 1:
        return ".";
      case 2:
        return fan_out() ? ".." : ".";
      case 3:
        out += in_.ConsumeBool() && fan_out() ? "//" : "/";
        out += inner_step();
        max_predicates = 1;
        break;
      default:
        if (in_.ConsumeBool()) {
          std::string axis = in_.PickValueInArray(kAxes);
          if (!fans_out(axis) || fan_out()) out += axis + "::";
        }
        out += in_.PickValueInArray(kElementNames);
        break;
    }
    out += predicates(expr_depth, max_predicates);
    for (int n = in_.ConsumeIntegralInRange(0, 2); n > 0; --n) {
      out += in_.ConsumeBool() && fan_out() ? "//" : "/";
      out += inner_step() + predicates(expr_depth, max_predicates);
    }
    return out;
  }

  // A predicate expression. Binary operands are parenthesised, so that
  // comparisons never chain and every operator is read.
  std::string expr(int depth) {
    const int choice = depth >= kMaxExprDepth ? in_.ConsumeIntegralInRange(0, 3)
                                              : in_.ConsumeIntegralInRange(0, 8);
    switch (choice) {
      case 0:
        return in_.PickValueInArray(kNumbers);
      case 1:
        return in_.PickValueInArray(kStrings);
      case 2:
        return in_.ConsumeBool() ? std::string("@") + in_.PickValueInArray(kAttributeNames) : "@*";
      case 3:
        return function(depth, /*leaf_only=*/true);
      case 4:
        return inner_path(depth + 1);
      case 5:
        return function(depth, /*leaf_only=*/false);
      case 6:
        return "-(" + expr(depth + 1) + ")";
      default:
        return "(" + expr(depth + 1) + in_.PickValueInArray(kOperators) + expr(depth + 1) + ")";
    }
  }

  bool fan_out() { return fan_out_steps_ < kMaxFanOutSteps && (++fan_out_steps_, true); }

 private:
  std::string step(int expr_depth) {
    std::string head;
    switch (in_.ConsumeIntegralInRange(0, 9)) {
      case 1:
        head = "*";
        break;
      case 2:
        head = in_.ConsumeBool() ? std::string("@") + in_.PickValueInArray(kAttributeNames) : "@*";
        break;
      case 3:
        head = ".";
        break;
      case 4:
        head = fan_out() ? ".." : ".";
        break;
      case 5:
        head = in_.ConsumeBool() ? "text()" : "node()";
        break;
      case 6:
      case 7: {
        std::string axis = in_.PickValueInArray(kAxes);
        if (fans_out(axis) && !fan_out()) axis = "child";
        constexpr const char* kTests[] = {"*", "node()", "text()", "comment()", "a", "b", "p:q", ""};
        head = axis + "::" + in_.PickValueInArray(kTests);
        break;
      }
      default:
        head = in_.PickValueInArray(kElementNames);
    }
    return head + predicates(expr_depth);
  }

  std::string inner_step() {
    switch (in_.ConsumeIntegralInRange(0, 4)) {
      case 1:
        return "*";
      case 2:
        return std::string("@") + in_.PickValueInArray(kAttributeNames);
      case 3:
        return in_.ConsumeBool() ? "text()" : "node()";
      default:
        return in_.PickValueInArray(kElementNames);
    }
  }

  std::string predicates(int expr_depth, int max_count = 2) {
    std::string out;
    if (expr_depth >= kMaxExprDepth) return out;
    for (int n = in_.ConsumeIntegralInRange(0, max_count); n > 0; --n) {
      out += "[" + expr(expr_depth) + "]";
    }
    return out;
  }

  std::string function(int depth, bool leaf_only) {
    const Function& f = in_.PickValueInArray(kFunctions);
    const int args = leaf_only ? 0 : in_.ConsumeIntegralInRange(f.min_args, f.max_args);
    if (leaf_only && f.min_args > 0) return std::string(f.name) + "()";
    std::string out = std::string(f.name) + "(";
    for (int i = 0; i < args; ++i) out += (i ? ", " : "") + expr(depth + 1);
    return out + ")";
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
  for (NodeIndex p : descendants(table, 1)) {
    for (NodeIndex c = table[p].first_child; c != 0; c = table[c].next_sibling) parent[c] = p;
  }
  for (NodeIndex c = table[1].first_child; c != 0; c = table[c].next_sibling) parent[c] = 1;
  return parent;
}

NodeList sorted_unique(NodeList list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

NodeList sorted(NodeList list) {
  std::sort(list.begin(), list.end());
  return list;
}

bool named(const NodeTable& table, NodeIndex i, std::string_view name) {
  return node_name(table[i]).equals(name.data(), name.size());
}

// ---- checks ------------------------------------------------------------

struct Checker {
  const NodeTable& table;
  const std::string& document;
  NodeList root_context;

  NodeList run(std::string_view query) const { return xpath::run_query(table, root_context, query); }

  void expect(bool ok, const std::string& what) const {
    if (!ok) fail(what, document);
  }

  void union_of(const std::vector<std::string>& branches) const {
    std::string query;
    NodeList merged;
    for (const std::string& branch : branches) {
      query += (query.empty() ? "" : "|") + branch;
      NodeList part = run(branch);
      merged.insert(merged.end(), part.begin(), part.end());
    }
    const NodeList got = run(query);
    expect(got == sorted_unique(merged),
           "union " + query + " gave " + list_text(got) + ", branches " + list_text(merged));
  }

  void split_by(const std::string& path, const std::string& condition) const {
    const NodeList all = run(path);
    NodeList parts = run(path + "[boolean(" + condition + ")]");
    const NodeList rest = run(path + "[not(" + condition + ")]");
    parts.insert(parts.end(), rest.begin(), rest.end());
    expect(sorted(parts) == sorted(all), "split of " + path + " by " + condition + ": " +
                                             list_text(all) + " vs " + list_text(parts));
  }

  void count_of(const std::string& inner, NodeIndex context) const {
    const std::size_t length = xpath::run_query(table, NodeList{context}, inner).size();
    const std::string query = "self::node()[count(" + inner + ") = " + std::to_string(length) + "]";
    const NodeList got = xpath::run_query(table, NodeList{context}, query);
    expect(got == NodeList{context}, query + " from " + std::to_string(context) + " gave " +
                                         list_text(got));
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
    const NodeList found = run(by_name);
    expect(sorted_unique(found) == elements && found.size() == elements.size(),
           by_name + " gave " + list_text(found) + ", walk " + list_text(elements));
    expect(sorted(run("//@id")) == attributes, "//@id differs from a walk");
    expect(sorted(run("//text()")) == texts, "//text() differs from a walk");

    if (element == 0) return;
    const NodeList below = xpath::run_element_query(table, element, "descendant::node()");
    expect(below == descendants(table, element),
           "descendant::node() from " + std::to_string(element) + " gave " + list_text(below));
    const std::vector<NodeIndex> parent = parents_by_walk(table);
    NodeList up;
    for (NodeIndex p = parent[element]; p != 0; p = p == 1 ? 0 : parent[p]) up.push_back(p);
    const NodeList ancestors = xpath::run_element_query(table, element, "ancestor::node()");
    expect(ancestors == up, "ancestor::node() from " + std::to_string(element) + " gave " +
                                list_text(ancestors) + ", walk " + list_text(up));
    const NodeList got_parent = xpath::run_element_query(table, element, "parent::node()");
    expect(got_parent == (parent[element] ? NodeList{parent[element]} : NodeList{}),
           "parent::node() from " + std::to_string(element) + " gave " + list_text(got_parent));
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
  const Checker check{table, document, NodeList{table.root_index}};
  const NodeIndex element = pick_element(table, in.ConsumeIntegral<std::uint8_t>());

  // Each check gets its own builder, so that fan-out steps are bounded per
  // query.
  std::vector<std::string> branches;
  for (int n = in.ConsumeIntegralInRange(2, 3); n > 0; --n) {
    branches.push_back(QueryBuilder(in).path(0));
  }
  check.union_of(branches);

  QueryBuilder split(in);
  const std::string path = split.path(1);
  check.split_by(path, split.expr(1));

  const std::string inner = QueryBuilder(in).inner_path(1);
  check.count_of(inner, table.root_index);
  if (element != 0) check.count_of(inner, element);

  check.walks(in.PickValueInArray(kElementNames), element);
  return 0;
}
